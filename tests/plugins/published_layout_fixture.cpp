// A plug-in whose object is declared here field by field, the way plug-ins
// declare it, not through the scan's own declaration (scan/vst2.h), and
// compiled for each machine type. Every field holds a value of its own, and
// the ones the scan never reads hold values that no report shows: a host that
// looks for a field where this machine's plug-ins do not put it reports
// something else than this fixture's identity.

#include <cstdint>

#include "tests/plugins/call_log.h"
#include "tests/plugins/fixture_settings.h"
#include "tests/plugins/identity_answers.h"

namespace {

struct SPublishedEffect;

typedef intptr_t(VST_CALL* SDispatcher)(SPublishedEffect*, int32_t, int32_t, intptr_t, void*, float);
typedef void(VST_CALL* SProcess)(SPublishedEffect*, float**, float**, int32_t);
typedef void(VST_CALL* SSetParameter)(SPublishedEffect*, int32_t, float);
typedef float(VST_CALL* SGetParameter)(SPublishedEffect*, int32_t);
typedef void(VST_CALL* SProcessDouble)(SPublishedEffect*, double**, double**, int32_t);

struct SPublishedEffect {
    int32_t magic;
    SDispatcher dispatcher;
    SProcess process;
    SSetParameter setParameter;
    SGetParameter getParameter;
    int32_t programCount;
    int32_t parameterCount;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved[2];
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offlineQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    SProcess processReplacing;
    SProcessDouble processDoubleReplacing;
    char future[56];
};

void VST_CALL Process(SPublishedEffect*, float**, float**, int32_t) {}
void VST_CALL SetParameter(SPublishedEffect*, int32_t, float) {}
float VST_CALL GetParameter(SPublishedEffect*, int32_t) {
    return 0.0f;
}
void VST_CALL ProcessDouble(SPublishedEffect*, double**, double**, int32_t) {}

const SFixtureIdentity kIdentity = {FIXTURE_NAME, FIXTURE_VENDOR, FIXTURE_PRODUCT, kFixtureCategory,
                                    kFixtureVendorVersion, {-1, -1, -1, -1}};

SPublishedEffect g_effect;

intptr_t VST_CALL Dispatch(SPublishedEffect*, int32_t opcode, int32_t, intptr_t, void* data, float) {
    RecordCall(DispatcherCallLine(opcode, data));
    return AnswerIdentityQuery(kIdentity, opcode, data);
}

}  // namespace

extern "C" SPublishedEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc) {
    RecordCall("VSTPluginMain");
    g_effect.magic = kFixtureMagic;
    g_effect.dispatcher = Dispatch;
    g_effect.process = Process;
    g_effect.setParameter = SetParameter;
    g_effect.getParameter = GetParameter;
    g_effect.programCount = 101;
    g_effect.parameterCount = 102;
    g_effect.numInputs = kFixtureInputs;
    g_effect.numOutputs = kFixtureOutputs;
    g_effect.flags = kFixtureFlags;
    g_effect.reserved[0] = -103;
    g_effect.reserved[1] = -104;
    g_effect.initialDelay = 105;
    g_effect.realQualities = 106;
    g_effect.offlineQualities = 107;
    g_effect.ioRatio = 108.0f;
    g_effect.object = &g_effect;
    g_effect.user = &g_effect.user;
    g_effect.uniqueID = kFixtureId;
    g_effect.version = 109;
    g_effect.processReplacing = Process;
    g_effect.processDoubleReplacing = ProcessDouble;
    return &g_effect;
}
