#pragma once

#include <cstdint>
#include <string>

#include "tests/robustness/chaos_vst3_plan.h"
#include "tests/vst3/vst3_transcript.h"

// What the server must do with a VST3 chaos module at `binary`: end with a
// crash (exit code 9 and one dump with this exception code), or answer with
// this report, and with the error line when the report has an error.
struct SChaosVst3Outcome {
    bool crashes = false;
    uint32_t exceptionCode = 0;
    SVst3Report report;
};

SChaosVst3Outcome ExpectChaosVst3Outcome(const SChaosVst3Plan& plan, const std::string& binary);
