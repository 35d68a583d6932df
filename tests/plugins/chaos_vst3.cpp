// The VST3 chaos module: one module whose whole behaviour, from its answers
// and the calls it makes on the host context to its crash, is drawn from the
// seed in its own file name, chaos-<seed>.vst3
// (tests/robustness/chaos_vst3_plan.h).

#include <windows.h>

#include <cstring>

#include "scan/vst3.h"
#include "tests/plugins/chaos_support.h"
#include "tests/robustness/chaos_vst3_plan.h"

namespace {

using namespace Vst3;

SChaosVst3Plan g_plan;
int g_calls[static_cast<int>(EChaosVst3Point::Count)] = {};

// Counts the call and commits the plan's crash when it is this one.
void Arrive(EChaosVst3Point point) {
    const int call = g_calls[static_cast<int>(point)]++;
    if (g_plan.crash.kind != EChaosCrash::None && g_plan.crashPoint == point && g_plan.crashCall == call) {
        CommitChaosCrash(g_plan.crash);
    }
}

bool SameUid(const char* left, const SUid& right) {
    return std::memcmp(left, right.bytes, sizeof(TUID)) == 0;
}

void CallHost(FUnknown* context) {
    for (const auto& call : g_plan.hostCalls) {
        void* object = nullptr;
        switch (call.first) {
            case EChaosHostCall::QueryHost:
            case EChaosHostCall::GetName:
            case EChaosHostCall::CreateInstance:
                if (context->queryInterface(kIHostApplicationIid.bytes, &object) != kResultOk || !object) {
                    break;
                }
                if (call.first == EChaosHostCall::GetName) {
                    String128 name;
                    static_cast<IHostApplication*>(object)->getName(name);
                } else if (call.first == EChaosHostCall::CreateInstance) {
                    TUID cid;
                    TUID iid;
                    std::memcpy(cid, call.second.bytes, sizeof(cid));
                    std::memcpy(iid, kIComponentIid.bytes, sizeof(iid));
                    void* created = nullptr;
                    static_cast<IHostApplication*>(object)->createInstance(cid, iid, &created);
                }
                static_cast<IHostApplication*>(object)->release();
                break;
            case EChaosHostCall::QueryOther: context->queryInterface(call.second.bytes, &object); break;
            case EChaosHostCall::QueryNull: context->queryInterface(nullptr, &object); break;
            case EChaosHostCall::AddRef: context->addRef(); break;
            case EChaosHostCall::Release: context->release(); break;
        }
    }
}

const SChaosVst3Class* PlannedClass(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_plan.classes.size()) {
        return nullptr;
    }
    return &g_plan.classes[static_cast<size_t>(index)];
}

class CChaosComponent final : public IComponent {
public:
    explicit CChaosComponent(const SChaosVst3Class& planned) : m_planned(planned) {}

    tresult VST3_CALL queryInterface(const TUID, void** object) override {
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return ++m_references; }
    uint32_t VST3_CALL release() override {
        Arrive(EChaosVst3Point::ComponentRelease);
        const uint32_t left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    tresult VST3_CALL initialize(FUnknown* context) override {
        Arrive(EChaosVst3Point::Initialize);
        if (context) {
            CallHost(context);
        }
        return m_planned.initializeResult;
    }
    tresult VST3_CALL terminate() override {
        Arrive(EChaosVst3Point::Terminate);
        return kResultOk;
    }
    tresult VST3_CALL getControllerClassId(TUID) override { return kNotImplemented; }
    tresult VST3_CALL setIoMode(IoMode) override { return kNotImplemented; }

    int32_t VST3_CALL getBusCount(MediaType type, BusDirection direction) override {
        Arrive(EChaosVst3Point::BusCount);
        if (type < 0 || type > 1 || direction < 0 || direction > 1) {
            return 0;
        }
        return m_planned.busCounts[type][direction];
    }

    tresult VST3_CALL getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& info) override {
        Arrive(EChaosVst3Point::BusInfo);
        if (type < 0 || type > 1 || direction < 0 || direction > 1 || index < 0 ||
            static_cast<size_t>(index) >= m_planned.buses[type][direction].size()) {
            return kInvalidArgument;
        }
        const SChaosVst3Bus& bus = m_planned.buses[type][direction][static_cast<size_t>(index)];
        info.mediaType = type;
        info.direction = direction;
        info.channelCount = bus.channels;
        for (char16_t& unit : info.name) {
            unit = u'b';
        }
        info.busType = bus.busType;
        info.flags = bus.flags;
        return bus.result;
    }

