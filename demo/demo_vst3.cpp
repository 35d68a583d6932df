// The VST3 demo module: an instrument (a MIDI input, a stereo output), an
// effect (stereo in and out, a mono side-chain input) and the controller
// class they share, behind a factory of the third version. It makes no sound:
// a host's scan only asks what it is.

#include <windows.h>

#include <cstring>

#include "scan/vst3.h"

namespace {

using namespace Vst3;

struct SDemoBus {
    MediaType type;
    BusDirection direction;
    int32_t channels;
    BusType busType;
    const char16_t* name;
};

struct SDemoClass {
    SUid cid;
    const char* category;
    const char16_t* name;
    uint32_t classFlags;
    const char* subCategories;
    const SDemoBus* buses;
    int32_t busCount;
};

const SDemoBus kSynthBuses[] = {
    {kEvent, kInput, 16, kMain, u"MIDI In"},
    {kAudio, kOutput, 2, kMain, u"Output"},
};

const SDemoBus kEchoBuses[] = {
    {kAudio, kInput, 2, kMain, u"Input"},
    {kAudio, kInput, 1, kAux, u"Side Chain"},
    {kAudio, kOutput, 2, kMain, u"Output"},
};

// DemoVst3.moduleinfo.json names the same ids, as their 16 bytes in memory order.
const SDemoClass kClasses[] = {
    {ComCompatibleUid(0x1F3A5E0D, 0x41E7C491, 0x0D3E5702, 0xA9B68C41), kVstAudioEffectClass, u"Demo Vst3 Synth",
     kDistributable, "Instrument|Synth", kSynthBuses, 2},
    {ComCompatibleUid(0x1F3A5E0D, 0x41E7C491, 0xEC40A1DE, 0x3B5F6C72), kVstAudioEffectClass, u"Demo Vst3 Echo",
     kDistributable, "Fx|Delay", kEchoBuses, 3},
    {ComCompatibleUid(0x1F3A5E0D, 0x41E7C491, 0x0C071201, 0xFEEDC0DE), kVstComponentControllerClass,
     u"Demo Vst3 Controller", 0, "", nullptr, 0},
};
const int32_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

const char kFactoryVendor[] = "Devoradir Demos";
const char16_t kVendor[] = u"Devoradir Demos";
const char16_t kVersion[] = u"1.0.0";
const char16_t kSdkVersion[] = u"VST 3.7.9";

bool SameUid(const char* left, const SUid& right) {
    return std::memcmp(left, right.bytes, sizeof(TUID)) == 0;
}

template <typename TUnit, size_t TSize>
void Copy(TUnit (&field)[TSize], const TUnit* text) {
    size_t i = 0;
    for (; text[i] && i + 1 < TSize; ++i) {
        field[i] = text[i];
    }
    field[i] = 0;
}

// A text into a field of either width; the demo's texts are plain ASCII,
// so each unit is a byte of UTF-8 too.
template <typename TUnit, size_t TSize>
void CopyText(TUnit (&field)[TSize], const char16_t* text) {
    size_t i = 0;
    for (; text[i] && i + 1 < TSize; ++i) {
        field[i] = static_cast<TUnit>(text[i]);
    }
    field[i] = 0;
}

// A component lives from createInstance to its last release.
class CDemoComponent final : public IComponent {
public:
    explicit CDemoComponent(const SDemoClass& description) : m_class(description) {}

    tresult VST3_CALL queryInterface(const TUID iid, void** object) override {
        if (SameUid(iid, kFUnknownIid) || SameUid(iid, kIPluginBaseIid) || SameUid(iid, kIComponentIid)) {
            addRef();
            *object = static_cast<IComponent*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return static_cast<uint32_t>(InterlockedIncrement(&m_references)); }
    uint32_t VST3_CALL release() override {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) {
            delete this;
        }
        return static_cast<uint32_t>(left);
    }

    tresult VST3_CALL initialize(FUnknown*) override { return kResultOk; }
    tresult VST3_CALL terminate() override { return kResultOk; }
    tresult VST3_CALL getControllerClassId(TUID classId) override {
        std::memcpy(classId, kClasses[2].cid.bytes, sizeof(TUID));
        return kResultOk;
    }
    tresult VST3_CALL setIoMode(IoMode) override { return kResultOk; }

