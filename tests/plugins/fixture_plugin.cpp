// The configurable fixture plug-in: the ordinary effect, unless its settings
// (fixture_settings.h) make it misbehave in one particular way.

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/plugins/call_log.h"
#include "tests/plugins/faults.h"
#include "tests/plugins/fixture_settings.h"
#include "tests/plugins/identity_answers.h"

namespace {

// The entry point may rewrite these from what it learns.
char g_name[kTextAnswerSize];
char g_vendor[kTextAnswerSize];

// Standard output and standard error belong to the host; some plug-ins write there anyway.
void Print(const std::string& line) {
    printf("fixture stdout: %s\n", line.c_str());
    fflush(stdout);
    fprintf(stderr, "fixture stderr: %s\n", line.c_str());
    fflush(stderr);
}

void ReceiveCall(const std::string& line) {
    RecordCall(line);
    if (kPrints) {
        Print(line);
    }
}

SFixtureIdentity Identity() {
    return {g_name,
            g_vendor,
            FIXTURE_PRODUCT,
            kFixtureCategory,
            kFixtureVendorVersion,
            {FIXTURE_CAN_RECEIVE_MIDI_EVENT, FIXTURE_CAN_RECEIVE_EVENTS,
             FIXTURE_CAN_SEND_MIDI_EVENT, FIXTURE_CAN_SEND_EVENTS}};
}

// Fills the whole buffer and leaves out the terminating zero.
intptr_t AnswerUnterminated(void* data, char filler) {
    if (data) {
        memset(data, filler, kTextAnswerSize);
    }
    return 1;
}

// Some plug-ins lower the ability they are asked in place, to compare it
// without case. Lowered, it matches none of the fixture's abilities, so the
// answer is 0.
void LowerAbility(void* data) {
    if (data) {
        for (char* c = static_cast<char*>(data); *c; ++c) {
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        }
    }
}

intptr_t Close(AEffect* effect) {
    if (kFault == EFault::InClose) {
        CauseAccessViolation();
    }
    if (kFault == EFault::OverflowInClose) {
        CommitFault(OverflowStack, kFaultOnThread);
    }
    if (kFault == EFault::RaiseInClose) {
        RaiseFixtureException();
    }
    DeleteEffectObject(effect, kStorage);
    return 0;
}

intptr_t VST_CALL Dispatch(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* data, float) {
    ReceiveCall(DispatcherCallLine(opcode, data));
    if (opcode == effClose) {
        return Close(effect);
    }
    if (opcode == effGetEffectName && kFault == EFault::InEffectName) {
        CauseAccessViolation();
    }
    if (opcode == effGetEffectName && kFault == EFault::OverflowInEffectName) {
        CommitFault(OverflowStack, kFaultOnThread);
    }
    if (kLowersAbility && opcode == effCanDo) {
        LowerAbility(data);
    }
    if (kUnterminatedTexts && opcode == effGetEffectName) {
        return AnswerUnterminated(data, 'N');
    }
    if (kUnterminatedTexts && opcode == effGetVendorString) {
        return AnswerUnterminated(data, 'V');
    }
    return AnswerIdentityQuery(Identity(), opcode, data);
}

// Asks before its object exists, as many plug-ins do in their constructors.
void NameFromHostVersion(AudioMasterCallbackProc host) {
    const intptr_t version = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    snprintf(g_name, sizeof g_name, "Host %ld", static_cast<long>(version));
}

// The host's buffers for these two texts hold 64 bytes.
void VendorFromHost(AudioMasterCallbackProc host, AEffect* effect) {
    char vendor[64] = {};
    char product[64] = {};
    host(effect, audioMasterGetVendorString, 0, 0, vendor, 0.0f);
    host(effect, audioMasterGetProductString, 0, 0, product, 0.0f);
    vendor[sizeof vendor - 1] = '\0';
    product[sizeof product - 1] = '\0';
    snprintf(g_vendor, sizeof g_vendor, "%s / %s", vendor, product);
}

// Work the processor, not a sleep: a scan of many such plug-ins is bound by
// the processors, as real scans are.
void SpendProcessorTime(LONGLONG milliseconds) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const LONGLONG until = now.QuadPart + frequency.QuadPart * milliseconds / 1000;
    volatile uint32_t state = 1;
    while (QueryPerformanceCounter(&now) && now.QuadPart < until) {
        for (int i = 0; i < 10000; ++i) {
            state = state * 1664525u + 1013904223u;
        }
    }
}

void TakeEntryAction(const char* entryName, AudioMasterCallbackProc host, AEffect* effect) {
    switch (kAtEntry) {
        case EEntryAction::WantMidi:
            host(effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
            break;
        case EEntryAction::NameFromEntry:
            snprintf(g_name, sizeof g_name, "Entered %s", entryName);
            break;
        case EEntryAction::NameFromHostVersion:
            NameFromHostVersion(host);
            break;
        case EEntryAction::VendorFromHost:
            VendorFromHost(host, effect);
            break;
        case EEntryAction::Hang:
            Sleep(INFINITE);
            break;
        case EEntryAction::BusyTwentyMilliseconds:
            SpendProcessorTime(20);
            break;
        case EEntryAction::TalksSlowly:
            for (int i = 0; i < 5; ++i) {
                Sleep(1000);
                host(effect, audioMasterVersion, 0, 0, nullptr, 0.0f);
            }
            break;
        case EEntryAction::Nothing:
        case EEntryAction::ReturnNull:
            break;
    }
}

AEffect* Enter(const char* entryName, AudioMasterCallbackProc host) {
    ReceiveCall(entryName);
    if (kFault == EFault::InEntry) {
        CauseAccessViolation();
    }
    if (kFault == EFault::CallNullInEntry) {
        CallThroughNullPointer();
    }
    if (kFault == EFault::OverflowInEntry) {
        CommitFault(OverflowStack, kFaultOnThread);
    }
    if (kAtEntry == EEntryAction::ReturnNull) {
        return nullptr;
    }
    snprintf(g_name, sizeof g_name, "%s", FIXTURE_NAME);
    snprintf(g_vendor, sizeof g_vendor, "%s", FIXTURE_VENDOR);
    AEffect* effect = NewEffectObject(kStorage);
    if (!effect) {
        return nullptr;
    }
    effect->magic = kFixtureMagic;
    effect->dispatcher = Dispatch;
    effect->numInputs = kFixtureInputs;
    effect->numOutputs = kFixtureOutputs;
    effect->flags = kFixtureFlags;
    effect->uniqueID = kFixtureId;
    if (host) {
        TakeEntryAction(entryName, host, effect);
    }
    return effect;
}

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc host) {
    return Enter("VSTPluginMain", host);
}

// Exported as "main" through the .def files: C++ reserves that name for programs.
extern "C" AEffect* VST_CALL FixtureMainEntry(AudioMasterCallbackProc host) {
    return Enter("main", host);
}
