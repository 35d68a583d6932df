#pragma once

#include <cstdint>

#include "scan/clap.h"
#include "scan/clap/clap_module_info.h"

// The most ports of one kind and direction a plug-in is asked about; real
// plug-ins have a handful, one that counts more is read to here.
const uint32_t kMaxClapPortsPerDirection = 64;

// Asks an initialised plug-in's audio-ports and note-ports extensions about
// both directions into `plugin`. A plug-in without an extension has no ports
// of that kind.
void QueryClapPorts(const SClapPlugin* instance, uint32_t index, CClapPluginInfo& plugin);
