#include "tests/robustness/chaos_clap_expectation.h"

#include <climits>
#include <cstdio>

#include "scan/escape_json.h"
#include "simple/text_conversion.h"

namespace {

const uint32_t kMaxPlugins = 10000;
const uint32_t kMaxPorts = 64;
const size_t kMaxFeatures = 256;
const size_t kTextRoom = 511;

// The bytes as the server reads them: at most 511, decoded as UTF-8 and
// escaped for the report.
std::string ReportText(const SChaosClapText& text) {
    if (text.null) {
        return std::string();
    }
    const Simple::CStringW wide = Simple::Utf8ToWide(text.bytes.substr(0, kTextRoom).c_str());
    const Simple::CStringW escaped = EscapeJsonString(wide);
    std::string ascii;
    for (const wchar_t* unit = escaped.GetString(); unit && *unit; ++unit) {
        ascii += static_cast<char>(*unit);
    }
    return ascii;
}

int Clamped(uint64_t value) {
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Walks the calls of a scan in their order; a mishap the module commits on
// the way ends the walk, unless it is a crash on the server's thread inside a
// clean-up call, which the server swallows.
class CClapWalk {
public:
    CClapWalk(const SChaosClapPlan& plan, SChaosClapOutcome& outcome) : m_plan(plan), m_outcome(outcome) {}

    bool Reach(EChaosClapPoint point) {
        const int call = m_calls[point]++;
        if (m_plan.mishap == EChaosMishap::None || m_plan.mishapPoint != point || m_plan.mishapCall != call) {
            return true;
        }
        const bool cleanUp = point == kClapAtDestroy || point == kClapAtDeinit;
        if (m_plan.mishap == EChaosMishap::Crash && cleanUp && !m_plan.manner.onOwnThread) {
            return true;
        }
        m_outcome.mishap = m_plan.mishap;
        m_outcome.exceptionCode = ChaosExceptionCode(m_plan.manner);
        return false;
    }

    // Channels summed over the direction's answered ports, and those of the
    // first one flagged main.
    bool AudioDirection(const SChaosClapPorts& ports, int direction, int& channels, int& mainChannels) {
        if (!Reach(kClapAtPortCount)) {
            return false;
        }
        const uint32_t count = ports.count[direction] < kMaxPorts ? ports.count[direction] : kMaxPorts;
        const std::vector<SChaosClapPort>& list = ports.ports[direction];
        uint64_t sum = 0;
        bool mainSeen = false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!Reach(kClapAtPortGet)) {
                return false;
            }
            if (list.empty() || !list[i % list.size()].answered) {
                continue;
            }
            const SChaosClapPort& port = list[i % list.size()];
            sum += port.channels;
            if (!mainSeen && (port.flags & 1)) {
                mainSeen = true;
                mainChannels = Clamped(port.channels);
            }
        }
        channels = Clamped(sum);
        return true;
    }

    bool MidiPorts(const SChaosClapPorts& ports, int direction, int& midiPorts) {
        if (!Reach(kClapAtPortCount)) {
            return false;
        }
        const uint32_t count = ports.count[direction] < kMaxPorts ? ports.count[direction] : kMaxPorts;
        const std::vector<SChaosClapPort>& list = ports.ports[direction];
        for (uint32_t i = 0; i < count; ++i) {
            if (!Reach(kClapAtPortGet)) {
                return false;
            }
            if (!list.empty() && list[i % list.size()].answered && (list[i % list.size()].flags & 0xE)) {
                ++midiPorts;
            }
        }
        return true;
    }

    bool Ports(const SChaosClapPlugin& plan, SClapPluginReport& report) {
        if (!Reach(kClapAtGetExtension)) {
            return false;
        }
        if (plan.audio.shape == EChaosClapShape::Present &&
            (!AudioDirection(plan.audio, 0, report.inputs, report.mainInputs) ||
             !AudioDirection(plan.audio, 1, report.outputs, report.mainOutputs))) {
            return false;
        }
        if (!Reach(kClapAtGetExtension)) {
            return false;
        }
        return plan.notes.shape != EChaosClapShape::Present ||
               (MidiPorts(plan.notes, 0, report.midiInputs) && MidiPorts(plan.notes, 1, report.midiOutputs));
    }

