#pragma once

// First thing at start-up: the crash lock and the dump name, then CrashFilter
// as the unhandled-exception filter, which needs both from the moment it is
// installed.
void StartCrashReporting();
