#pragma once

#include <cstdint>

#include "simple/string.h"

// The plug-in's vendor version as dotted text, read by rules that depend on
// the size of the number; empty for 0.
Simple::CStringW VendorVersionToText(int32_t version);
