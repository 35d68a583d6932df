#pragma once

#include <cstdint>

#include "tests/robustness/chaos_clap_plan.h"
#include "tests/scan/clap_transcript.h"

// What the server must do with a CLAP chaos module: crash (exit code 9 and
// one dump with this exception code), hang in the module, or answer with this
// report, and with the error line when the report has an error.
struct SChaosClapOutcome {
    EChaosMishap mishap = EChaosMishap::None;  // the crash or hang the scan runs into, if any
    uint32_t exceptionCode = 0;
    bool countCut = false;  // the factory counts more plug-ins than the server reads
    SClapReport report;
};

SChaosClapOutcome ExpectChaosClapOutcome(const SChaosClapPlan& plan);
