#include "scan/vst3/vst3_component_probe.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "crash/crash_filter.h"
#include "scan/swallowed_fault.h"
#include "scan/vst3/vst3_host_application.h"
#include "scan/vst3/vst3_report.h"
#include "server/channel.h"
#include "simple/format.h"

namespace {

const wchar_t* MediaTypeName(Vst3::MediaType type) {
    return type == Vst3::kAudio ? L"audio" : L"event";
}

const wchar_t* DirectionName(Vst3::BusDirection direction) {
    return direction == Vst3::kInput ? L"input" : L"output";
}

int32_t SaturatingAdd(int32_t sum, int32_t channels) {
    return sum > INT32_MAX - channels ? INT32_MAX : sum + channels;
}

// The report's sums over the buses of one media type and direction.
class CBusTally {
public:
    CBusTally(Vst3::MediaType type, Vst3::BusDirection direction, SVst3Buses& buses)
        : m_type(type), m_input(direction == Vst3::kInput), m_buses(buses) {}

    void Add(const Vst3::BusInfo& bus) {
        if (m_type == Vst3::kEvent) {
            ++(m_input ? m_buses.midiInputs : m_buses.midiOutputs);
            return;
        }
        if (bus.flags & Vst3::BusInfo::kIsControlVoltage) {
            ++(m_input ? m_buses.cvInputs : m_buses.cvOutputs);
            return;
        }
        const int32_t channels = bus.channelCount > 0 ? bus.channelCount : 0;
        int32_t& sum = m_input ? m_buses.inputs : m_buses.outputs;
        sum = SaturatingAdd(sum, channels);
        if (bus.busType == Vst3::kMain && !m_mainFound) {
            m_mainFound = true;
            (m_input ? m_buses.mainInputs : m_buses.mainOutputs) = channels;
        }
    }

private:
    Vst3::MediaType m_type;
    bool m_input;
    SVst3Buses& m_buses;
    bool m_mainFound = false;
};

int32_t AskBusCount(Vst3::IComponent* component, Vst3::MediaType type, Vst3::BusDirection direction) {
    LogInfo(L"Calling IComponent::getBusCount(%s, %s)...\n", MediaTypeName(type), DirectionName(direction));
    const int32_t count = component->getBusCount(type, direction);
    if (count > kMaxVst3Buses) {
        LogWarn(L"IComponent::getBusCount(%s, %s) answered %i, reading the first %i\n", MediaTypeName(type),
                DirectionName(direction), count, kMaxVst3Buses);
        return kMaxVst3Buses;
    }
    return count > 0 ? count : 0;
}

void ReadBuses(Vst3::IComponent* component, Vst3::MediaType type, Vst3::BusDirection direction,
               CVst3ClassInfo& info) {
    const int32_t count = AskBusCount(component, type, direction);
    CBusTally tally(type, direction, info.buses);
    for (int32_t index = 0; index < count; ++index) {
        Vst3::BusInfo bus;
        std::memset(&bus, 0, sizeof(bus));
        LogInfo(L"Calling IComponent::getBusInfo(%s, %s, %i)...\n", MediaTypeName(type), DirectionName(direction),
                index);
        const Vst3::tresult result = component->getBusInfo(type, direction, index, bus);
        if (result != Vst3::kResultOk) {
            if (info.error.IsEmpty()) {
                info.error = Simple::Format(L"IComponent::getBusInfo(%s, %s, %i) failed with result %.8X",
                                            MediaTypeName(type), DirectionName(direction), index,
                                            static_cast<unsigned>(result));
            }
            continue;
        }
        tally.Add(bus);
    }
}

// Audio and event buses, inputs before outputs.
void ReadAllBuses(Vst3::IComponent* component, CVst3ClassInfo& info) {
    const Vst3::MediaType types[] = {Vst3::kAudio, Vst3::kEvent};
    const Vst3::BusDirection directions[] = {Vst3::kInput, Vst3::kOutput};
    for (Vst3::MediaType type : types) {
        for (Vst3::BusDirection direction : directions) {
            ReadBuses(component, type, direction, info);
        }
    }
}

void Terminate(void* component) {
    static_cast<Vst3::IComponent*>(component)->terminate();
}

void Release(void* component) {
    static_cast<Vst3::IComponent*>(component)->release();
}

// Creates the class as IComponent; null, with the class's error set, when the
// factory gives none. An object that comes with a failed result is not the
// caller's to use or to release.
Vst3::IComponent* CreateComponent(Vst3::IPluginFactory* factory, CVst3ClassInfo& info) {
    LogInfo(L"Calling IPluginFactory::createInstance(%s, IComponent)...\n", UidToText(info.cid).GetString());
    void* object = nullptr;
    const Vst3::tresult result = factory->createInstance(info.cid, Vst3::kIComponentIid.bytes, &object);
    SetUnhandledExceptionFilter(CrashFilter);
    if (result != Vst3::kResultOk) {
        info.error = Simple::Format(L"IPluginFactory::createInstance failed with result %.8X",
                                    static_cast<unsigned>(result));
        return nullptr;
    }
    if (!object) {
        info.error = L"IPluginFactory::createInstance gave no object";
    }
    return static_cast<Vst3::IComponent*>(object);
}

}  // namespace

void ProbeComponent(Vst3::IPluginFactory* factory, CVst3ClassInfo& info) {
    Vst3::IComponent* component = CreateComponent(factory, info);
    if (!component) {
        return;
    }
    LogInfo(L"Calling IComponent::initialize()...\n");
    const Vst3::tresult initialized = component->initialize(Vst3HostContext());
    SetUnhandledExceptionFilter(CrashFilter);
    if (initialized == Vst3::kResultOk) {
        ReadAllBuses(component, info);
        LogInfo(L"Calling IComponent::terminate()...\n");
        CallSwallowingFault(L"IComponent::terminate", Terminate, component);
    } else {
        // Released without terminate, as the interface asks of a failed initialize.
        info.error = Simple::Format(L"IComponent::initialize failed with result %.8X",
                                    static_cast<unsigned>(initialized));
    }
    LogInfo(L"Calling IComponent::release()...\n");
    CallSwallowingFault(L"IComponent::release", Release, component);
}
