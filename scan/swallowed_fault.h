#pragma once

#include "scan/guarded_call.h"

// Runs a plug-in call whose fault must not cost the report, as a plug-in's
// clean-up (closing, destroying, releasing, unloading): a structured
// exception is caught, logged as "warn:<call> raised exception XXXXXXXX,
// ignoring", and the stack guard armed again after an overflow, so that a
// later overflow is caught too. True when the call returned normally.
bool CallSwallowingFault(const wchar_t* call, GuardedFunction function, void* argument);