    int32_t VST3_CALL getBusCount(MediaType type, BusDirection direction) override {
        int32_t count = 0;
        for (int32_t i = 0; i < m_class.busCount; ++i) {
            count += m_class.buses[i].type == type && m_class.buses[i].direction == direction ? 1 : 0;
        }
        return count;
    }

    tresult VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& info) override {
        int32_t seen = 0;
        for (int32_t i = 0; i < m_class.busCount; ++i) {
            const SDemoBus& bus = m_class.buses[i];
            if (bus.type != type || bus.direction != direction || seen++ != index) {
                continue;
            }
            std::memset(&info, 0, sizeof(info));
            info.mediaType = bus.type;
            info.direction = bus.direction;
            info.channelCount = bus.channels;
            Copy(info.name, bus.name);
            info.busType = bus.busType;
            info.flags = bus.busType == kMain ? BusInfo::kDefaultActive : 0u;
            return kResultOk;
        }
        return kInvalidArgument;
    }

    tresult VST3_CALL getRoutingInfo(void*, void*) override { return kNotImplemented; }
    tresult VST3_CALL activateBus(MediaType, BusDirection, int32_t, TBool) override { return kResultOk; }
    tresult VST3_CALL setActive(TBool) override { return kResultOk; }
    tresult VST3_CALL setState(FUnknown*) override { return kResultOk; }
    tresult VST3_CALL getState(FUnknown*) override { return kResultOk; }

private:
    const SDemoClass& m_class;
    volatile LONG m_references = 1;
};

// The second and the Unicode class info: the same texts, 8-bit or 16-bit.
template <typename TInfo>
tresult Describe(int32_t index, TInfo& info) {
    if (index < 0 || index >= kClassCount) {
        return kInvalidArgument;
    }
    const SDemoClass& description = kClasses[index];
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.cid, description.cid.bytes, sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    Copy(info.category, description.category);
    CopyText(info.name, description.name);
    info.classFlags = description.classFlags;
    Copy(info.subCategories, description.subCategories);
    CopyText(info.vendor, kVendor);
    CopyText(info.version, kVersion);
    CopyText(info.sdkVersion, kSdkVersion);
    return kResultOk;
}

// One factory for the module's life: its references only count.
class CDemoFactory final : public IPluginFactory3 {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** object) override {
        if (SameUid(iid, kFUnknownIid) || SameUid(iid, kIPluginFactoryIid) || SameUid(iid, kIPluginFactory2Iid) ||
            SameUid(iid, kIPluginFactory3Iid)) {
            addRef();
            *object = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return static_cast<uint32_t>(InterlockedIncrement(&m_references)); }
    uint32_t VST3_CALL release() override { return static_cast<uint32_t>(InterlockedDecrement(&m_references)); }

    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        std::memset(info, 0, sizeof(*info));
        Copy(info->vendor, kFactoryVendor);
        Copy(info->url, "https://devoradir.example/demos");
        Copy(info->email, "mailto:demos@devoradir.example");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32_t VST3_CALL countClasses() override { return kClassCount; }

    tresult VST3_CALL getClassInfo(int32_t index, PClassInfo* info) override {
        if (index < 0 || index >= kClassCount) {
            return kInvalidArgument;
        }
        const SDemoClass& description = kClasses[index];
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, description.cid.bytes, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        Copy(info->category, description.category);
        CopyText(info->name, description.name);
        return kResultOk;
    }

    tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) override {
        *object = nullptr;
        for (const SDemoClass& description : kClasses) {
            if (!SameUid(cid, description.cid)) {
                continue;
            }
            if (!description.buses || !SameUid(iid, kIComponentIid)) {
                return kNoInterface;
            }
            *object = static_cast<IComponent*>(new CDemoComponent(description));
            return kResultOk;
        }
        return kInvalidArgument;
    }

    tresult VST3_CALL getClassInfo2(int32_t index, PClassInfo2* info) override { return Describe(index, *info); }
    tresult VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) override {
        return Describe(index, *info);
    }
    tresult VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }

private:
    volatile LONG m_references = 0;
};

CDemoFactory g_factory;

}  // namespace

extern "C" uint8_t VST3_CALL InitDll() {
    return 1;
}

extern "C" uint8_t VST3_CALL ExitDll() {
    return 1;
}

extern "C" IPluginFactory* VST3_CALL GetPluginFactory() {
    g_factory.addRef();
    return &g_factory;
}
