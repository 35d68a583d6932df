#pragma once

#include <windows.h>

#include <cstdint>

// The most plug-ins read from one module: real modules hold a few hundred at
// most; a factory that counts more is read to here.
const uint32_t kMaxClapPlugins = 10000;

// The probe of a loaded CLAP module, run by ScanWholeModule with the module's
// CClapModuleInfo as its context: finds clap_entry, checks its version, calls
// init with the module's path, reads every descriptor of the plug-in
// factory, probes each plug-in, and calls deinit. Why the module failed goes
// into the info's error; a fault inside deinit is swallowed with a warning.
void ProbeClapModule(HMODULE module, void* context);
