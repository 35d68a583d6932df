#pragma once

// The answers that every fixture object gives alike to the scan's queries.

#include <cstdint>

#include "scan/vst2.h"

struct SCanDoAnswers {
    int32_t receiveVstMidiEvent;
    int32_t receiveVstEvents;
    int32_t sendVstMidiEvent;
    int32_t sendVstEvents;
};

struct SFixtureIdentity {
    const char* name;
    const char* vendor;
    const char* product;
    int32_t category;
    int32_t vendorVersion;
    SCanDoAnswers canDo;
};

// The size of the host's buffers for the three text queries.
const size_t kTextAnswerSize = 512;

// Copies `text`, cut to fit with its terminating zero into the host's buffer.
void CopyTextAnswer(void* data, const char* text);

// The answer to one dispatcher call; 0 for calls that are not identity queries.
intptr_t AnswerIdentityQuery(const SFixtureIdentity& identity, int32_t opcode, void* data);
