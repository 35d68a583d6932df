// The configurable CLAP fixture module: three plug-ins that between them use
// every member of the report (an effect with audio ports, an instrument with
// audio and note ports that calls the host, and a bare one with odd texts and
// no extensions), unless the module's settings make it misbehave in one
// particular way. Every call it receives goes to its call log.

#include <windows.h>

#include <cstring>
#include <string>

#include "scan/clap.h"
#include "tests/plugins/call_log.h"
#include "tests/plugins/faults.h"

// The settings, from the fixture's compile definitions (add_clap_fixture in
// CMakeLists.txt).
#ifndef CLAP_FIXTURE_VERSION
#define CLAP_FIXTURE_VERSION 1, 2, 2
#endif
#ifndef CLAP_FIXTURE_FAILURE
#define CLAP_FIXTURE_FAILURE None
#endif
#ifndef CLAP_FIXTURE_FAULT
#define CLAP_FIXTURE_FAULT None
#endif
#ifndef CLAP_FIXTURE_PLUGINS
#define CLAP_FIXTURE_PLUGINS Standard
#endif

namespace {

// A way the module fails without a fault.
enum class EFailure {
    None,
    EntryInitFalse,   // clap_entry.init answers false
    NoFactory,        // get_factory answers null
    CreateNull,       // create_plugin answers null for the instrument
    PluginInitFalse,  // the instrument's init answers false
};

// A fault, and where: each one is in a call of the instrument's, or of the
// module's.
enum class EFault {
    None,
    AccessViolationInEntryInit,
    RaiseInDescriptor,                // get_plugin_descriptor(1)
    AccessViolationOnThreadInCreate,  // create_plugin of the instrument, on a thread of its own
    OverflowInPluginInit,
    AccessViolationInDestroy,  // every plug-in's destroy
    RaiseInDeinit,
};

// Which plug-ins the factory holds.
enum class EPluginSet {
    Standard,  // the effect, the instrument and the bare one
    Features,  // three plug-ins with long feature lists: 256 entries, more, and one into unreadable memory
};

constexpr EFailure kFailure = EFailure::CLAP_FIXTURE_FAILURE;
constexpr EFault kFault = EFault::CLAP_FIXTURE_FAULT;
constexpr EPluginSet kPluginSet = EPluginSet::CLAP_FIXTURE_PLUGINS;

const uint32_t kInstrument = 1;

struct SAudioPort {
    const char* name;
    uint32_t flags;
    uint32_t channels;
    const char* type;
};

struct SNotePort {
    const char* name;
    uint32_t dialects;
};

// What one plug-in is: its descriptor and its ports per direction.
struct SFixturePlugin {
    SClapPluginDescriptor descriptor;
    bool hasAudioPorts;
    SAudioPort audioPorts[2][2];  // [input, output][port]
    uint32_t audioPortCount[2];
    bool hasNotePorts;
    SNotePort notePorts[2][2];
    uint32_t notePortCount[2];  // a count one past the ports given: that port's get answers false
};

const uint32_t kMain = kClapAudioPortIsMain;
const uint32_t kDialectsIn = kClapNoteDialectClap | kClapNoteDialectMidi;

const char* const kEffectFeatures[] = {"audio-effect", "stereo", "caf\xc3\xa9", nullptr};
const char* const kInstrumentFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};
const std::string kLongName(600, 'N');
const std::string kLongFeature(520, 'f');
const char* const kBareFeatures[] = {kLongFeature.c_str(), nullptr};

SFixturePlugin g_standard[3] = {
    {{{1, 2, 2},
      "org.vuziroduzo.fixture.effect",
      "Fixture CLAP Effect",
      "Fixture Vendor",
      "https://fixture.example/effect",
      "https://fixture.example/effect/manual",
      "https://fixture.example/support",
      "1.2.3",
      "Says \"hi\" in caf\xc3\xa9\nand \xf0\x9f\x8e\xb9",
      kEffectFeatures},
     true,
     {{{"Main In", kMain, 2, "stereo"}, {"Side Chain", 0, 1, "mono"}}, {{"Main Out", kMain, 2, "stereo"}}},
     {2, 1},
     false,
     {},
     {0, 0}},
    {{{1, 2, 2},
      "org.vuziroduzo.fixture.instrument",
      "Fixture CLAP Instrument",
      "Fixture Vendor",
      "",
      nullptr,
      nullptr,
      "0.9",
      "",
      kInstrumentFeatures},
     true,
     {{}, {{"Aux Out", 0, 1, "mono"}, {"Main Out", kMain, 2, "stereo"}}},
     {0, 2},
     true,
     {{{"Notes In", kDialectsIn}, {"Expressions In", kClapNoteDialectClap}}, {{"Notes Out", kClapNoteDialectMidi2}}},
     {3, 1}},
    {{{1, 2, 2},
      "org.vuziroduzo.fixture.bare\xff",
      kLongName.c_str(),
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      "",
      "Bad \xc3( byte",
      kBareFeatures},
     false,
     {},
     {0, 0},
     false,
     {},
     {0, 0}},
};

