#pragma once

// Gives the calling thread room to handle its own stack overflow: the stack
// overflow exception is raised while this many bytes of stack are still
// left, enough for the exception to reach the crash filter or a guard.
const unsigned long kStackGuarantee = 32 * 1024;

// Arms the calling thread's stack guard at the top of its guaranteed room.
// Done for every thread as it starts, and again after an overflow has been
// caught, which spends the guard. False when the thread's stack is too small
// or the guard cannot be placed.
bool ArmStackGuard();
