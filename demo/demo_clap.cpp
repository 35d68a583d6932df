// A CLAP module with two plug-ins: an effect with a stereo main input, a mono
// side-chain input and a stereo output, and an instrument that takes notes
// (CLAP and MIDI) into a stereo output. They describe themselves and their
// ports to a host's scan; they process no sound.

#include <cstring>
#include <new>

#include "scan/clap.h"

namespace {

struct SDemoPort {
    const char* name;
    uint32_t flags;
    uint32_t channels;
    const char* type;
};

struct SDemoClapPlugin {
    SClapPluginDescriptor descriptor;
    const SDemoPort* audioInputs;
    uint32_t audioInputCount;
    const SDemoPort* audioOutputs;
    uint32_t audioOutputCount;
    uint32_t noteInputDialects;  // 0: no note input
};

const SDemoPort kEffectInputs[] = {{"Main In", kClapAudioPortIsMain, 2, "stereo"}, {"Side Chain", 0, 1, "mono"}};
const SDemoPort kStereoOutput[] = {{"Main Out", kClapAudioPortIsMain, 2, "stereo"}};

const char* const kDuckerFeatures[] = {"audio-effect", "compressor", "stereo", nullptr};
const char* const kPadFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};

const SDemoClapPlugin kPlugins[] = {
    {{{1, 2, 2}, "com.devoradir.demos.clap-ducker", "Demo Clap Ducker", "Devoradir Demos",
      "https://devoradir.example/demos", "", "", "1.1.0", "Lowers the main input while the side chain plays",
      kDuckerFeatures},
     kEffectInputs, 2, kStereoOutput, 1, 0},
    {{{1, 2, 2}, "com.devoradir.demos.clap-pad", "Demo Clap Pad", "Devoradir Demos",
      "https://devoradir.example/demos", "", "", "1.1.0", "A soft pad played by notes", kPadFeatures},
     nullptr, 0, kStereoOutput, 1, kClapNoteDialectClap | kClapNoteDialectMidi},
};
const uint32_t kPluginCount = sizeof(kPlugins) / sizeof(kPlugins[0]);

const SDemoClapPlugin& DemoOf(const SClapPlugin* plugin) {
    return *static_cast<const SDemoClapPlugin*>(plugin->pluginData);
}

uint32_t CLAP_CALL AudioPortCount(const SClapPlugin* plugin, bool isInput) {
    const SDemoClapPlugin& demo = DemoOf(plugin);
    return isInput ? demo.audioInputCount : demo.audioOutputCount;
}

bool CLAP_CALL AudioPortGet(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapAudioPortInfo* info) {
    const SDemoClapPlugin& demo = DemoOf(plugin);
    if (index >= AudioPortCount(plugin, isInput)) {
        return false;
    }
    const SDemoPort& port = (isInput ? demo.audioInputs : demo.audioOutputs)[index];
    std::memset(info, 0, sizeof(*info));
    info->id = index;
    std::strncpy(info->name, port.name, kClapNameSize - 1);
    info->flags = port.flags;
    info->channelCount = port.channels;
    info->portType = port.type;
    info->inPlacePair = 0xFFFFFFFFu;
    return true;
}

uint32_t CLAP_CALL NotePortCount(const SClapPlugin* plugin, bool isInput) {
    return isInput && DemoOf(plugin).noteInputDialects ? 1 : 0;
}

bool CLAP_CALL NotePortGet(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapNotePortInfo* info) {
    if (index >= NotePortCount(plugin, isInput)) {
        return false;
    }
    std::memset(info, 0, sizeof(*info));
    info->supportedDialects = DemoOf(plugin).noteInputDialects;
    info->preferredDialect = kClapNoteDialectClap;
    std::strncpy(info->name, "Notes In", kClapNameSize - 1);
    return true;
}

const SClapPluginAudioPorts kAudioPorts = {AudioPortCount, AudioPortGet};
const SClapPluginNotePorts kNotePorts = {NotePortCount, NotePortGet};

bool CLAP_CALL PluginInit(const SClapPlugin*) {
    return true;
}

void CLAP_CALL PluginDestroy(const SClapPlugin* plugin) {
    delete plugin;
}

const void* CLAP_CALL PluginGetExtension(const SClapPlugin* plugin, const char* id) {
    if (std::strcmp(id, kClapAudioPortsExtension) == 0) {
        return &kAudioPorts;
    }
    if (std::strcmp(id, kClapNotePortsExtension) == 0 && DemoOf(plugin).noteInputDialects) {
        return &kNotePorts;
    }
    return nullptr;
}

uint32_t CLAP_CALL GetPluginCount(const SClapPluginFactory*) {
    return kPluginCount;
}

const SClapPluginDescriptor* CLAP_CALL GetPluginDescriptor(const SClapPluginFactory*, uint32_t index) {
    return index < kPluginCount ? &kPlugins[index].descriptor : nullptr;
}

const SClapPlugin* CLAP_CALL CreatePlugin(const SClapPluginFactory*, const SClapHost*, const char* id) {
    for (const SDemoClapPlugin& demo : kPlugins) {
        if (std::strcmp(id, demo.descriptor.id) == 0) {
            SClapPlugin* plugin = new (std::nothrow) SClapPlugin();
            if (plugin) {
                plugin->descriptor = &demo.descriptor;
                plugin->pluginData = const_cast<SDemoClapPlugin*>(&demo);
                plugin->init = PluginInit;
                plugin->destroy = PluginDestroy;
                plugin->getExtension = PluginGetExtension;
            }
            return plugin;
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
