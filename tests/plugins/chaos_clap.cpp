// The CLAP chaos module: one library whose whole behaviour, from its entry and
// its descriptors to its ports and its crash or hang, is drawn from the seed
// in its own file name, chaos-<seed>.clap (tests/robustness/chaos_clap_plan.h).

#include <windows.h>

#include <cstring>
#include <vector>

#include "scan/clap.h"
#include "tests/plugins/chaos_support.h"
#include "tests/robustness/chaos_clap_plan.h"

namespace {

SChaosClapPlan g_plan;
int g_calls[kClapPointCount] = {};
std::vector<SClapPluginDescriptor> g_descriptors;
std::vector<std::vector<const char*>> g_featureLists;
// The plan's plug-ins that have a descriptor, in the order the server creates them.
std::vector<uint32_t> g_creationOrder;

// Everything the plan says happens when the module is called at this point.
void ArriveAt(EChaosClapPoint point) {
    const int call = g_calls[point]++;
    if (g_plan.mishap == EChaosMishap::None || g_plan.mishapPoint != point || g_plan.mishapCall != call) {
        return;
    }
    if (g_plan.mishap == EChaosMishap::Hang) {
        HangForever(g_plan.manner.onOwnThread);
    }
    CommitChaosCrash(g_plan.manner);
}

// The bytes right before a page the process cannot read, without a zero.
const char* BeforeNoAccess(const std::string& bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t pageSize = system.dwPageSize;
    const size_t readable = (bytes.size() / pageSize + 1) * pageSize;
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, readable + pageSize, MEM_COMMIT, PAGE_READWRITE));
    if (!pages) {
        return nullptr;
    }
    char* text = pages + readable - bytes.size();
    std::memcpy(text, bytes.data(), bytes.size());
    DWORD old = 0;
    VirtualProtect(pages + readable, pageSize, PAGE_NOACCESS, &old);
    return text;
}

const char* TextOf(const SChaosClapText& text) {
    if (text.null) {
        return nullptr;
    }
    return text.beforeNoAccess ? BeforeNoAccess(text.bytes) : text.bytes.c_str();
}

const SChaosClapPlugin& PlanOf(const SClapPlugin* plugin) {
    return g_plan.plugins[reinterpret_cast<uintptr_t>(plugin->pluginData)];
}

// ---- Ports

template <typename TInfo>
bool AnswerPort(const SChaosClapPorts& ports, uint32_t index, bool isInput, TInfo* info);

template <>
bool AnswerPort(const SChaosClapPorts& ports, uint32_t index, bool isInput, SClapAudioPortInfo* info) {
    const std::vector<SChaosClapPort>& list = ports.ports[isInput ? 0 : 1];
    if (list.empty() || !list[index % list.size()].answered) {
        return false;
    }
    const SChaosClapPort& port = list[index % list.size()];
    info->id = index;
    std::strcpy(info->name, "Chaos");
    info->flags = port.flags;
    info->channelCount = port.channels;
    info->portType = nullptr;
    info->inPlacePair = 0xFFFFFFFFu;
    return true;
}

template <>
bool AnswerPort(const SChaosClapPorts& ports, uint32_t index, bool isInput, SClapNotePortInfo* info) {
    const std::vector<SChaosClapPort>& list = ports.ports[isInput ? 0 : 1];
    if (list.empty() || !list[index % list.size()].answered) {
        return false;
    }
    info->id = index;
    info->supportedDialects = list[index % list.size()].flags;
    info->preferredDialect = info->supportedDialects;
    std::strcpy(info->name, "Chaos");
    return true;
}

uint32_t CLAP_CALL AudioCount(const SClapPlugin* plugin, bool isInput) {
    ArriveAt(kClapAtPortCount);
    return PlanOf(plugin).audio.count[isInput ? 0 : 1];
}

bool CLAP_CALL AudioGet(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapAudioPortInfo* info) {
    ArriveAt(kClapAtPortGet);
    return AnswerPort(PlanOf(plugin).audio, index, isInput, info);
}

uint32_t CLAP_CALL NoteCount(const SClapPlugin* plugin, bool isInput) {
    ArriveAt(kClapAtPortCount);
    return PlanOf(plugin).notes.count[isInput ? 0 : 1];
}

bool CLAP_CALL NoteGet(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapNotePortInfo* info) {
    ArriveAt(kClapAtPortGet);
    return AnswerPort(PlanOf(plugin).notes, index, isInput, info);
}

const SClapPluginAudioPorts kAudio = {AudioCount, AudioGet};
const SClapPluginAudioPorts kAudioMissing = {AudioCount, nullptr};
const SClapPluginNotePorts kNotes = {NoteCount, NoteGet};
const SClapPluginNotePorts kNotesMissing = {nullptr, NoteGet};

template <typename TExtension>
const void* Extension(EChaosClapShape shape, const TExtension& present, const TExtension& missing) {
    switch (shape) {
        case EChaosClapShape::Absent: return nullptr;
        case EChaosClapShape::MissingFunction: return &missing;
        case EChaosClapShape::Present: return &present;
    }
    return nullptr;
}

// ---- The plug-in object

const SClapHost* g_host = nullptr;

void CallHost(const SChaosClapPlugin& plan) {
    for (EChaosClapHostCall call : plan.hostCalls) {
        switch (call) {
            case EChaosClapHostCall::UnknownExtension:
                g_host->getExtension(g_host, plan.unknownExtension.c_str());
                break;
            case EChaosClapHostCall::ThreadCheck:
                if (const void* extension = g_host->getExtension(g_host, kClapThreadCheckExtension)) {
                    const SClapHostThreadCheck* checks = static_cast<const SClapHostThreadCheck*>(extension);
                    checks->isMainThread(g_host);
                    checks->isAudioThread(g_host);
                }
                break;
            case EChaosClapHostCall::RequestRestart: g_host->requestRestart(g_host); break;
            case EChaosClapHostCall::RequestProcess: g_host->requestProcess(g_host); break;
            case EChaosClapHostCall::RequestCallback: g_host->requestCallback(g_host); break;
        }
    }
}

