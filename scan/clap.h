#pragma once

// The CLAP plug-in interface as far as the scan, the fixtures and the demos
// use it: the module's entry, the plug-in factory and its descriptors, the
// host and plug-in objects, and the audio-ports, note-ports and thread-check
// extensions. Structures hold only 32-bit integers, C booleans (1 byte),
// fixed byte arrays and pointers, each at its natural alignment: pointers are
// 4 bytes on x86 and 8 bytes on x64, which moves every member behind the
// version (three 32-bit numbers) to the next multiple of 8 on x64. Every
// function of the interface takes the C calling convention.

#include <cstddef>
#include <cstdint>

#include "scan/calling_conventions.h"

#define CLAP_CALL PLUGIN_CDECL

struct SClapHost;
struct SClapPlugin;

// The version of the interface a structure was made for. Major version 0
// marks the interface's pre-release years, whose layouts differ.
struct SClapVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

// The interface version the server's host declares.
constexpr SClapVersion kClapHostVersion = {1, 2, 2};

// The data the module exports as "clap_entry". init comes first, once, with
// the module's path in UTF-8; deinit last, and only after an init that
// returned true.
struct SClapPluginEntry {
    SClapVersion clapVersion;
    bool(CLAP_CALL* init)(const char* pluginPath);
    void(CLAP_CALL* deinit)();
    const void*(CLAP_CALL* getFactory)(const char* factoryId);
};

const char kClapEntryName[] = "clap_entry";

// What a plug-in says of itself before it is created. Texts are UTF-8 and may
// be null; features is a null-ended list of short words.
struct SClapPluginDescriptor {
    SClapVersion clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;
};

// The factory that get_factory answers for kClapPluginFactoryId.
struct SClapPluginFactory {
    uint32_t(CLAP_CALL* getPluginCount)(const SClapPluginFactory* factory);
    const SClapPluginDescriptor*(CLAP_CALL* getPluginDescriptor)(const SClapPluginFactory* factory, uint32_t index);
    const SClapPlugin*(CLAP_CALL* createPlugin)(const SClapPluginFactory* factory, const SClapHost* host,
                                                const char* pluginId);
};

const char kClapPluginFactoryId[] = "clap.plugin-factory";

// The host as a plug-in sees it.
struct SClapHost {
    SClapVersion clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_CALL* getExtension)(const SClapHost* host, const char* extensionId);
    void(CLAP_CALL* requestRestart)(const SClapHost* host);
    void(CLAP_CALL* requestProcess)(const SClapHost* host);
    void(CLAP_CALL* requestCallback)(const SClapHost* host);
};

// A created plug-in. The unused members stand for functions the scan never
// calls, declared so that they take their room.
struct SClapPlugin {
    const SClapPluginDescriptor* descriptor;
    void* pluginData;
    bool(CLAP_CALL* init)(const SClapPlugin* plugin);
    void(CLAP_CALL* destroy)(const SClapPlugin* plugin);
    void* unusedProcessing[6];  // activate, deactivate, start/stop_processing, reset, process
    const void*(CLAP_CALL* getExtension)(const SClapPlugin* plugin, const char* id);
    void* unusedOnMainThread;
};

// Room of the name arrays in the extensions' answers, terminator included.
const int kClapNameSize = 256;

// The audio-ports extension of a plug-in.
const char kClapAudioPortsExtension[] = "clap.audio-ports";

