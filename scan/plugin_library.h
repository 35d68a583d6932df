#pragma once

#include <windows.h>

#include "simple/string.h"

// Loads a plug-in library as every format does: logs "Loading library..."
// and loads it with the plug-in's own folder searched for the libraries it
// depends on. Null, with `error` set to "Failed to load library, err=N",
// when that fails.
HMODULE LoadPluginLibrary(const wchar_t* path, Simple::CStringW& error);

// Brings the splash to the front and serves the messages waiting for it and
// for any window the plug-in made, as the scan does before and after it
// calls plug-in code.
void ActivateSplashAndPump();

// What a format whose module is answered whole in one request does with the
// loaded module.
typedef void (*ModuleProbe)(HMODULE module, void* context);

// The road of such a format: frees a cached VST 2.x library first (only one
// plug-in library is ever loaded), loads the module, runs `probe` with the
// crash filter installed and messages pumped around it, then logs "Freeing
// library...", frees the module (it is not kept loaded) and logs
// "Finished". False, with `error` set, when the module cannot be loaded; no
// probe runs then.
bool ScanWholeModule(const wchar_t* path, ModuleProbe probe, void* context, Simple::CStringW& error);
