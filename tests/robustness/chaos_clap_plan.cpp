#include "tests/robustness/chaos_clap_plan.h"

namespace {

// Any bytes but zero: mostly short, sometimes past the 511 bytes the server reads.
SChaosClapText DrawText(CSeededRandom& random, uint32_t nullChance) {
    SChaosClapText text;
    text.null = random.Percent(nullChance);
    if (text.null) {
        return text;
    }
    const uint32_t shape = random.Below(10);
    const size_t length = shape < 6 ? random.Below(30) : shape < 9 ? random.Below(300) : 400 + random.Below(600);
    for (size_t i = 0; i < length; ++i) {
        const bool printable = random.Percent(75);
        text.bytes += static_cast<char>(printable ? ' ' + random.Below(95) : 1 + random.Below(255));
    }
    text.beforeNoAccess = random.Percent(5);
    return text;
}

SChaosClapText DrawFeature(CSeededRandom& random) {
    const char* const usual[] = {"instrument", "audio-effect", "stereo", "synthesizer"};
    if (random.Percent(50)) {
        SChaosClapText text;
        text.null = false;
        text.bytes = usual[random.Below(4)];
        return text;
    }
    return DrawText(random, 0);
}

uint32_t DrawCount(CSeededRandom& random) {
    const uint32_t shape = random.Below(20);
    return shape < 2 ? 0 : shape < 16 ? random.Below(4) : shape < 19 ? random.Below(70) : random.Next();
}

void DrawPorts(CSeededRandom& random, SChaosClapPorts& ports, bool audio) {
    const uint32_t shape = random.Below(20);
    ports.shape = shape < 6 ? EChaosClapShape::Absent
                  : shape < 7 ? EChaosClapShape::MissingFunction
                              : EChaosClapShape::Present;
    for (int direction = 0; direction < 2; ++direction) {
        ports.count[direction] = DrawCount(random);
        const uint32_t kinds = random.Below(4);
        for (uint32_t i = 0; i < kinds; ++i) {
            SChaosClapPort port;
            port.answered = random.Percent(85);
            port.flags = audio ? static_cast<uint32_t>(random.Number({0, 1, 1, 3}))
                               : static_cast<uint32_t>(random.Number({1, 2, 3, 4, 8, 0}));
            port.channels = random.Percent(80) ? random.Below(9) : random.Next();
            ports.ports[direction].push_back(port);
        }
    }
}

SChaosClapPlugin DrawPlugin(CSeededRandom& random) {
    SChaosClapPlugin plugin;
    plugin.nullDescriptor = random.Percent(6);
    for (SChaosClapText& text : plugin.texts) {
        text = DrawText(random, 20);
    }
    const uint32_t features = random.Below(20);
    plugin.nullFeatures = features < 4;
    plugin.endlessFeatures = features == 4;
    const size_t featureCount = plugin.nullFeatures ? 0 : plugin.endlessFeatures ? 300 : random.Below(5);
    for (size_t i = 0; i < featureCount; ++i) {
        plugin.features.push_back(DrawFeature(random));
    }
    const uint32_t instance = random.Below(25);
    plugin.instance = instance < 2   ? EChaosClapInstance::Null
                      : instance < 3 ? EChaosClapInstance::MissingFunction
                      : instance < 5 ? EChaosClapInstance::InitFalse
                                     : EChaosClapInstance::Good;
    plugin.missingFunction = static_cast<int>(random.Below(3));
    DrawPorts(random, plugin.audio, true);
    DrawPorts(random, plugin.notes, false);
    const uint32_t hostCalls = random.Percent(60) ? 0 : 1 + random.Below(3);
    for (uint32_t i = 0; i < hostCalls; ++i) {
        plugin.hostCalls.push_back(static_cast<EChaosClapHostCall>(random.Below(5)));
    }
    plugin.unknownExtension = DrawText(random, 0).bytes;
    return plugin;
}

void DrawModule(CSeededRandom& random, SChaosClapPlan& plan) {
    plan.exportsEntry = !random.Percent(3);
    const uint32_t version = random.Below(20);
    plan.version[0] = version < 18 ? 1 : version < 19 ? 0 : 99;
    plan.version[1] = random.Below(20);
    plan.version[2] = random.Below(10);
    plan.missingEntryFunction = random.Percent(4) ? static_cast<int>(random.Below(3)) : -1;
    plan.initFalse = random.Percent(3);
    plan.nullFactory = random.Percent(3);
    plan.missingFactoryFunction = random.Percent(3) ? static_cast<int>(random.Below(3)) : -1;
}

// Mostly a few plug-ins, some past the ones the factory counts; now and then
// a count past the server's bound of 10,000 (each plug-in costs some twenty
// lines, so this is rare), whose plug-ins past the first are null descriptors.
void DrawPlugins(CSeededRandom& random, SChaosClapPlan& plan) {
    const uint32_t shape = random.Below(50);
    const uint32_t drawn = shape < 4 ? 0 : shape < 49 ? 1 + random.Below(4) : 1;
    for (uint32_t i = 0; i < drawn; ++i) {
        plan.plugins.push_back(DrawPlugin(random));
    }
    plan.pluginCount = shape < 49 ? drawn + (random.Percent(10) ? random.Below(3) : 0)
                                  : (random.Percent(50) ? 10001 : 0xFFFFFFFFu);
}

// Crashes and hangs mostly in the plug-ins' calls, where most calls are.
void DrawMishap(CSeededRandom& random, SChaosClapPlan& plan) {
    const uint32_t mishap = random.Below(100);
    plan.mishap = mishap < 40 ? EChaosMishap::Crash : mishap < 48 ? EChaosMishap::Hang : EChaosMishap::None;
    plan.mishapPoint = static_cast<EChaosClapPoint>(random.Percent(30) ? random.Below(kClapPointCount)
                                                                       : kClapAtDescriptor + random.Below(7));
    const bool repeated = plan.mishapPoint >= kClapAtDescriptor && plan.mishapPoint <= kClapAtDestroy;
    plan.mishapCall = repeated ? static_cast<int>(random.Below(3)) : 0;
    plan.manner.kind = static_cast<EChaosCrash>(1 + random.Below(4));
    DrawChaosCrashManner(random, plan.manner);
}

}  // namespace

SChaosClapPlan DrawChaosClapPlan(uint32_t seed) {
    // Apart from the seeds of the VST 2.x plans: the same seed draws another module.
    CSeededRandom random(seed ^ 0xC1A90000u);
    SChaosClapPlan plan;
    plan.seed = seed;
    DrawModule(random, plan);
    DrawPlugins(random, plan);
    DrawMishap(random, plan);
    return plan;
}

const wchar_t* ChaosClapBuildName(bool exportsEntry) {
    return exportsEntry ? L"chaos_clap.clap" : L"chaos_clap_none.clap";
}