bool CLAP_CALL PluginInit(const SClapPlugin* plugin) {
    ArriveAt(kClapAtPluginInit);
    CallHost(PlanOf(plugin));
    return PlanOf(plugin).instance != EChaosClapInstance::InitFalse;
}

void CLAP_CALL PluginDestroy(const SClapPlugin* plugin) {
    ArriveAt(kClapAtDestroy);
    delete plugin;
}

const void* CLAP_CALL PluginGetExtension(const SClapPlugin* plugin, const char* id) {
    ArriveAt(kClapAtGetExtension);
    const SChaosClapPlugin& plan = PlanOf(plugin);
    if (std::strcmp(id, kClapAudioPortsExtension) == 0) {
        return Extension(plan.audio.shape, kAudio, kAudioMissing);
    }
    if (std::strcmp(id, kClapNotePortsExtension) == 0) {
        return Extension(plan.notes.shape, kNotes, kNotesMissing);
    }
    return nullptr;
}

// ---- The factory

uint32_t CLAP_CALL GetPluginCount(const SClapPluginFactory*) {
    ArriveAt(kClapAtPluginCount);
    return g_plan.pluginCount;
}

const SClapPluginDescriptor* CLAP_CALL GetPluginDescriptor(const SClapPluginFactory*, uint32_t index) {
    ArriveAt(kClapAtDescriptor);
    if (index >= g_plan.plugins.size() || g_plan.plugins[index].nullDescriptor) {
        return nullptr;
    }
    return &g_descriptors[index];
}

// The server creates the plug-ins that have a descriptor in the factory's
// order; the plan's ids need not tell them apart.
const SClapPlugin* CLAP_CALL CreatePlugin(const SClapPluginFactory*, const SClapHost* host, const char*) {
    const int call = g_calls[kClapAtCreate];
    ArriveAt(kClapAtCreate);
    g_host = host;
    if (call >= static_cast<int>(g_creationOrder.size())) {
        return nullptr;
    }
    const uint32_t index = g_creationOrder[call];
    const SChaosClapPlugin& plan = g_plan.plugins[index];
    if (plan.instance == EChaosClapInstance::Null) {
        return nullptr;
    }
    SClapPlugin* plugin = new SClapPlugin();
    plugin->descriptor = &g_descriptors[index];
    plugin->pluginData = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
    plugin->init = PluginInit;
    plugin->destroy = PluginDestroy;
    plugin->getExtension = PluginGetExtension;
    if (plan.instance == EChaosClapInstance::MissingFunction) {
        switch (plan.missingFunction) {
            case 0: plugin->init = nullptr; break;
            case 1: plugin->destroy = nullptr; break;
            default: plugin->getExtension = nullptr; break;
        }
    }
    return plugin;
}

SClapPluginFactory g_factory = {GetPluginCount, GetPluginDescriptor, CreatePlugin};

// ---- The entry

bool CLAP_CALL EntryInit(const char*) {
    ArriveAt(kClapAtEntryInit);
    return !g_plan.initFalse;
}

void CLAP_CALL EntryDeinit() {
    ArriveAt(kClapAtDeinit);
}

const void* CLAP_CALL EntryGetFactory(const char*) {
    ArriveAt(kClapAtGetFactory);
    return g_plan.nullFactory ? nullptr : &g_factory;
}

void MakeDescriptors() {
    const size_t count = g_plan.plugins.size();
    g_descriptors.resize(count);
    g_featureLists.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const SChaosClapPlugin& plan = g_plan.plugins[i];
        if (!plan.nullDescriptor) {
            g_creationOrder.push_back(static_cast<uint32_t>(i));
        }
        for (const SChaosClapText& feature : plan.features) {
            g_featureLists[i].push_back(TextOf(feature));
        }
        if (!plan.endlessFeatures) {
            g_featureLists[i].push_back(nullptr);
        }
        SClapPluginDescriptor& descriptor = g_descriptors[i];
        descriptor.clapVersion = {1, 2, 2};
        const char** texts[] = {&descriptor.id,        &descriptor.name,       &descriptor.vendor,
                                &descriptor.url,       &descriptor.manualUrl,  &descriptor.supportUrl,
                                &descriptor.version,   &descriptor.description};
        for (int t = 0; t < 8; ++t) {
            *texts[t] = TextOf(plan.texts[t]);
        }
        descriptor.features = plan.nullFeatures ? nullptr : g_featureLists[i].data();
    }
}

void MakeFactory() {
    switch (g_plan.missingFactoryFunction) {
        case 0: g_factory.getPluginCount = nullptr; break;
        case 1: g_factory.getPluginDescriptor = nullptr; break;
        case 2: g_factory.createPlugin = nullptr; break;
        default: break;
    }
}

}  // namespace

// Written once, as the module is loaded, from the plan.
extern "C" {
SClapPluginEntry clap_entry = {{1, 2, 2}, EntryInit, EntryDeinit, EntryGetFactory};
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_plan = DrawChaosClapPlan(SeedFromFileName(instance));
        clap_entry.clapVersion = {g_plan.version[0], g_plan.version[1], g_plan.version[2]};
        switch (g_plan.missingEntryFunction) {
            case 0: clap_entry.init = nullptr; break;
            case 1: clap_entry.deinit = nullptr; break;
            case 2: clap_entry.getFactory = nullptr; break;
            default: break;
        }
        MakeFactory();
        MakeDescriptors();
    }
    return TRUE;
}