    tresult VST3_CALL getRoutingInfo(void*, void*) override { return kNotImplemented; }
    tresult VST3_CALL activateBus(MediaType, BusDirection, int32_t, TBool) override { return kNotImplemented; }
    tresult VST3_CALL setActive(TBool) override { return kNotImplemented; }
    tresult VST3_CALL setState(FUnknown*) override { return kNotImplemented; }
    tresult VST3_CALL getState(FUnknown*) override { return kNotImplemented; }

private:
    const SChaosVst3Class& m_planned;
    uint32_t m_references = 1;
};

class CChaosFactory final : public IPluginFactory3 {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** object) override {
        Arrive(EChaosVst3Point::QueryInterface);
        *object = nullptr;
        const bool has = SameUid(iid, kFUnknownIid) || SameUid(iid, kIPluginFactoryIid) ||
                         (SameUid(iid, kIPluginFactory2Iid) && g_plan.factoryVersion >= 2) ||
                         (SameUid(iid, kIPluginFactory3Iid) && g_plan.factoryVersion >= 3);
        if (!has) {
            return kNoInterface;
        }
        switch (g_plan.queryAnswer) {
            case EChaosQueryAnswer::Object:
                *object = static_cast<IPluginFactory3*>(this);
                return kResultOk;
            case EChaosQueryAnswer::FailsWithObject:
                *object = static_cast<IPluginFactory3*>(this);
                return kNoInterface;
            case EChaosQueryAnswer::SucceedsWithoutObject: return kResultOk;
        }
        return kNoInterface;
    }
    uint32_t VST3_CALL addRef() override { return 1; }
    uint32_t VST3_CALL release() override {
        Arrive(EChaosVst3Point::FactoryRelease);
        return 1;
    }

    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        Arrive(EChaosVst3Point::FactoryInfo);
        FillChaosFactoryInfo(g_plan, *info);
        return kResultOk;
    }

    int32_t VST3_CALL countClasses() override {
        Arrive(EChaosVst3Point::CountClasses);
        return g_plan.classCount;
    }

    tresult VST3_CALL getClassInfo(int32_t index, PClassInfo* info) override {
        Arrive(EChaosVst3Point::ClassInfo);
        const SChaosVst3Class* planned = PlannedClass(index);
        if (!planned || !planned->answersFirst) {
            return kInvalidArgument;
        }
        FillChaosClassInfo(*planned, *info);
        return kResultOk;
    }

    tresult VST3_CALL createInstance(FIDString cid, FIDString, void** object) override {
        Arrive(EChaosVst3Point::CreateInstance);
        *object = nullptr;
        for (const SChaosVst3Class& planned : g_plan.classes) {
            if (!SameUid(cid, planned.cid)) {
                continue;
            }
            if (planned.createResult == kResultOk && planned.createsObject) {
                *object = static_cast<IComponent*>(new CChaosComponent(planned));
            }
            return planned.createResult;
        }
        return kInvalidArgument;
    }

    tresult VST3_CALL getClassInfo2(int32_t index, PClassInfo2* info) override {
        Arrive(EChaosVst3Point::ClassInfo);
        const SChaosVst3Class* planned = PlannedClass(index);
        if (!planned || !planned->answersSecond) {
            return kInvalidArgument;
        }
        FillChaosClassInfo(*planned, *info);
        return kResultOk;
    }

    tresult VST3_CALL getClassInfoUnicode(int32_t index, PClassInfoW* info) override {
        Arrive(EChaosVst3Point::ClassInfo);
        const SChaosVst3Class* planned = PlannedClass(index);
        if (!planned || !planned->answersUnicode) {
            return kResultFalse;
        }
        FillChaosClassInfo(*planned, *info);
        return kResultOk;
    }

    tresult VST3_CALL setHostContext(FUnknown* context) override {
        Arrive(EChaosVst3Point::SetHostContext);
        if (context) {
            CallHost(context);
        }
        return kResultOk;
    }
};

CChaosFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_plan = DrawChaosVst3Plan(SeedFromFileName(instance));
    }
    return TRUE;
}

extern "C" uint8_t VST3_CALL InitDll() {
    Arrive(EChaosVst3Point::InitDll);
    return g_plan.initAgrees ? 1 : 0;
}

extern "C" uint8_t VST3_CALL ExitDll() {
    Arrive(EChaosVst3Point::ExitDll);
    return 1;
}

extern "C" IPluginFactory* VST3_CALL GetPluginFactory() {
    Arrive(EChaosVst3Point::GetPluginFactory);
    return g_plan.factoryGiven ? &g_factory : nullptr;
}
