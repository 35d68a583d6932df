#pragma once

#include <windows.h>

// The road of a loaded VST3 module (a ModuleProbe; the context is the
// request's CVst3ModuleInfo): InitDll when exported, GetPluginFactory, the
// factory's questions (ProbeFactory), the factory released, ExitDll when
// exported. A module whose InitDll returns false refuses: nothing more of it
// is called. Every call is logged before it is made; a
// fault in a release or in ExitDll is swallowed with a warning.
void ProbeVst3Module(HMODULE module, void* context);