    // Creates, initialises, asks and destroys one plug-in.
    bool Probe(const SChaosClapPlugin& plan, SClapPluginReport& report) {
        if (!Reach(kClapAtCreate)) {
            return false;
        }
        if (plan.instance == EChaosClapInstance::Null) {
            report.error = "create_plugin returned null";
            return true;
        }
        if (plan.instance == EChaosClapInstance::MissingFunction) {
            const char* const names[] = {"init", "destroy", "get_extension"};
            report.error = std::string("clap_plugin.") + names[plan.missingFunction] + " is null";
            return plan.missingFunction == 1 || Reach(kClapAtDestroy);
        }
        if (!Reach(kClapAtPluginInit)) {
            return false;
        }
        if (plan.instance == EChaosClapInstance::InitFalse) {
            report.error = "clap_plugin.init() returned false";
        } else if (!Ports(plan, report)) {
            return false;
        }
        return Reach(kClapAtDestroy);
    }

private:
    const SChaosClapPlan& m_plan;
    SChaosClapOutcome& m_outcome;
    int m_calls[kClapPointCount] = {};
};

SClapPluginReport DescriptorReport(const SChaosClapPlugin& plan) {
    SClapPluginReport report;
    std::string* texts[] = {&report.id,  &report.name,       &report.vendor,  &report.url,
                            &report.manualUrl, &report.supportUrl, &report.version, &report.description};
    for (int i = 0; i < 8; ++i) {
        *texts[i] = ReportText(plan.texts[i]);
    }
    for (size_t i = 0; i < plan.features.size() && i < kMaxFeatures; ++i) {
        report.features.push_back(ReportText(plan.features[i]));
        report.instrument = report.instrument || plan.features[i].bytes.substr(0, kTextRoom) == "instrument";
    }
    return report;
}

// Reads the factory and probes its plug-ins; false when the module crashes or hangs.
bool WalkFactory(const SChaosClapPlan& plan, CClapWalk& walk, SChaosClapOutcome& outcome) {
    SClapReport& report = outcome.report;
    if (plan.nullFactory) {
        report.error = "Module has no plugin factory";
        return true;
    }
    if (plan.missingFactoryFunction >= 0) {
        const char* const names[] = {"get_plugin_count", "get_plugin_descriptor", "create_plugin"};
        report.error = std::string("clap_plugin_factory.") + names[plan.missingFactoryFunction] + " is null";
        return true;
    }
    if (!walk.Reach(kClapAtPluginCount)) {
        return false;
    }
    outcome.countCut = plan.pluginCount > kMaxPlugins;
    const uint32_t count = outcome.countCut ? kMaxPlugins : plan.pluginCount;
    if (count == 0) {
        report.error = "Plugin factory has no plugins";
        return true;
    }
    report.plugins.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!walk.Reach(kClapAtDescriptor)) {
            return false;
        }
        if (i < plan.plugins.size() && !plan.plugins[i].nullDescriptor) {
            report.plugins[i] = DescriptorReport(plan.plugins[i]);
        } else {
            report.plugins[i].error = "get_plugin_descriptor returned null";
        }
    }
    for (uint32_t i = 0; i < count && i < plan.plugins.size(); ++i) {
        if (!plan.plugins[i].nullDescriptor && !walk.Probe(plan.plugins[i], report.plugins[i])) {
            return false;
        }
    }
    return true;
}

// Fills the report as far as the scan gets; false when the module crashes or hangs.
bool Walk(const SChaosClapPlan& plan, SChaosClapOutcome& outcome) {
    SClapReport& report = outcome.report;
    if (!plan.exportsEntry) {
        report.error = "clap_entry not found, not a CLAP plugin";
        return true;
    }
    char version[40];
    std::snprintf(version, sizeof(version), "%u.%u.%u", plan.version[0], plan.version[1], plan.version[2]);
    report.clapVersion = version;
    if (plan.version[0] == 0) {
        report.error = "CLAP version " + report.clapVersion + " is a pre-release version, refused";
        return true;
    }
    if (plan.missingEntryFunction >= 0) {
        const char* const names[] = {"init", "deinit", "get_factory"};
        report.error = std::string("clap_entry.") + names[plan.missingEntryFunction] + " is null";
        return true;
    }
    CClapWalk walk(plan, outcome);
    if (!walk.Reach(kClapAtEntryInit)) {
        return false;
    }
    if (plan.initFalse) {
        report.error = "clap_entry.init() returned false";
        return true;
    }
    if (!walk.Reach(kClapAtGetFactory) || !WalkFactory(plan, walk, outcome)) {
        return false;
    }
    return walk.Reach(kClapAtDeinit);
}

}  // namespace

SChaosClapOutcome ExpectChaosClapOutcome(const SChaosClapPlan& plan) {
    SChaosClapOutcome outcome;
    if (Walk(plan, outcome)) {
        outcome.mishap = EChaosMishap::None;
    }
    return outcome;
}
