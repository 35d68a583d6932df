#pragma once

#include <windows.h>

#include "simple/string.h"

// Fills info from the file's version resource. False, with info untouched,
// when the file has none or it cannot be read. A root value shorter than the
// fixed record fills what it holds and zeroes the rest.
bool ReadFileVersion(const wchar_t* path, VS_FIXEDFILEINFO& info);

// The product version as dotted text, or the file version when the product
// version is all zero; empty when both are.
Simple::CStringW FileVersionToText(const VS_FIXEDFILEINFO& info);

// The file's version as FileVersionToText gives it; empty when the file has
// no readable version resource.
Simple::CStringW ReadFileVersionText(const wchar_t* path);
