#pragma once

#include <windows.h>

typedef void (*GuardedFunction)(void* argument);

// Runs function(argument). A structured exception raised while it runs, a
// hardware fault such as an access violation or a software exception alike,
// is caught and dropped: the call returns false as if the function had
// returned, with the exception's code in caughtCode when that is given.
// True when the function returned normally.
bool CallCatchingStructuredExceptions(GuardedFunction function, void* argument, DWORD* caughtCode = nullptr);
