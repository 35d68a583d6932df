#pragma once

#include "scan/plugin_info.h"

// Writes the record as a JSON-shaped object, one report line per member:
// 16 lines, or 18 + n when the plug-in is a shell with n sub-plugins.
void WritePluginReport(const CPluginInfo& info);
