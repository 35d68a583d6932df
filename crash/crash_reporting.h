#pragma once

// First thing at start-up: the crash lock and the dump name, the main
// thread's stack guard (every later thread arms its own as it starts), then
// CrashFilter as the unhandled-exception filter, which needs all of them from
// the moment it is installed.
void StartCrashReporting();
