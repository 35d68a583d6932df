#include "tests/robustness/chaos_vst3_expectation.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "scan/escape_json.h"
#include "scan/plugin_text.h"
#include "scan/vst3/vst3_class_texts.h"
#include "scan/vst3/vst3_report.h"

namespace {

const int32_t kMaxClasses = 10000;
const int32_t kMaxBuses = 64;

std::string Ascii(const Simple::CStringW& text) {
    std::string ascii;
    for (const wchar_t* unit = text.GetString(); unit && *unit; ++unit) {
        ascii += static_cast<char>(*unit);
    }
    return ascii;
}

// A text as the report writes it.
std::string ReportText(const Simple::CStringW& text) {
    return Ascii(EscapeJsonString(text));
}

std::string Hex8(Vst3::tresult result) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(result));
    return digits;
}

int32_t Bounded(int32_t count, int32_t bound) {
    return count < 0 ? 0 : count > bound ? bound : count;
}

// Walks the calls of a scan in their order, counting each point's calls as
// the module does.
class CScanWalk {
public:
    explicit CScanWalk(const SChaosVst3Plan& plan) : m_plan(plan) {}

    // False when the module crashes the server here; a fault in a clean-up
    // call on the calling thread is swallowed.
    bool Reach(EChaosVst3Point point) {
        const int call = m_calls[static_cast<int>(point)]++;
        if (m_plan.crash.kind == EChaosCrash::None || m_plan.crashPoint != point || m_plan.crashCall != call) {
            return true;
        }
        return IsCleanUpPoint(point) && !m_plan.crash.onOwnThread;
    }

private:
    const SChaosVst3Plan& m_plan;
    int m_calls[static_cast<int>(EChaosVst3Point::Count)] = {};
};

SVst3Class ClassRecord(const CVst3ClassInfo& info) {
    SVst3Class record;
    record.id = Ascii(UidToText(info.cid));
    record.category = ReportText(info.category);
    record.name = ReportText(info.name);
    record.vendor = ReportText(info.vendor);
    record.version = ReportText(info.version);
    record.sdkVersion = ReportText(info.sdkVersion);
    for (int i = 0; i < info.subCategoryCount; ++i) {
        record.subCategories.push_back(ReportText(info.subCategories[i]));
    }
    record.classFlags = info.classFlags;
    record.cardinality = info.cardinality;
    record.audioModule = info.audioModule;
    record.instrument = info.instrument;
    return record;
}

// The class's info as the richest version the server may ask answers it;
// false when none does.
bool ReadClass(CScanWalk& walk, const SChaosVst3Class* planned, bool third, bool second, CVst3ClassInfo& info,
               bool& crashed) {
    crashed = false;
    if (third) {
        if (!walk.Reach(EChaosVst3Point::ClassInfo)) {
            crashed = true;
            return false;
        }
        if (planned && planned->answersUnicode) {
            Vst3::PClassInfoW answer = {};
            FillChaosClassInfo(*planned, answer);
            FillClassInfo(answer, info);
            return true;
        }
    }
    if (third || second) {
        if (!walk.Reach(EChaosVst3Point::ClassInfo)) {
            crashed = true;
            return false;
        }
        if (planned && planned->answersSecond) {
            Vst3::PClassInfo2 answer = {};
            FillChaosClassInfo(*planned, answer);
            FillClassInfo(answer, info);
            return true;
        }
    }
    if (!walk.Reach(EChaosVst3Point::ClassInfo)) {
        crashed = true;
        return false;
    }
    if (planned && planned->answersFirst) {
        Vst3::PClassInfo answer = {};
        FillChaosClassInfo(*planned, answer);
        FillClassInfo(answer, info);
        return true;
    }
    return false;
}

void CountBus(const SChaosVst3Bus& bus, int type, int direction, bool& mainFound, SVst3Class& record) {
    const bool input = direction == 0;
    if (type == 1) {
        ++(input ? record.midiInputs : record.midiOutputs);
        return;
    }
    if (bus.flags & Vst3::BusInfo::kIsControlVoltage) {
        ++(input ? record.cvInputs : record.cvOutputs);
        return;
    }
    const int channels = bus.channels > 0 ? bus.channels : 0;
    int& sum = input ? record.inputs : record.outputs;
    sum = sum > INT_MAX - channels ? INT_MAX : sum + channels;
    if (bus.busType == Vst3::kMain && !mainFound) {
        mainFound = true;
        (input ? record.mainInputs : record.mainOutputs) = channels;
    }
}

bool WalkBuses(CScanWalk& walk, const SChaosVst3Class& planned, SVst3Class& record) {
    const char* typeNames[] = {"audio", "event"};
    const char* directionNames[] = {"input", "output"};
    for (int type = 0; type < 2; ++type) {
        for (int direction = 0; direction < 2; ++direction) {
            if (!walk.Reach(EChaosVst3Point::BusCount)) {
                return false;
            }
            const int32_t count = Bounded(planned.busCounts[type][direction], kMaxBuses);
            bool mainFound = false;
            for (int32_t index = 0; index < count; ++index) {
                if (!walk.Reach(EChaosVst3Point::BusInfo)) {
                    return false;
                }
                const SChaosVst3Bus& bus = planned.buses[type][direction][static_cast<size_t>(index)];
                if (bus.result == Vst3::kResultOk) {
                    CountBus(bus, type, direction, mainFound, record);
                } else if (record.error.empty()) {
                    record.error = std::string("IComponent::getBusInfo(") + typeNames[type] + ", " +
                                   directionNames[direction] + ", " + std::to_string(index) +
                                   ") failed with result " + Hex8(bus.result);
                }
            }
        }
    }
    return true;
}