// The feature lists of the Features set.
const char* g_exactly256[257];
const char* g_moreThan256[300];
SFixturePlugin g_featurePlugins[3] = {};

// Five features right before a page that cannot be read.
const char* const* FeaturesIntoNoAccess() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
    if (!pages) {
        return nullptr;
    }
    const char** list = reinterpret_cast<const char**>(pages + system.dwPageSize) - 5;
    for (int i = 0; i < 5; ++i) {
        list[i] = "near";
    }
    DWORD old = 0;
    VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old);
    return list;
}

void MakeFeaturePlugins() {
    for (int i = 0; i < 256; ++i) {
        g_exactly256[i] = "many";
    }
    for (const char*& feature : g_moreThan256) {
        feature = "endless";
    }
    const char* const ids[] = {"org.vuziroduzo.fixture.features256", "org.vuziroduzo.fixture.features300",
                               "org.vuziroduzo.fixture.featuresnoaccess"};
    const char* const* lists[] = {g_exactly256, g_moreThan256, FeaturesIntoNoAccess()};
    for (int i = 0; i < 3; ++i) {
        SClapPluginDescriptor& descriptor = g_featurePlugins[i].descriptor;
        descriptor.clapVersion = {1, 2, 2};
        descriptor.id = ids[i];
        descriptor.version = "1.0";
        descriptor.features = lists[i];
    }
}

SFixturePlugin* Plugins() {
    return kPluginSet == EPluginSet::Standard ? g_standard : g_featurePlugins;
}

const SClapHost* g_host = nullptr;

const char* Direction(bool isInput) {
    return isInput ? "in" : "out";
}

uint32_t IndexOf(const SClapPlugin* plugin) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plugin->pluginData));
}

// ---- Ports

uint32_t CLAP_CALL AudioPortCount(const SClapPlugin* plugin, bool isInput) {
    RecordCall("audio-ports count " + std::to_string(IndexOf(plugin)) + " " + Direction(isInput));
    return Plugins()[IndexOf(plugin)].audioPortCount[isInput ? 0 : 1];
}

bool CLAP_CALL AudioPortGet(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapAudioPortInfo* info) {
    RecordCall("audio-ports get " + std::to_string(IndexOf(plugin)) + " " + Direction(isInput) + " " +
               std::to_string(index));
    const SFixturePlugin& fixture = Plugins()[IndexOf(plugin)];
    if (index >= 2 || index >= fixture.audioPortCount[isInput ? 0 : 1]) {
        return false;
    }
    const SAudioPort& port = fixture.audioPorts[isInput ? 0 : 1][index];
    info->id = index;
    std::strncpy(info->name, port.name, kClapNameSize - 1);
    info->flags = port.flags;
    info->channelCount = port.channels;
    info->portType = port.type;
    info->inPlacePair = 0xFFFFFFFFu;
    return true;
}

uint32_t CLAP_CALL NotePortCount(const SClapPlugin* plugin, bool isInput) {
    RecordCall("note-ports count " + std::to_string(IndexOf(plugin)) + " " + Direction(isInput));
    return Plugins()[IndexOf(plugin)].notePortCount[isInput ? 0 : 1];
}

bool CLAP_CALL NotePortGet(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapNotePortInfo* info) {
    RecordCall("note-ports get " + std::to_string(IndexOf(plugin)) + " " + Direction(isInput) + " " +
               std::to_string(index));
    const SFixturePlugin& fixture = Plugins()[IndexOf(plugin)];
    const SNotePort& port = fixture.notePorts[isInput ? 0 : 1][index < 2 ? index : 0];
    if (index >= 2 || !port.name) {
        return false;
    }
    info->id = index;
    info->supportedDialects = port.dialects;
    info->preferredDialect = port.dialects & (0u - port.dialects);
    std::strncpy(info->name, port.name, kClapNameSize - 1);
    return true;
}

const SClapPluginAudioPorts kAudioPorts = {AudioPortCount, AudioPortGet};
const SClapPluginNotePorts kNotePorts = {NotePortCount, NotePortGet};

// ---- The plug-in object

// The host as the plug-in sees it, and what it answers about threads, from
// the server's thread and from a thread of the plug-in's own.
DWORD WINAPI AskMainThreadFromOwnThread(void* checks) {
    const bool isMain = static_cast<const SClapHostThreadCheck*>(checks)->isMainThread(g_host);
    RecordCall(std::string("own thread is_main_thread ") + (isMain ? "true" : "false"));
    return 0;
}

