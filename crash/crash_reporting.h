#pragma once

// First thing at start-up: the crash lock and the dump name, the main
// thread's stack guard (every later thread arms its own as it starts), then
// CrashFilter as the unhandled-exception filter, which needs all of them from
// the moment it is installed. The dump writer (StartDumpWriter) is started
// before the first plug-in code runs; a crash before that ends the process
// with exit code 9 without a dump.
void StartCrashReporting();
