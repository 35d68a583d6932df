#pragma once

#include <cstdint>
#include <string>

#include "tests/robustness/chaos_plan.h"
#include "tests/scan/scan_transcript.h"

// What the server must do with a chaos plug-in: end with a crash (exit code 9
// and one dump with this exception code), or answer with this report, and
// with the error line when the report has an error.
struct SChaosOutcome {
    bool crashes = false;
    uint32_t exceptionCode = 0;
    bool shellCut = false;  // the endless-shell warning comes before the report
    SReport report;
};

SChaosOutcome ExpectChaosOutcome(const SChaosPlan& plan);
