#pragma once

// What one fixture build is. Every setting comes from the fixture's compile
// definitions (add_fixture_plugin in CMakeLists.txt), else it has the value of
// the ordinary effect.

#include <cstdint>

#include "scan/vst2.h"
#include "tests/plugins/effect_storage.h"

#ifndef FIXTURE_NAME
#error "every fixture has a name of its own"
#endif
#ifndef FIXTURE_ID
#error "every fixture has a unique id of its own, as four characters"
#endif
#ifndef FIXTURE_VENDOR
#define FIXTURE_VENDOR "Fixture Vendor"
#endif
#ifndef FIXTURE_PRODUCT
#define FIXTURE_PRODUCT "Fixture Product"
#endif
#ifndef FIXTURE_MAGIC
#define FIXTURE_MAGIC kEffectMagic
#endif
#ifndef FIXTURE_CATEGORY
#define FIXTURE_CATEGORY kPlugCategEffect
#endif
#ifndef FIXTURE_INPUTS
#define FIXTURE_INPUTS 2
#endif
#ifndef FIXTURE_OUTPUTS
#define FIXTURE_OUTPUTS 2
#endif
#ifndef FIXTURE_FLAGS
#define FIXTURE_FLAGS 0
#endif
#ifndef FIXTURE_VENDOR_VERSION
#define FIXTURE_VENDOR_VERSION 1234
#endif
#ifndef FIXTURE_CAN_RECEIVE_MIDI_EVENT
#define FIXTURE_CAN_RECEIVE_MIDI_EVENT -1
#endif
#ifndef FIXTURE_CAN_RECEIVE_EVENTS
#define FIXTURE_CAN_RECEIVE_EVENTS -1
#endif
#ifndef FIXTURE_CAN_SEND_MIDI_EVENT
#define FIXTURE_CAN_SEND_MIDI_EVENT -1
#endif
#ifndef FIXTURE_CAN_SEND_EVENTS
#define FIXTURE_CAN_SEND_EVENTS -1
#endif
#ifndef FIXTURE_AT_ENTRY
#define FIXTURE_AT_ENTRY Nothing
#endif
#ifndef FIXTURE_FAULT
#define FIXTURE_FAULT None
#endif
#ifndef FIXTURE_FAULT_ON_THREAD
#define FIXTURE_FAULT_ON_THREAD 0
#endif
#ifndef FIXTURE_STORAGE
#define FIXTURE_STORAGE Heap
#endif
#ifndef FIXTURE_UNTERMINATED_TEXTS
#define FIXTURE_UNTERMINATED_TEXTS 0
#endif
#ifndef FIXTURE_PRINTS
#define FIXTURE_PRINTS 0
#endif
#ifndef FIXTURE_LOWERS_ABILITY
#define FIXTURE_LOWERS_ABILITY 0
#endif

// What the entry point does besides creating the object.
enum class EEntryAction {
    Nothing,
    ReturnNull,           // creates nothing
    WantMidi,             // calls audioMasterWantMidi
    NameFromEntry,        // names itself "Entered <entry point>"
    NameFromHostVersion,  // asks audioMasterVersion without an object: "Host <answer>"
    VendorFromHost,       // vendor "<host vendor> / <host product>"
    Hang,                 // never returns
    BusyTwentyMilliseconds,  // spends 20 ms of processor time, as plug-ins building their tables do
    TalksSlowly,             // asks the host's version once a second, five times: slow, but never silent long
};

// Where the fixture commits an access violation, raises an exception or
// overflows its stack.
enum class EFault {
    None,
    InEntry,
    CallNullInEntry,  // a call through a null function pointer
    InEffectName,
    InClose,
    RaiseInClose,
    OverflowInEntry,
    OverflowInEffectName,
    OverflowInClose,
};

constexpr int32_t FourCharCode(const char (&code)[5]) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

constexpr int32_t kFixtureId = FourCharCode(FIXTURE_ID);
constexpr int32_t kFixtureMagic = FIXTURE_MAGIC;
constexpr int32_t kFixtureCategory = FIXTURE_CATEGORY;
constexpr int32_t kFixtureInputs = FIXTURE_INPUTS;
constexpr int32_t kFixtureOutputs = FIXTURE_OUTPUTS;
constexpr int32_t kFixtureFlags = FIXTURE_FLAGS;
constexpr int32_t kFixtureVendorVersion = FIXTURE_VENDOR_VERSION;
constexpr EEntryAction kAtEntry = EEntryAction::FIXTURE_AT_ENTRY;
constexpr EFault kFault = EFault::FIXTURE_FAULT;
constexpr bool kFaultOnThread = FIXTURE_FAULT_ON_THREAD != 0;  // on a thread of the plug-in's own
constexpr EObjectStorage kStorage = EObjectStorage::FIXTURE_STORAGE;
constexpr bool kUnterminatedTexts = FIXTURE_UNTERMINATED_TEXTS != 0;
constexpr bool kPrints = FIXTURE_PRINTS != 0;
constexpr bool kLowersAbility = FIXTURE_LOWERS_ABILITY != 0;