bool WalkComponent(CScanWalk& walk, const SChaosVst3Class& planned, SVst3Class& record) {
    if (!walk.Reach(EChaosVst3Point::CreateInstance)) {
        return false;
    }
    if (planned.createResult != Vst3::kResultOk) {
        record.error = "IPluginFactory::createInstance failed with result " + Hex8(planned.createResult);
        return true;
    }
    if (!planned.createsObject) {
        record.error = "IPluginFactory::createInstance gave no object";
        return true;
    }
    if (!walk.Reach(EChaosVst3Point::Initialize)) {
        return false;
    }
    if (planned.initializeResult != Vst3::kResultOk) {
        record.error = "IComponent::initialize failed with result " + Hex8(planned.initializeResult);
    } else if (!WalkBuses(walk, planned, record) || !walk.Reach(EChaosVst3Point::Terminate)) {
        return false;
    }
    return walk.Reach(EChaosVst3Point::ComponentRelease);
}

// The planned class a record was read from: the one of its id.
const SChaosVst3Class* PlannedOf(const SChaosVst3Plan& plan, const char (&cid)[16]) {
    for (const SChaosVst3Class& planned : plan.classes) {
        if (std::memcmp(planned.cid.bytes, cid, sizeof(cid)) == 0) {
            return &planned;
        }
    }
    return nullptr;
}

bool WalkFactory(const SChaosVst3Plan& plan, CScanWalk& walk, SVst3Report& report) {
    if (!walk.Reach(EChaosVst3Point::FactoryInfo)) {
        return false;
    }
    Vst3::PFactoryInfo factoryInfo = {};
    FillChaosFactoryInfo(plan, factoryInfo);
    const Simple::CStringW vendor = Utf8ArrayToWide(factoryInfo.vendor, sizeof(factoryInfo.vendor));
    report.vendor = ReportText(vendor);
    report.url = ReportText(Utf8ArrayToWide(factoryInfo.url, sizeof(factoryInfo.url)));
    report.email = ReportText(Utf8ArrayToWide(factoryInfo.email, sizeof(factoryInfo.email)));
    report.flags = factoryInfo.flags;

    const bool answers = plan.queryAnswer == EChaosQueryAnswer::Object;
    if (!walk.Reach(EChaosVst3Point::QueryInterface)) {
        return false;
    }
    const bool third = answers && plan.factoryVersion >= 3;
    bool second = false;
    if (third) {
        if (!walk.Reach(EChaosVst3Point::SetHostContext)) {
            return false;
        }
    } else {
        if (!walk.Reach(EChaosVst3Point::QueryInterface)) {
            return false;
        }
        second = answers && plan.factoryVersion >= 2;
    }
    if (!walk.Reach(EChaosVst3Point::CountClasses)) {
        return false;
    }
    const int32_t count = Bounded(plan.classCount, kMaxClasses);
    std::vector<CVst3ClassInfo*> read;
    bool crashed = false;
    for (int32_t index = 0; index < count && !crashed; ++index) {
        const SChaosVst3Class* planned =
            static_cast<size_t>(index) < plan.classes.size() ? &plan.classes[static_cast<size_t>(index)] : nullptr;
        CVst3ClassInfo* info = new CVst3ClassInfo();
        if (ReadClass(walk, planned, third, second, *info, crashed)) {
            read.push_back(info);
        } else {
            delete info;
        }
    }
    for (CVst3ClassInfo* info : read) {
        SVst3Class record = ClassRecord(*info);
        if (record.vendor.empty()) {
            record.vendor = report.vendor;
        }
        report.classes.push_back(record);
    }
    bool ok = !crashed;
    for (size_t i = 0; i < read.size() && ok; ++i) {
        if (read[i]->audioModule) {
            ok = WalkComponent(walk, *PlannedOf(plan, read[i]->cid), report.classes[i]);
        }
    }
    for (CVst3ClassInfo* info : read) {
        delete info;
    }
    if (!ok) {
        return false;
    }
    const int laterVersions = (third ? 1 : 0) + (second ? 1 : 0);
    for (int release = 0; release < laterVersions + 1; ++release) {
        if (!walk.Reach(EChaosVst3Point::FactoryRelease)) {
            return false;
        }
    }
    if (report.classes.empty()) {
        report.error = "The factory has no class";
    }
    return true;
}

// Fills the report as far as the scan gets; false when the module crashes it.
bool Walk(const SChaosVst3Plan& plan, SVst3Report& report) {
    CScanWalk walk(plan);
    const bool initAndExit = plan.exports != EChaosVst3Exports::FactoryOnly;
    if (initAndExit) {
        if (!walk.Reach(EChaosVst3Point::InitDll)) {
            return false;
        }
        if (!plan.initAgrees) {
            report.error = "InitDll returned false: the module refuses to be used";
            return true;
        }
    }
    if (plan.exports == EChaosVst3Exports::NoFactory) {
        report.error = "No GetPluginFactory export, not a VST3 module";
    } else if (!walk.Reach(EChaosVst3Point::GetPluginFactory)) {
        return false;
    } else if (!plan.factoryGiven) {
        report.error = "GetPluginFactory gave no factory";
    } else if (!WalkFactory(plan, walk, report)) {
        return false;
    }
    return !initAndExit || walk.Reach(EChaosVst3Point::ExitDll);
}

}  // namespace

SChaosVst3Outcome ExpectChaosVst3Outcome(const SChaosVst3Plan& plan, const std::string& binary) {
    SChaosVst3Outcome outcome;
    outcome.report.binary = Escaped(binary);
    if (!Walk(plan, outcome.report)) {
        outcome.crashes = true;
        outcome.exceptionCode = ChaosExceptionCode(plan.crash);
    }
    return outcome;
}
