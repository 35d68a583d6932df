#pragma once

// The faults that misbehaving fixtures commit inside plug-in code.

#include <windows.h>

// An access violation: a write to address 0.
void CauseAccessViolation();

// A software exception with this code, not continuable.
const DWORD kFixtureExceptionCode = 0xE0F1C0DE;
void RaiseFixtureException();
