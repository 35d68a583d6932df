#pragma once

#include "tests/robustness/chaos_plan.h"

// Commits the crash a chaos plan draws (its kind, frame size, raised code),
// on the calling thread or on a thread the plug-in starts and waits for.
void CommitChaosCrash(const SChaosCrashPlan& crash);
