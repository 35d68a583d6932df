#pragma once

// What one CLAP chaos module does, drawn from its seed. The module reads the
// seed from its own file name (chaos-<seed>.clap) and acts out the plan; the
// test draws the same plan and knows what the server must answer.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/robustness/chaos_plan.h"

// The places where the module is called, in the order a scan calls them.
enum EChaosClapPoint {
    kClapAtEntryInit,
    kClapAtGetFactory,
    kClapAtPluginCount,
    kClapAtDescriptor,
    kClapAtCreate,
    kClapAtPluginInit,
    kClapAtGetExtension,
    kClapAtPortCount,
    kClapAtPortGet,
    kClapAtDestroy,
    kClapAtDeinit,
    kClapPointCount,
};

// A text the module hands over: null, or bytes without a zero, which the
// module ends with one, or with the end of its readable memory. Long ones
// run past the bytes the server reads.
struct SChaosClapText {
    bool null = true;
    bool beforeNoAccess = false;  // no zero: a page the process cannot read follows the bytes
    std::string bytes;
};

// One port's answer to get: answered or not, its flags (audio) or supported
// dialects (notes), and its channels (audio).
struct SChaosClapPort {
    bool answered = true;
    uint32_t flags = 0;
    uint32_t channels = 0;
};

enum class EChaosClapShape { Absent, MissingFunction, Present };

// One extension of a plug-in: the audio ports or the note ports.
struct SChaosClapPorts {
    EChaosClapShape shape = EChaosClapShape::Absent;
    uint32_t count[2] = {0, 0};            // what count answers, for [input, output]
    std::vector<SChaosClapPort> ports[2];  // get(index) answers ports[index % size]; false when empty
};

// What create_plugin hands back.
enum class EChaosClapInstance { Good, Null, MissingFunction, InitFalse };

// A call into the host that a plug-in makes in its init.
enum class EChaosClapHostCall { UnknownExtension, ThreadCheck, RequestRestart, RequestProcess, RequestCallback };

struct SChaosClapPlugin {
    bool nullDescriptor = false;
    // id, name, vendor, url, manual_url, support_url, version, description
    SChaosClapText texts[8];
    bool nullFeatures = true;
    bool endlessFeatures = false;  // no null after the features
    std::vector<SChaosClapText> features;
    EChaosClapInstance instance = EChaosClapInstance::Good;
    int missingFunction = 0;  // MissingFunction: 0 init, 1 destroy, 2 get_extension
    SChaosClapPorts audio;
    SChaosClapPorts notes;
    std::vector<EChaosClapHostCall> hostCalls;
    std::string unknownExtension;  // asked by UnknownExtension
};

enum class EChaosMishap { None, Crash, Hang };

struct SChaosClapPlan {
    uint32_t seed = 0;
    bool exportsEntry = true;
    uint32_t version[3] = {1, 2, 2};
    int missingEntryFunction = -1;  // 0 init, 1 deinit, 2 get_factory
    bool initFalse = false;
    bool nullFactory = false;
    int missingFactoryFunction = -1;  // 0 get_plugin_count, 1 get_plugin_descriptor, 2 create_plugin
    uint32_t pluginCount = 0;         // what get_plugin_count answers
    // Descriptor i is plugins[i]; past them get_plugin_descriptor answers null.
    std::vector<SChaosClapPlugin> plugins;
    EChaosMishap mishap = EChaosMishap::None;
    EChaosClapPoint mishapPoint = kClapAtEntryInit;
    int mishapCall = 0;          // the how-manieth call at that point, from 0
    SChaosCrashManner manner;    // the crash's; onOwnThread says where a hang hangs too
};

SChaosClapPlan DrawChaosClapPlan(uint32_t seed);

// The name of the build that exports clap_entry, or of the one that does not.
const wchar_t* ChaosClapBuildName(bool exportsEntry);
