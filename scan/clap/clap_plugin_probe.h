#pragma once

#include <cstdint>

#include "scan/clap.h"
#include "scan/clap/clap_module_info.h"

// Creates plug-in `index` of the factory by its descriptor's id with the
// server's host, initialises it, asks it about its ports and destroys it. A
// plug-in that cannot be created, initialised or asked keeps its descriptor's
// values and gets the reason as its error. A fault inside destroy is swallowed
// with a warning.
void ProbeClapPlugin(const SClapPluginFactory* factory, uint32_t index, CClapPluginInfo& plugin);
