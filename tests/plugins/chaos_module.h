#pragma once

#include <windows.h>

#include <cstdint>

#include "tests/robustness/chaos_plan.h"

// What the chaos plug-ins and modules share.

// The seed in the library's own file name: the number behind `prefix`
// ("chaos-" in chaos-17.dll); 0 without one.
uint32_t ChaosSeedFromFileName(HMODULE module, const char* prefix);

// Commits the crash a chaos plan draws (its kind, frame size, raised code),
// on the calling thread or on a thread the plug-in starts and waits for.
void CommitChaosCrash(const SChaosCrashPlan& crash);