void MeetHost() {
    RecordCall(std::string("host ") + g_host->name + " / " + g_host->vendor + " / " + g_host->url + " / " +
               g_host->version + " / " + std::to_string(g_host->clapVersion.major) + "." +
               std::to_string(g_host->clapVersion.minor) + "." + std::to_string(g_host->clapVersion.revision));
    const SClapHostThreadCheck* checks =
        static_cast<const SClapHostThreadCheck*>(g_host->getExtension(g_host, kClapThreadCheckExtension));
    if (checks) {
        const bool isMain = checks->isMainThread(g_host);
        const bool isAudio = checks->isAudioThread(g_host);
        RecordCall(std::string("is_main_thread ") + (isMain ? "true" : "false") + ", is_audio_thread " +
                   (isAudio ? "true" : "false"));
        HANDLE thread = CreateThread(nullptr, 0, AskMainThreadFromOwnThread, const_cast<SClapHostThreadCheck*>(checks),
                                     0, nullptr);
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    RecordCall(std::string("clap.log ") + (g_host->getExtension(g_host, "clap.log") ? "served" : "null"));
    g_host->requestCallback(g_host);
}

bool CLAP_CALL PluginInit(const SClapPlugin* plugin) {
    const uint32_t index = IndexOf(plugin);
    RecordCall("plugin init " + std::to_string(index));
    if (index == kInstrument && kPluginSet == EPluginSet::Standard) {
        if (kFault == EFault::OverflowInPluginInit) {
            OverflowStack();
        }
        MeetHost();
        return kFailure != EFailure::PluginInitFalse;
    }
    return true;
}

void CLAP_CALL PluginDestroy(const SClapPlugin* plugin) {
    RecordCall("destroy " + std::to_string(IndexOf(plugin)));
    if (kFault == EFault::AccessViolationInDestroy) {
        CauseAccessViolation();
    }
    delete plugin;
}

const void* CLAP_CALL PluginGetExtension(const SClapPlugin* plugin, const char* id) {
    RecordCall("get_extension " + std::to_string(IndexOf(plugin)) + " " + id);
    const SFixturePlugin& fixture = Plugins()[IndexOf(plugin)];
    if (fixture.hasAudioPorts && std::strcmp(id, kClapAudioPortsExtension) == 0) {
        return &kAudioPorts;
    }
    if (fixture.hasNotePorts && std::strcmp(id, kClapNotePortsExtension) == 0) {
        return &kNotePorts;
    }
    return nullptr;
}

// ---- The factory

uint32_t CLAP_CALL GetPluginCount(const SClapPluginFactory*) {
    RecordCall("get_plugin_count");
    return 3;
}

const SClapPluginDescriptor* CLAP_CALL GetPluginDescriptor(const SClapPluginFactory*, uint32_t index) {
    RecordCall("get_plugin_descriptor " + std::to_string(index));
    if (kFault == EFault::RaiseInDescriptor && index == kInstrument) {
        RaiseFixtureException();
    }
    return index < 3 ? &Plugins()[index].descriptor : nullptr;
}

const SClapPlugin* CLAP_CALL CreatePlugin(const SClapPluginFactory*, const SClapHost* host, const char* id) {
    RecordCall(std::string("create_plugin ") + id);
    g_host = host;
    for (uint32_t index = 0; index < 3; ++index) {
        if (std::strcmp(id, Plugins()[index].descriptor.id) != 0) {
            continue;
        }
        if (index == kInstrument && kFault == EFault::AccessViolationOnThreadInCreate) {
            CommitFault(CauseAccessViolation, true);
        }
        if (index == kInstrument && kFailure == EFailure::CreateNull) {
            return nullptr;
        }
        SClapPlugin* plugin = new SClapPlugin();
        plugin->descriptor = &Plugins()[index].descriptor;
        plugin->pluginData = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
        plugin->init = PluginInit;
        plugin->destroy = PluginDestroy;
        plugin->getExtension = PluginGetExtension;
        return plugin;
    }
    return nullptr;
}

const SClapPluginFactory kFactory = {GetPluginCount, GetPluginDescriptor, CreatePlugin};

// ---- The entry

bool CLAP_CALL EntryInit(const char* path) {
    RecordCall(std::string("init ") + path);
    if (kFault == EFault::AccessViolationInEntryInit) {
        CauseAccessViolation();
    }
    if (kPluginSet == EPluginSet::Features) {
        MakeFeaturePlugins();
    }
    return kFailure != EFailure::EntryInitFalse;
}

void CLAP_CALL EntryDeinit() {
    RecordCall("deinit");
    if (kFault == EFault::RaiseInDeinit) {
        RaiseFixtureException();
    }
}

const void* CLAP_CALL EntryGetFactory(const char* id) {
    RecordCall(std::string("get_factory ") + id);
    if (kFailure == EFailure::NoFactory || std::strcmp(id, kClapPluginFactoryId) != 0) {
        return nullptr;
    }
    return &kFactory;
}

}  // namespace

extern "C" const SClapPluginEntry clap_entry = {{CLAP_FIXTURE_VERSION}, EntryInit, EntryDeinit, EntryGetFactory};
