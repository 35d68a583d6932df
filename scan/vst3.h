#pragma once

// The VST3 plug-in interface as the scan uses it: the module's exports, the
// factory, the component's base and bus questions, the host application the
// module is handed, and the records they fill. The interfaces are COM-shaped:
// an object starts with a pointer to its table of methods, every table begins
// with queryInterface, addRef and release, and a derived interface appends
// its methods to its base's in the order declared here. On Windows every
// method and export uses the stdcall convention (it matters on x86) and the
// 16-byte ids are laid out as COM lays out a GUID. The records hold no
// pointers: their layout is the same on both machine types.

#include <cstddef>
#include <cstdint>

#include "scan/calling_conventions.h"

#define VST3_CALL PLUGIN_STDCALL

namespace Vst3 {

typedef int32_t tresult;
typedef char TUID[16];
typedef const char* FIDString;  // a 16-byte id passed by its address
typedef char16_t String128[128];
typedef uint8_t TBool;
typedef int32_t MediaType;
typedef int32_t BusDirection;
typedef int32_t BusType;
typedef int32_t IoMode;

// Results: the COM values on Windows.
const tresult kResultOk = 0;
const tresult kResultTrue = kResultOk;
const tresult kResultFalse = 1;
const tresult kNoInterface = static_cast<tresult>(0x80004002u);
const tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
const tresult kNotImplemented = static_cast<tresult>(0x80004001u);
const tresult kInternalError = static_cast<tresult>(0x80004005u);
const tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
const tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);

// A 16-byte id as a value: the bytes a TUID holds.
struct SUid {
    char bytes[16];
};

// The id written as four 32-bit numbers, in the COM-compatible memory layout
// Windows modules use: the first number little-endian, the second as two
// little-endian halves (its high half first), the last two big-endian.
constexpr SUid ComCompatibleUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    return SUid{{static_cast<char>(l1), static_cast<char>(l1 >> 8), static_cast<char>(l1 >> 16),
                 static_cast<char>(l1 >> 24), static_cast<char>(l2 >> 16), static_cast<char>(l2 >> 24),
                 static_cast<char>(l2), static_cast<char>(l2 >> 8), static_cast<char>(l3 >> 24),
                 static_cast<char>(l3 >> 16), static_cast<char>(l3 >> 8), static_cast<char>(l3),
                 static_cast<char>(l4 >> 24), static_cast<char>(l4 >> 16), static_cast<char>(l4 >> 8),
                 static_cast<char>(l4)}};
}

// Interface ids.
constexpr SUid kFUnknownIid = ComCompatibleUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr SUid kIPluginBaseIid = ComCompatibleUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr SUid kIPluginFactoryIid = ComCompatibleUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr SUid kIPluginFactory2Iid = ComCompatibleUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr SUid kIPluginFactory3Iid = ComCompatibleUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr SUid kIComponentIid = ComCompatibleUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr SUid kIHostApplicationIid = ComCompatibleUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// What the factory tells about its maker.
struct PFactoryInfo {
    enum { kNameSize = 64, kURLSize = 256, kEmailSize = 128 };
    static constexpr int32_t kNoFlags = 0;
    static constexpr int32_t kClassesDiscardable = 1 << 0;
    static constexpr int32_t kLicenseCheck = 1 << 1;
    static constexpr int32_t kComponentNonDiscardable = 1 << 3;
    static constexpr int32_t kUnicode = 1 << 4;
    char vendor[kNameSize];  // UTF-8, not promised to end in a zero
    char url[kURLSize];
    char email[kEmailSize];
    int32_t flags;
};

// A class of the factory, first version.
struct PClassInfo {
    enum { kCategorySize = 32, kNameSize = 64 };
    static constexpr int32_t kManyInstances = 0x7FFFFFFF;
    TUID cid;
    int32_t cardinality;
    char category[kCategorySize];
    char name[kNameSize];
};

// Second version: the first one's members, then what the class adds.
struct PClassInfo2 {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };
    TUID cid;
    int32_t cardinality;
    char category[PClassInfo::kCategorySize];
    char name[PClassInfo::kNameSize];
    uint32_t classFlags;
    char subCategories[kSubCategoriesSize];  // "|"-separated, e.g. "Instrument|Synth"
    char vendor[kVendorSize];
    char version[kVersionSize];
    char sdkVersion[kVersionSize];
};

