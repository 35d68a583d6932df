#pragma once

// What one chaos plug-in does, drawn from its seed. The plug-in reads the
// seed from its own file name (chaos-<seed>.dll) and acts out the plan; the
// test draws the same plan and knows what the server must answer.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A small, well-mixing generator: the same seed gives the same numbers in
// the plug-in and in the test.
class CSeededRandom {
public:
    // The seed goes into the high half, so that neighbouring seeds do not
    // give the same numbers one step apart.
    explicit CSeededRandom(uint32_t seed) : m_state((static_cast<uint64_t>(seed) << 32) ^ 0x853C49E6748FEA9BULL) {}

    uint32_t Next() {
        m_state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    uint32_t Below(uint32_t count) { return Next() % count; }
    bool Percent(uint32_t chance) { return Below(100) < chance; }

    // Mostly the values plug-ins use, sometimes any 32-bit value.
    int32_t Number(std::initializer_list<int32_t> usual) {
        if (Percent(25)) {
            return static_cast<int32_t>(Next());
        }
        return *(usual.begin() + Below(static_cast<uint32_t>(usual.size())));
    }

private:
    uint64_t m_state;
};

// Which entry points the library exports; each is its own build of the plug-in.
enum class EChaosEntries { Vst, Main, Both, None, JBridge };

// What the entry point hands back.
enum class EChaosInstance { Good, Null, BadMagic };

// The places where the plug-in is called, in the order a scan calls them.
enum EChaosPoint {
    kAtEntry,
    kAtEffectName,
    kAtVendorString,
    kAtProductString,
    kAtPlugCategory,
    kAtCanDo,
    kAtVendorVersion,
    kAtShellQuestion,
    kAtClose,
    kChaosPointCount,
};

enum class EChaosCrash { None, AccessViolation, StackOverflow, Raise, DivideByZero };

// How a plug-in crashes, wherever its plan puts the crash.
struct SChaosCrashManner {
    EChaosCrash kind = EChaosCrash::None;
    bool onOwnThread = false;  // on a thread the plug-in starts and waits for
    int frameBytes = 2048;     // stack overflow: bytes per level of recursion
    uint32_t raisedCode = 0;   // Raise: the exception code
    bool noncontinuable = false;
};

struct SChaosCrashPlan {
    EChaosPoint point = kAtEntry;
    int call = 0;  // at kAtCanDo and kAtShellQuestion: the how-manieth call, from 0
    SChaosCrashManner manner;
};

// Draws the manner of a crash whose kind is already drawn: the thread, the
// frame size and the exception raised.
void DrawChaosCrashManner(CSeededRandom& random, SChaosCrashManner& manner);

// A call into the host callback that the plug-in makes when it is called at a point.
enum class EChaosBuffer { Null, Short, HostString, Text };
struct SChaosHostCall {
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    EChaosBuffer buffer = EChaosBuffer::Null;
    std::string text;  // Text: the bytes before the terminating zero
};

struct SChaosPlan {
    uint32_t seed = 0;
    EChaosEntries entries = EChaosEntries::Vst;
    EChaosInstance instance = EChaosInstance::Good;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t flags = 0;
    int32_t uniqueID = 0;
    int32_t category = 0;
    int32_t vendorVersion = 0;
    // Bytes the plug-in writes for name, vendor and product, a terminating
    // zero included only when the text has one: up to 1024 bytes.
    std::string texts[3];
    // Answers to receiveVstMidiEvent, receiveVstEvents, sendVstMidiEvent, sendVstEvents.
    int32_t canDo[4] = {-1, -1, -1, -1};
    // effShellGetNextPlugin answers before the 0; a name's bytes as written.
    std::vector<std::pair<int32_t, std::string>> shells;
    bool endlessShell = false;  // never answers 0
    SChaosCrashPlan crash;
    std::vector<SChaosHostCall> hostCalls[kChaosPointCount];
};

SChaosPlan DrawChaosPlan(uint32_t seed);

// The name of the build that exports plan.entries: "chaos_vst.dll" and so on.
const wchar_t* ChaosBuildName(EChaosEntries entries);

// The id the endless shell answers to its n-th question (from 0), never 0.
int32_t EndlessShellId(uint32_t question);

// Exception codes the crash kinds raise.
const uint32_t kChaosAccessViolation = 0xC0000005;
const uint32_t kChaosStackOverflow = 0xC00000FD;
const uint32_t kChaosDivideByZero = 0xC0000094;
uint32_t ChaosExceptionCode(const SChaosCrashManner& crash);
