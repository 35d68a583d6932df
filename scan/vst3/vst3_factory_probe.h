#pragma once

#include "scan/vst3.h"
#include "scan/vst3/vst3_module_info.h"

// Most classes read from one factory.
const int32_t kMaxVst3Classes = 10000;

// Everything the scan asks a factory: its info, its later versions (the host
// context set on the third), each class with the richest info it gives, and
// each audio module class created and asked (ProbeComponent). The factory
// versions it queried are released again; the factory itself stays the
// caller's. Sets the module's error when the factory has no class.
void ProbeFactory(Vst3::IPluginFactory* factory, CVst3ModuleInfo& info);
