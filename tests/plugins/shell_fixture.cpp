// The shell fixtures: one library holding several plug-ins. Entered while the
// host's current id is 0 it creates the shell, which names its sub-plugins
// through effShellGetNextPlugin; entered with the id of a listed sub-plugin it
// creates that one; any other id gets nothing.

#include <climits>
#include <string>

#include "tests/plugins/call_log.h"
#include "tests/plugins/faults.h"
#include "tests/plugins/fixture_settings.h"
#include "tests/plugins/identity_answers.h"

namespace {

enum class EShellList {
    Listed,         // kListedSubPlugins, then 0
    Empty,          // 0 at once
    Endless,        // 1 "Sub 1", 2 "Sub 2", ... and never 0
    Duplicates,     // 7 "ready:", again and again: a name like the server's ready line
    CrashOnSecond,  // one sub-plugin, then an access violation
    OverflowOnSecond,  // one sub-plugin, then a stack overflow
    Counted,        // 1 "Sub 1" up to FIXTURE_SHELL_COUNT, then 0
    CrashAndHang,   // kFaultySubPlugins, then 0; one of them crashes when created, one never returns
};

#ifndef FIXTURE_SHELL_COUNT
#define FIXTURE_SHELL_COUNT 0
#endif
constexpr int64_t kShellCount = FIXTURE_SHELL_COUNT;

#ifndef FIXTURE_SHELL_LIST
#define FIXTURE_SHELL_LIST Listed
#endif
constexpr EShellList kShellList = EShellList::FIXTURE_SHELL_LIST;

struct SSubPlugin {
    int32_t id;
    const char* name;
};

// In the order the shell names them. The repeated id must lose to its first
// appearance; the last name holds bytes above 127.
const SSubPlugin kListedSubPlugins[] = {
    {0x53684131, "Shell Alpha"},
    {0x53684132, "Shell Beta"},
    {0x53684131, "Duplicate Alpha"},
    {0x53684133, "Caf\xE9 \xFF"},
};

const SSubPlugin kBeforeCrash = {0x43724131, "Before Crash"};

const int32_t kCrashingId = 0x46734332;
const int32_t kHangingId = 0x46734333;
const SSubPlugin kFaultySubPlugins[] = {
    {0x46734331, "Faulty Shell First"},
    {kCrashingId, "Faulty Shell Crash"},
    {kHangingId, "Faulty Shell Hang"},
    {0x46734334, "Faulty Shell Last"},
};

template <size_t count>
const SSubPlugin* FindIn(const SSubPlugin (&list)[count], int32_t id) {
    for (const SSubPlugin& subPlugin : list) {
        if (subPlugin.id == id) {
            return &subPlugin;
        }
    }
    return nullptr;
}

// Questions answered since the shell object was created.
uint32_t g_namedSoFar = 0;

// The sub-plugin this shell creates for `id`; null for none.
const SSubPlugin* FindListedSubPlugin(int32_t id) {
    switch (kShellList) {
        case EShellList::Listed:
            return FindIn(kListedSubPlugins, id);
        case EShellList::CrashAndHang:
            return FindIn(kFaultySubPlugins, id);
        default:
            return nullptr;
    }
}

int32_t NameSubPlugin(const SSubPlugin& subPlugin, void* data) {
    CopyTextAnswer(data, subPlugin.name);
    return subPlugin.id;
}

// The answer to one effShellGetNextPlugin: the next id, 0 for none left.
int32_t NameNextSubPlugin(void* data) {
    const uint32_t index = g_namedSoFar++;
    switch (kShellList) {
        case EShellList::Listed:
            if (index >= sizeof kListedSubPlugins / sizeof kListedSubPlugins[0]) {
                return 0;
            }
            return NameSubPlugin(kListedSubPlugins[index], data);
        case EShellList::Empty:
            return 0;
        case EShellList::Endless: {
            // 1 up to INT32_MAX and round again: never 0.
            const int32_t id = static_cast<int32_t>(index % INT32_MAX) + 1;
            CopyTextAnswer(data, ("Sub " + std::to_string(id)).c_str());
            return id;
        }
        case EShellList::Duplicates:
            return NameSubPlugin({7, "ready:"}, data);
        case EShellList::CrashOnSecond:
            if (index == 1) {
                CauseAccessViolation();
            }
            return index == 0 ? NameSubPlugin(kBeforeCrash, data) : 0;
        case EShellList::OverflowOnSecond:
            if (index == 1) {
                CommitFault(OverflowStack, kFaultOnThread);
            }
            return index == 0 ? NameSubPlugin(kBeforeCrash, data) : 0;
        case EShellList::Counted: {
            if (static_cast<int64_t>(index) >= kShellCount) {
                return 0;
            }
            const int32_t id = static_cast<int32_t>(index) + 1;
            CopyTextAnswer(data, ("Sub " + std::to_string(id)).c_str());
            return id;
        }
        case EShellList::CrashAndHang:
            if (index >= sizeof kFaultySubPlugins / sizeof kFaultySubPlugins[0]) {
                return 0;
            }
            return NameSubPlugin(kFaultySubPlugins[index], data);
    }
    return 0;
}

SFixtureIdentity Identity(const AEffect* effect) {
    // The shell's own id is none of its sub-plugins'.
    const SSubPlugin* subPlugin = FindListedSubPlugin(effect->uniqueID);
    return {subPlugin ? subPlugin->name : FIXTURE_NAME,
            FIXTURE_VENDOR,
            FIXTURE_PRODUCT,
            subPlugin ? kPlugCategEffect : kPlugCategShell,
            kFixtureVendorVersion,
            {-1, -1, -1, -1}};
}

intptr_t VST_CALL Dispatch(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* data, float) {
    RecordCall(DispatcherCallLine(opcode, data));
    switch (opcode) {
        case effClose:
            DeleteEffectObject(effect, EObjectStorage::Heap);
            return 0;
        case effShellGetNextPlugin:
            return effect->uniqueID == kFixtureId ? NameNextSubPlugin(data) : 0;
        default:
            return AnswerIdentityQuery(Identity(effect), opcode, data);
    }
}

AEffect* NewObject(int32_t uniqueID) {
    AEffect* effect = NewEffectObject(EObjectStorage::Heap);
    if (effect) {
        effect->magic = kEffectMagic;
        effect->dispatcher = Dispatch;
        effect->numInputs = kFixtureInputs;
        effect->numOutputs = kFixtureOutputs;
        effect->uniqueID = uniqueID;
    }
    return effect;
}

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc host) {
    RecordCall("VSTPluginMain");
    const int32_t wanted =
        host ? static_cast<int32_t>(host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f)) : 0;
    if (wanted == 0) {
        g_namedSoFar = 0;
        return NewObject(kFixtureId);
    }
    if (wanted == kCrashingId && kShellList == EShellList::CrashAndHang) {
        CauseAccessViolation();
    }
    if (wanted == kHangingId && kShellList == EShellList::CrashAndHang) {
        Sleep(INFINITE);
    }
    if (FindListedSubPlugin(wanted)) {
        return NewObject(wanted);
    }
    return nullptr;
}
