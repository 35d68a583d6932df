// The benchmark's CLAP module: two plug-ins as cheap as plug-ins can be, so
// that a scan's time is the host's own: an effect with a stereo input and
// output, and an instrument with a note input and a stereo output. Their
// texts need no escaping and they never call their host.

#include <cstring>

#include "scan/clap.h"

namespace {

struct SBenchPlugin {
    SClapPluginDescriptor descriptor;
    uint32_t audioPorts[2];  // [input, output], each a stereo port flagged main
    uint32_t noteInputs;
};

const char* const kEffectFeatures[] = {"audio-effect", "stereo", nullptr};
const char* const kInstrumentFeatures[] = {"instrument", "stereo", nullptr};

const SBenchPlugin kPlugins[2] = {
    {{{1, 2, 2}, "com.bench.clap-effect", "Bench Clap Effect", "Bench Maker", "", "", "", "1.0.0", "",
      kEffectFeatures},
     {1, 1},
     0},
    {{{1, 2, 2}, "com.bench.clap-instrument", "Bench Clap Instrument", "Bench Maker", "", "", "", "1.0.0", "",
      kInstrumentFeatures},
     {0, 1},
     1},
};

// One plug-in object per plug-in: the scan creates each once at a time.
SClapPlugin g_instances[2];

const SBenchPlugin& BenchOf(const SClapPlugin* plugin) {
    return kPlugins[plugin - g_instances];
}

uint32_t CLAP_CALL AudioCount(const SClapPlugin* plugin, bool isInput) {
    return BenchOf(plugin).audioPorts[isInput ? 0 : 1];
}

bool CLAP_CALL AudioGet(const SClapPlugin*, uint32_t index, bool, SClapAudioPortInfo* info) {
    info->id = index;
    std::strcpy(info->name, "Main");
    info->flags = kClapAudioPortIsMain;
    info->channelCount = 2;
    info->portType = "stereo";
    info->inPlacePair = 0xFFFFFFFFu;
    return true;
}

uint32_t CLAP_CALL NoteCount(const SClapPlugin* plugin, bool isInput) {
    return isInput ? BenchOf(plugin).noteInputs : 0;
}

bool CLAP_CALL NoteGet(const SClapPlugin*, uint32_t index, bool, SClapNotePortInfo* info) {
    info->id = index;
    info->supportedDialects = kClapNoteDialectClap | kClapNoteDialectMidi;
    info->preferredDialect = kClapNoteDialectClap;
    std::strcpy(info->name, "Notes");
    return true;
}

const SClapPluginAudioPorts kAudioPorts = {AudioCount, AudioGet};
const SClapPluginNotePorts kNotePorts = {NoteCount, NoteGet};

bool CLAP_CALL Init(const SClapPlugin*) {
    return true;
}

void CLAP_CALL Destroy(const SClapPlugin*) {}

const void* CLAP_CALL GetExtension(const SClapPlugin* plugin, const char* id) {
    if (std::strcmp(id, kClapAudioPortsExtension) == 0) {
        return &kAudioPorts;
    }
    return std::strcmp(id, kClapNotePortsExtension) == 0 && BenchOf(plugin).noteInputs ? &kNotePorts : nullptr;
}

uint32_t CLAP_CALL GetPluginCount(const SClapPluginFactory*) {
    return 2;
}

const SClapPluginDescriptor* CLAP_CALL GetPluginDescriptor(const SClapPluginFactory*, uint32_t index) {
    return index < 2 ? &kPlugins[index].descriptor : nullptr;
}

const SClapPlugin* CLAP_CALL CreatePlugin(const SClapPluginFactory*, const SClapHost*, const char* id) {
    for (int i = 0; i < 2; ++i) {
        if (std::strcmp(id, kPlugins[i].descriptor.id) == 0) {
            SClapPlugin& plugin = g_instances[i];
            plugin.descriptor = &kPlugins[i].descriptor;
            plugin.init = Init;
            plugin.destroy = Destroy;
            plugin.getExtension = GetExtension;
            return &plugin;
        }
    }
    return nullptr;
}

const SClapPluginFactory kFactory = {GetPluginCount, GetPluginDescriptor, CreatePlugin};

bool CLAP_CALL EntryInit(const char*) {
    return true;
}

void CLAP_CALL EntryDeinit() {}

const void* CLAP_CALL EntryGetFactory(const char* id) {
    return std::strcmp(id, kClapPluginFactoryId) == 0 ? &kFactory : nullptr;
}

}  // namespace

extern "C" const SClapPluginEntry clap_entry = {{1, 2, 2}, EntryInit, EntryDeinit, EntryGetFactory};