// The second version with the texts a user reads in UTF-16.
struct PClassInfoW {
    TUID cid;
    int32_t cardinality;
    char category[PClassInfo::kCategorySize];
    char16_t name[PClassInfo::kNameSize];
    uint32_t classFlags;
    char subCategories[PClassInfo2::kSubCategoriesSize];
    char16_t vendor[PClassInfo2::kVendorSize];
    char16_t version[PClassInfo2::kVersionSize];
    char16_t sdkVersion[PClassInfo2::kVersionSize];
};

// Media types, bus directions and bus types of IComponent's bus questions.
enum : MediaType { kAudio = 0, kEvent = 1 };
enum : BusDirection { kInput = 0, kOutput = 1 };
enum : BusType { kMain = 0, kAux = 1 };

struct BusInfo {
    static constexpr uint32_t kDefaultActive = 1 << 0;
    static constexpr uint32_t kIsControlVoltage = 1 << 1;  // an audio bus that carries control signals, not sound
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

// The category of the classes that are plug-ins, and of their editors.
const char kVstAudioEffectClass[] = "Audio Module Class";
const char kVstComponentControllerClass[] = "Component Controller Class";
// The sub-category that marks an instrument; "Instrument|Synth" and the like
// refine it.
const char kInstrumentSubCategory[] = "Instrument";

// Bits of PClassInfo2::classFlags for audio modules.
const uint32_t kDistributable = 1 << 0;
const uint32_t kSimpleModeSupported = 1 << 1;

class FUnknown {
public:
    virtual tresult VST3_CALL queryInterface(const TUID iid, void** object) = 0;
    virtual uint32_t VST3_CALL addRef() = 0;
    virtual uint32_t VST3_CALL release() = 0;
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t VST3_CALL countClasses() = 0;
    virtual tresult VST3_CALL getClassInfo(int32_t index, PClassInfo* info) = 0;
    virtual tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult VST3_CALL getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;
};

class IPluginBase : public FUnknown {
public:
    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult VST3_CALL terminate() = 0;
};

// The component's methods up to the bus questions; the later ones (routing,
// bus activation, activation, state) are declared for their places only.
class IComponent : public IPluginBase {
public:
    virtual tresult VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32_t VST3_CALL getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& bus) = 0;
    virtual tresult VST3_CALL getRoutingInfo(void* inputInfo, void* outputInfo) = 0;
    virtual tresult VST3_CALL activateBus(MediaType type, BusDirection direction, int32_t index, TBool state) = 0;
    virtual tresult VST3_CALL setActive(TBool state) = 0;
    virtual tresult VST3_CALL setState(FUnknown* state) = 0;
    virtual tresult VST3_CALL getState(FUnknown* state) = 0;
};

class IHostApplication : public FUnknown {
public:
    virtual tresult VST3_CALL getName(String128 name) = 0;
    virtual tresult VST3_CALL createInstance(TUID cid, TUID iid, void** object) = 0;
};

// The module's exports. InitDll is called right after loading and ExitDll
// right before freeing, when the module exports them; GetPluginFactory hands
// over one reference to the factory. InitDll and ExitDll answer a C++ bool:
// one byte, in which anything but 0 is true.
typedef uint8_t(VST3_CALL* InitDllProc)();
typedef uint8_t(VST3_CALL* ExitDllProc)();
typedef IPluginFactory*(VST3_CALL* GetPluginFactoryProc)();

// The records are plain and naturally aligned, the same on both machine types.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, url) == 64 &&
                  offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448,
              "factory info layout");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
                  offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52,
              "class info layout");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "class info 2 layout");
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "unicode class info layout");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
                  offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272,
              "bus info layout");
// An interface pointer points at one pointer: its table of methods.
static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IComponent) == sizeof(void*), "interface objects");
static_assert(kIComponentIid.bytes[0] == '\x31' && kIComponentIid.bytes[4] == '\xD5' &&
                  kIComponentIid.bytes[6] == '\x01' && kIComponentIid.bytes[8] == '\x92',
              "COM-compatible id layout");

}  // namespace Vst3