struct SClapAudioPortInfo {
    uint32_t id;
    char name[kClapNameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType;  // "mono", "stereo", others or null
    uint32_t inPlacePair;
};

// Bits of SClapAudioPortInfo::flags.
const uint32_t kClapAudioPortIsMain = 1u << 0;

struct SClapPluginAudioPorts {
    uint32_t(CLAP_CALL* count)(const SClapPlugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapAudioPortInfo* info);
};

// The note-ports extension of a plug-in.
const char kClapNotePortsExtension[] = "clap.note-ports";

struct SClapNotePortInfo {
    uint32_t id;
    uint32_t supportedDialects;
    uint32_t preferredDialect;
    char name[kClapNameSize];
};

// Bits of the dialects a note port speaks.
const uint32_t kClapNoteDialectClap = 1u << 0;
const uint32_t kClapNoteDialectMidi = 1u << 1;
const uint32_t kClapNoteDialectMidiMpe = 1u << 2;
const uint32_t kClapNoteDialectMidi2 = 1u << 3;

struct SClapPluginNotePorts {
    uint32_t(CLAP_CALL* count)(const SClapPlugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const SClapPlugin* plugin, uint32_t index, bool isInput, SClapNotePortInfo* info);
};

// The thread-check extension of the host.
const char kClapThreadCheckExtension[] = "clap.thread-check";

struct SClapHostThreadCheck {
    bool(CLAP_CALL* isMainThread)(const SClapHost* host);
    bool(CLAP_CALL* isAudioThread)(const SClapHost* host);
};

// Where modules compiled for each machine put the members.
static_assert(sizeof(bool) == 1, "C booleans are one byte");
static_assert(sizeof(SClapVersion) == 12, "version layout");
static_assert(offsetof(SClapAudioPortInfo, name) == 4, "audio port layout");
static_assert(offsetof(SClapAudioPortInfo, flags) == 260, "audio port layout");
static_assert(offsetof(SClapAudioPortInfo, channelCount) == 264, "audio port layout");
static_assert(offsetof(SClapNotePortInfo, supportedDialects) == 4, "note port layout");
static_assert(offsetof(SClapNotePortInfo, preferredDialect) == 8, "note port layout");
static_assert(offsetof(SClapNotePortInfo, name) == 12, "note port layout");
static_assert(sizeof(SClapNotePortInfo) == 268, "note port layout");
#if defined(__x86_64__) || defined(_M_X64)
static_assert(offsetof(SClapPluginEntry, init) == 16, "x64 entry layout");
static_assert(offsetof(SClapPluginEntry, deinit) == 24, "x64 entry layout");
static_assert(offsetof(SClapPluginEntry, getFactory) == 32, "x64 entry layout");
static_assert(offsetof(SClapPluginDescriptor, id) == 16, "x64 descriptor layout");
static_assert(offsetof(SClapPluginDescriptor, version) == 64, "x64 descriptor layout");
static_assert(offsetof(SClapPluginDescriptor, features) == 80, "x64 descriptor layout");
static_assert(sizeof(SClapPluginDescriptor) == 88, "x64 descriptor layout");
static_assert(offsetof(SClapPluginFactory, createPlugin) == 16, "x64 factory layout");
static_assert(offsetof(SClapHost, hostData) == 16, "x64 host layout");
static_assert(offsetof(SClapHost, version) == 48, "x64 host layout");
static_assert(offsetof(SClapHost, getExtension) == 56, "x64 host layout");
static_assert(offsetof(SClapHost, requestCallback) == 80, "x64 host layout");
static_assert(sizeof(SClapHost) == 88, "x64 host layout");
static_assert(offsetof(SClapPlugin, init) == 16, "x64 plug-in layout");
static_assert(offsetof(SClapPlugin, destroy) == 24, "x64 plug-in layout");
static_assert(offsetof(SClapPlugin, getExtension) == 80, "x64 plug-in layout");
static_assert(sizeof(SClapPlugin) == 96, "x64 plug-in layout");
static_assert(offsetof(SClapAudioPortInfo, portType) == 272, "x64 audio port layout");
static_assert(offsetof(SClapAudioPortInfo, inPlacePair) == 280, "x64 audio port layout");
static_assert(sizeof(SClapAudioPortInfo) == 288, "x64 audio port layout");
static_assert(offsetof(SClapPluginAudioPorts, get) == 8, "x64 extension layout");
static_assert(offsetof(SClapHostThreadCheck, isAudioThread) == 8, "x64 extension layout");
#elif defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(SClapPluginEntry, init) == 12, "x86 entry layout");
static_assert(offsetof(SClapPluginEntry, deinit) == 16, "x86 entry layout");
static_assert(offsetof(SClapPluginEntry, getFactory) == 20, "x86 entry layout");
static_assert(offsetof(SClapPluginDescriptor, id) == 12, "x86 descriptor layout");
static_assert(offsetof(SClapPluginDescriptor, version) == 36, "x86 descriptor layout");
static_assert(offsetof(SClapPluginDescriptor, features) == 44, "x86 descriptor layout");
static_assert(sizeof(SClapPluginDescriptor) == 48, "x86 descriptor layout");
static_assert(offsetof(SClapPluginFactory, createPlugin) == 8, "x86 factory layout");
static_assert(offsetof(SClapHost, hostData) == 12, "x86 host layout");
static_assert(offsetof(SClapHost, version) == 28, "x86 host layout");
static_assert(offsetof(SClapHost, getExtension) == 32, "x86 host layout");
static_assert(offsetof(SClapHost, requestCallback) == 44, "x86 host layout");
static_assert(sizeof(SClapHost) == 48, "x86 host layout");
static_assert(offsetof(SClapPlugin, init) == 8, "x86 plug-in layout");
static_assert(offsetof(SClapPlugin, destroy) == 12, "x86 plug-in layout");
static_assert(offsetof(SClapPlugin, getExtension) == 40, "x86 plug-in layout");
static_assert(sizeof(SClapPlugin) == 48, "x86 plug-in layout");
static_assert(offsetof(SClapAudioPortInfo, portType) == 268, "x86 audio port layout");
static_assert(offsetof(SClapAudioPortInfo, inPlacePair) == 272, "x86 audio port layout");
static_assert(sizeof(SClapAudioPortInfo) == 276, "x86 audio port layout");
static_assert(offsetof(SClapPluginAudioPorts, get) == 4, "x86 extension layout");
static_assert(offsetof(SClapHostThreadCheck, isAudioThread) == 4, "x86 extension layout");
#else
#error "The CLAP layouts are known for x86 and x64 only"
#endif
