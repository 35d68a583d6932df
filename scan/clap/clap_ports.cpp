#include "scan/clap/clap_ports.h"

#include <climits>

#include "crash/crash_filter.h"
#include "server/channel.h"

namespace {

const uint32_t kMidiDialects = kClapNoteDialectMidi | kClapNoteDialectMidiMpe | kClapNoteDialectMidi2;

const wchar_t* DirectionName(bool isInput) {
    return isInput ? L"input" : L"output";
}

int Clamped(uint64_t value) {
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The extension's answer, or null when the plug-in has none or one whose
// functions are missing.
template <typename TExtension>
const TExtension* FindExtension(const SClapPlugin* instance, uint32_t index, const char* id) {
    LogInfo(L"Calling clap_plugin.get_extension('%S')...\n", id);
    const TExtension* extension = static_cast<const TExtension*>(instance->getExtension(instance, id));
    SetUnhandledExceptionFilter(CrashFilter);
    if (extension && (!extension->count || !extension->get)) {
        LogWarn(L"Plugin %u: %S lacks count or get, taken as absent\n", index, id);
        return nullptr;
    }
    return extension;
}

// How many ports of the direction the plug-in is asked about.
template <typename TExtension>
uint32_t CountPorts(const SClapPlugin* instance, const TExtension* extension, uint32_t index, const wchar_t* kind,
                    bool isInput) {
    LogInfo(L"Calling %s count(%s)...\n", kind, DirectionName(isInput));
    const uint32_t count = extension->count(instance, isInput);
    if (count > kMaxClapPortsPerDirection) {
        LogWarn(L"Plugin %u: %s counts %u %s ports, reading the first %u\n", index, kind, count,
                DirectionName(isInput), kMaxClapPortsPerDirection);
        return kMaxClapPortsPerDirection;
    }
    return count;
}

// One port's description; false, with a warning, when the plug-in gives none.
template <typename TExtension, typename TInfo>
bool GetPort(const SClapPlugin* instance, const TExtension* extension, uint32_t index, const wchar_t* kind,
             bool isInput, uint32_t port, TInfo& info) {
    LogInfo(L"Calling %s get(%s, %u)...\n", kind, DirectionName(isInput), port);
    if (extension->get(instance, port, isInput, &info)) {
        return true;
    }
    LogWarn(L"Plugin %u: %s get(%s, %u) returned false, port left out\n", index, kind, DirectionName(isInput), port);
    return false;
}

// Channels summed over the direction's ports, and those of the first port
// flagged main.
void QueryAudioDirection(const SClapPlugin* instance, const SClapPluginAudioPorts* ports, uint32_t index,
                         bool isInput, int& channels, int& mainChannels) {
    const wchar_t kind[] = L"audio-ports";
    const uint32_t count = CountPorts(instance, ports, index, kind, isInput);
    uint64_t sum = 0;
    bool mainSeen = false;
    for (uint32_t port = 0; port < count; ++port) {
        SClapAudioPortInfo info = {};
        if (!GetPort(instance, ports, index, kind, isInput, port, info)) {
            continue;
        }
        sum += info.channelCount;
        if (!mainSeen && (info.flags & kClapAudioPortIsMain)) {
            mainSeen = true;
            mainChannels = Clamped(info.channelCount);
        }
    }
    channels = Clamped(sum);
}

// Note ports of the direction that accept a MIDI dialect.
int CountMidiPorts(const SClapPlugin* instance, const SClapPluginNotePorts* ports, uint32_t index, bool isInput) {
    const wchar_t kind[] = L"note-ports";
    const uint32_t count = CountPorts(instance, ports, index, kind, isInput);
    int midiPorts = 0;
    for (uint32_t port = 0; port < count; ++port) {
        SClapNotePortInfo info = {};
        if (GetPort(instance, ports, index, kind, isInput, port, info) && (info.supportedDialects & kMidiDialects)) {
            ++midiPorts;
        }
    }
    return midiPorts;
}

}  // namespace

void QueryClapPorts(const SClapPlugin* instance, uint32_t index, CClapPluginInfo& plugin) {
    if (const SClapPluginAudioPorts* audio =
            FindExtension<SClapPluginAudioPorts>(instance, index, kClapAudioPortsExtension)) {
        QueryAudioDirection(instance, audio, index, true, plugin.inputs, plugin.mainInputs);
        QueryAudioDirection(instance, audio, index, false, plugin.outputs, plugin.mainOutputs);
    }
    if (const SClapPluginNotePorts* notes =
            FindExtension<SClapPluginNotePorts>(instance, index, kClapNotePortsExtension)) {
        plugin.midiInputs = CountMidiPorts(instance, notes, index, true);
        plugin.midiOutputs = CountMidiPorts(instance, notes, index, false);
    }
    SetUnhandledExceptionFilter(CrashFilter);
}
