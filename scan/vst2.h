#pragma once

// The VST 2.x plug-in interface as the scan uses it: the plug-in object, its
// dispatcher, the host callback and the numbers involved. One declaration
// serves both machine types: pointers and the pointer-sized integers
// (intptr_t) are 4 bytes on x86 and 8 bytes on x64, which moves every field
// behind the first pointer, as plug-ins compiled for each machine expect.

#include <cstddef>
#include <cstdint>

#include "scan/calling_conventions.h"
#include "scan/host_identity.h"

#define VST_CALL PLUGIN_CDECL

struct AEffect;

typedef intptr_t(VST_CALL* AudioMasterCallbackProc)(AEffect* effect, int32_t opcode, int32_t index,
                                                     intptr_t value, void* data, float opt);
typedef intptr_t(VST_CALL* AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index,
                                                  intptr_t value, void* data, float opt);
typedef AEffect*(VST_CALL* VstPluginEntryProc)(AudioMasterCallbackProc host);

// The plug-in object, as far as the host reads it. The unread members stand
// for fields the scan never touches, declared with their types so that they
// take the room and alignment they have in a plug-in; a plug-in object may end
// right after `uniqueID`.
struct AEffect {
    int32_t magic;                     // kEffectMagic
    AEffectDispatcherProc dispatcher;  // every query
    void* unreadProcedures[3];         // process, setParameter, getParameter
    int32_t unreadCounts[2];           // programs, parameters
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t unreadReserved[2];
    int32_t unreadDelayAndQualities[3];
    float unreadIoRatio;
    void* unreadPointers[2];  // the plug-in's object, the host's user pointer
    int32_t uniqueID;
};

// Where plug-ins compiled for each machine put the fields the scan reads.
static_assert(offsetof(AEffect, magic) == 0, "plug-in object layout");
#if defined(__x86_64__) || defined(_M_X64)
static_assert(offsetof(AEffect, dispatcher) == 8, "x64 plug-in object layout");
static_assert(offsetof(AEffect, numInputs) == 48, "x64 plug-in object layout");
static_assert(offsetof(AEffect, numOutputs) == 52, "x64 plug-in object layout");
static_assert(offsetof(AEffect, flags) == 56, "x64 plug-in object layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "x64 plug-in object layout");
#elif defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(AEffect, dispatcher) == 4, "x86 plug-in object layout");
static_assert(offsetof(AEffect, numInputs) == 28, "x86 plug-in object layout");
static_assert(offsetof(AEffect, numOutputs) == 32, "x86 plug-in object layout");
static_assert(offsetof(AEffect, flags) == 36, "x86 plug-in object layout");
static_assert(offsetof(AEffect, uniqueID) == 72, "x86 plug-in object layout");
#else
#error "The plug-in object layout is known for x86 and x64 only"
#endif

// 'VstP' read as a big-endian number.
const int32_t kEffectMagic = 0x56737450;

// Bits of AEffect::flags.
const int32_t effFlagsIsSynth = 1 << 8;
const int32_t effFlagsCanDoubleReplacing = 1 << 12;

// Dispatcher opcodes.
enum : int32_t {
    effClose = 1,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effShellGetNextPlugin = 70,
};

// Plug-in categories.
enum : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategShell = 10,
};

// Host callback opcodes the server answers.
enum : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterWantMidi = 6,
    audioMasterNeedIdle = 14,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
};

// Answers of the host callback.
const intptr_t kHostVstVersion = 2400;
const intptr_t kHostSampleRate = 44100;
const intptr_t kHostBlockSize = 512;
const intptr_t kVstProcessLevelOffline = 4;
const intptr_t kHostVendorVersion = kHostVersion;
