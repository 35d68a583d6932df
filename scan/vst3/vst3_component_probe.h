#pragma once

#include "scan/vst3.h"
#include "scan/vst3/vst3_module_info.h"

// Most buses read per media type and direction.
const int32_t kMaxVst3Buses = 64;

// Creates the audio module class as IComponent, initialises it with the host
// context, reads its audio and event buses in both directions, terminates and
// releases it, logging each call before it is made. What goes wrong is the
// class's error; a fault in terminate or release is swallowed with a warning.
void ProbeComponent(Vst3::IPluginFactory* factory, CVst3ClassInfo& info);
