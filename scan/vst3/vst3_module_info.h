#pragma once

#include <cstdint>

#include "simple/policies.h"
#include "simple/string.h"
#include "simple/vector.h"

// What a VST3 request learned, named like the report's members.

// The buses of an audio module, summed as the report gives them.
struct SVst3Buses {
    int32_t inputs = 0;       // channels of the audio input buses not flagged control voltage
    int32_t outputs = 0;
    int32_t mainInputs = 0;   // channels of the first main audio input bus not flagged control voltage
    int32_t mainOutputs = 0;
    int32_t cvInputs = 0;     // audio input buses flagged control voltage
    int32_t cvOutputs = 0;
    int32_t midiInputs = 0;   // event input buses
    int32_t midiOutputs = 0;
};

// The most sub-categories 128 bytes of "|"-separated text can name.
const int kMaxVst3SubCategories = 64;

class CVst3ClassInfo {
public:
    CVst3ClassInfo() = default;
    CVst3ClassInfo(const CVst3ClassInfo&) = delete;
    CVst3ClassInfo& operator=(const CVst3ClassInfo&) = delete;

    char cid[16] = {};
    Simple::CStringW category;
    Simple::CStringW name;
    Simple::CStringW vendor;
    Simple::CStringW version;
    Simple::CStringW sdkVersion;
    Simple::CStringW subCategories[kMaxVst3SubCategories];
    int subCategoryCount = 0;
    uint32_t classFlags = 0;
    int32_t cardinality = 0;
    bool audioModule = false;  // of the category "Audio Module Class": created and asked
    bool instrument = false;   // one of its sub-categories is "Instrument"
    SVst3Buses buses;
    Simple::CStringW error;  // why an audio module could not be created, initialised or asked
};

typedef Simple::CVector<CVst3ClassInfo*, Simple::SOwnedPtr, CVst3ClassInfo*> CVst3ClassVector;

class CVst3ModuleInfo {
public:
    CVst3ModuleInfo() = default;
    CVst3ModuleInfo(const CVst3ModuleInfo&) = delete;
    CVst3ModuleInfo& operator=(const CVst3ModuleInfo&) = delete;

    Simple::CStringW binary;  // the module file loaded, or to be loaded
    Simple::CStringW factoryVendor;
    Simple::CStringW factoryUrl;
    Simple::CStringW factoryEmail;
    int32_t factoryFlags = 0;
    Simple::CStringW error;  // empty when the module answered
    CVst3ClassVector classes;
};
