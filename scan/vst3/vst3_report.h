#pragma once

#include "scan/vst3/vst3_module_info.h"

// Writes the VST3 report at the report level: format, platform, binary,
// factory, error, then one object per class in the factory's order; the bus
// members, instrument and error only for audio modules.
void WriteVst3Report(const CVst3ModuleInfo& info);

// The 16 bytes of an id in memory order as 32 upper-case hexadecimal digits.
Simple::CStringW UidToText(const char (&uid)[16]);
