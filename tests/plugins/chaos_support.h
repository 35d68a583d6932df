#pragma once

// What the chaos plug-ins of every format share: the seed in their file
// name, and the ways they crash or hang.

#include <windows.h>

#include <cstdint>

#include "tests/robustness/chaos_plan.h"

// The seed in the module's file name, "chaos-<seed>.<extension>"; 0 without one.
uint32_t SeedFromFileName(HMODULE module);

// Crashes in the given manner, on the calling thread or on a thread of the
// plug-in's own that it waits for.
void CommitChaosCrash(const SChaosCrashManner& manner);

// Never returns: sleeps on the calling thread, or waits for a thread of its
// own that sleeps.
void HangForever(bool onOwnThread);
