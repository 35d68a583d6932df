#pragma once

#include "scan/clap/clap_module_info.h"

// Writes the module's report at the report level: format, platform,
// clapVersion, error, and one object per plug-in in the factory's order.
void WriteClapReport(const CClapModuleInfo& info);
