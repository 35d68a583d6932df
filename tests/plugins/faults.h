#pragma once

// The faults that misbehaving fixtures commit inside plug-in code.

#include <windows.h>

// An access violation: a write to address 0.
void CauseAccessViolation();

// A call through a null function pointer, as through a pointer a plug-in
// never set: the fault lies at address 0, in no module, with the return
// address into this library on the stack.
void CallThroughNullPointer();

// A software exception with this code, not continuable.
const DWORD kFixtureExceptionCode = 0xE0F1C0DE;
void RaiseFixtureException();

// Plain recursion with frames of 2 KiB until the stack ends: a stack overflow.
void OverflowStack();

// Runs the fault on a thread of the plug-in's own and waits for that thread.
void CommitFault(void (*fault)(), bool onOwnThread);
