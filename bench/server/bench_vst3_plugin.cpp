// The benchmark's VST3 module: two classes, an effect with a stereo input and
// a stereo output and its controller, as cheap as a module can answer them,
// so that a scan's time is the host's own.

#include <cstring>

#include "scan/vst3.h"

namespace {

using namespace Vst3;

const SUid kEffectId = ComCompatibleUid(0x42656E63, 0x68566533, 0x45666665, 0x63740001);
const SUid kControllerId = ComCompatibleUid(0x42656E63, 0x68566533, 0x436F6E74, 0x726C0002);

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

class CBenchComponent final : public IComponent {
public:
    tresult VST3_CALL queryInterface(const TUID, void** object) override {
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return 1; }
    uint32_t VST3_CALL release() override { return 0; }
    tresult VST3_CALL initialize(FUnknown*) override { return kResultOk; }
    tresult VST3_CALL terminate() override { return kResultOk; }
    tresult VST3_CALL getControllerClassId(TUID classId) override {
        std::memcpy(classId, kControllerId.bytes, sizeof(TUID));
        return kResultOk;
    }
    tresult VST3_CALL setIoMode(IoMode) override { return kResultOk; }
    int32_t VST3_CALL getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& info) override {
        if (type != kAudio || index != 0) {
            return kInvalidArgument;
        }
        info.mediaType = type;
        info.direction = direction;
        info.channelCount = 2;
        Copy(info.name, direction == kInput ? u"Input" : u"Output");
        info.busType = kMain;
        info.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult VST3_CALL getRoutingInfo(void*, void*) override { return kNotImplemented; }
    tresult VST3_CALL activateBus(MediaType, BusDirection, int32_t, TBool) override { return kResultOk; }
    tresult VST3_CALL setActive(TBool) override { return kResultOk; }
    tresult VST3_CALL setState(FUnknown*) override { return kResultOk; }
    tresult VST3_CALL getState(FUnknown*) override { return kResultOk; }
};

CBenchComponent g_component;

void Describe(int32_t index, PClassInfoW& info) {
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.cid, (index == 0 ? kEffectId : kControllerId).bytes, sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    Copy(info.category, index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass);
    Copy(info.name, index == 0 ? u"Bench Vst3 Effect" : u"Bench Vst3 Controller");
    info.classFlags = index == 0 ? kDistributable : 0;
    Copy(info.subCategories, index == 0 ? "Fx" : "");
    Copy(info.vendor, u"Bench Maker");
    Copy(info.version, u"1.0.0");
    Copy(info.sdkVersion, u"VST 3.7.9");
}

class CBenchFactory final : public IPluginFactory3 {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** object) override {
        if (SameUid(iid, kIPluginFactory3Iid) || SameUid(iid, kIPluginFactory2Iid) ||
            SameUid(iid, kIPluginFactoryIid) || SameUid(iid, kFUnknownIid)) {
            *object = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return 1; }
    uint32_t VST3_CALL release() override { return 1; }
    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        std::memset(info, 0, sizeof(*info));
        Copy(info->vendor, "Bench Maker");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32_t VST3_CALL countClasses() override { return 2; }
    tresult VST3_CALL getClassInfo(int32_t, PClassInfo*) override { return kNotImplemented; }
    tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** object) override {
        if (SameUid(cid, kEffectId) && SameUid(iid, kIComponentIid)) {
            *object = static_cast<IComponent*>(&g_component);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    tresult VST3_CALL getClassInfo2(int32_t, PClassInfo2*) override { return kNotImplemented; }
    tresult VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) override {
        if (index < 0 || index > 1) {
            return kInvalidArgument;
        }
        Describe(index, *info);
        return kResultOk;
    }
    tresult VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }
};

CBenchFactory g_factory;

}  // namespace

extern "C" uint8_t VST3_CALL InitDll() {
    return 1;
}

extern "C" uint8_t VST3_CALL ExitDll() {
    return 1;
}

extern "C" IPluginFactory* VST3_CALL GetPluginFactory() {
    return &g_factory;
}
