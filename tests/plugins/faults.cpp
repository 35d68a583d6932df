#include "tests/plugins/faults.h"

namespace {

// Read back at run time: a store through a pointer that the optimiser can see
// to be null would become a trap instruction, an illegal-instruction fault
// instead of the access violation that real plug-ins cause.
int* volatile g_nowhere = nullptr;

}  // namespace

void CauseAccessViolation() {
    *g_nowhere = 1;
}

void RaiseFixtureException() {
    RaiseException(kFixtureExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
