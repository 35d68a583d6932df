#pragma once

// What a demo plug-in needs to be found by a host's scan: a description of
// itself, and an object that answers the host's questions from it.

#include <cstddef>
#include <cstdint>

#include "scan/vst2.h"

struct SDemoPlugin {
    const char* name;
    const char* vendor;
    const char* product;
    int32_t uniqueID;
    int32_t category;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    int32_t vendorVersion;  // 1100 reads as 1.1.0.0
    bool receivesMidi;
    // A shell names these plug-ins; the host then asks for each by its id.
    const SDemoPlugin* subPlugins;
    size_t subPluginCount;
};

// Plug-in ids are four characters read as a big-endian number.
constexpr int32_t FourCharCode(const char (&code)[5]) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

// The object for `plugin`, freed by effClose; null when out of memory.
AEffect* CreateDemoEffect(const SDemoPlugin& plugin);
