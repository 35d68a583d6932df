#include "tests/vst3/vst3_transcript.h"

#include "host/scan_client.h"
#include "tests/support/report_lines.h"

namespace {

std::string Bool(bool value) {
    return value ? "true" : "false";
}

std::string ClassLines(const SVst3Class& c, bool last) {
    const std::string in = "      ";
    std::string lines = ">:    {\n";
    lines += ReportMember(in, "id", Quoted(c.id), false);
    lines += ReportMember(in, "category", Quoted(c.category), false);
    lines += ReportMember(in, "name", Quoted(c.name), false);
    lines += ReportMember(in, "vendor", Quoted(c.vendor), false);
    lines += ReportMember(in, "version", Quoted(c.version), false);
    lines += ReportMember(in, "sdkVersion", Quoted(c.sdkVersion), false);
    lines += ReportMember(in, "subCategories", QuotedList(c.subCategories), false);
    lines += ReportMember(in, "classFlags", std::to_string(c.classFlags), false);
    lines += ReportMember(in, "cardinality", std::to_string(c.cardinality), !c.audioModule);
    if (c.audioModule) {
        lines += ReportMember(in, "inputs", std::to_string(c.inputs), false);
        lines += ReportMember(in, "outputs", std::to_string(c.outputs), false);
        lines += ReportMember(in, "mainInputs", std::to_string(c.mainInputs), false);
        lines += ReportMember(in, "mainOutputs", std::to_string(c.mainOutputs), false);
        lines += ReportMember(in, "cvInputs", std::to_string(c.cvInputs), false);
        lines += ReportMember(in, "cvOutputs", std::to_string(c.cvOutputs), false);
        lines += ReportMember(in, "midiInputs", std::to_string(c.midiInputs), false);
        lines += ReportMember(in, "midiOutputs", std::to_string(c.midiOutputs), false);
        lines += ReportMember(in, "instrument", Bool(c.instrument), false);
        lines += ReportMember(in, "error", Quoted(Escaped(c.error)), true);
    }
    return lines + (last ? ">:    }\n" : ">:    },\n");
}

const char* MediaName(int type) {
    return type == 0 ? "audio" : "event";
}

const char* DirectionName(int direction) {
    return direction == 0 ? "input" : "output";
}

}  // namespace

std::string Vst3ReportLines(const SVst3Report& r) {
    const std::string in = "  ";
    std::string lines = ">:{\n";
    lines += ReportMember(in, "format", Quoted("vst3"), false);
    lines += ReportMember(in, "platform", Quoted(r.platform), false);
    lines += ReportMember(in, "binary", Quoted(r.binary), false);
    lines += ">:  \"factory\": {\n";
    lines += ReportMember("    ", "vendor", Quoted(r.vendor), false);
    lines += ReportMember("    ", "url", Quoted(r.url), false);
    lines += ReportMember("    ", "email", Quoted(r.email), false);
    lines += ReportMember("    ", "flags", std::to_string(r.flags), true);
    lines += ">:  },\n";
    lines += ReportMember(in, "error", Quoted(Escaped(r.error)), false);
    if (r.classes.empty()) {
        lines += ">:  \"classes\": []\n";
    } else {
        lines += ">:  \"classes\": [\n";
        for (size_t i = 0; i < r.classes.size(); ++i) {
            lines += ClassLines(r.classes[i], i + 1 == r.classes.size());
        }
        lines += ">:  ]\n";
    }
    return lines + ">:}\n";
}

std::string Vst3ErrorAndReport(const SVst3Report& report) {
    return (report.error.empty() ? std::string() : "error:" + report.error + "\n") + Vst3ReportLines(report);
}

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '/' || c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string Vst3Fixture(const std::string& name) {
    return WideToUtf8String(FixturePath(L"vst3\\" + std::wstring(name.begin(), name.end())));
}

std::string ScanningLine(const std::string& request) {
    return "info:Scanning plugin: '" + request + "'\n";
}

std::string CallingLine(const std::string& call) {
    return "info:Calling " + call + "...\n";
}

std::string FactoryOpening(int version) {
    std::string lines = CallingLine("GetPluginFactory()") + CallingLine("IPluginFactory::getFactoryInfo()") +
                        CallingLine("IPluginFactory::queryInterface(IPluginFactory3)");
    if (version == 3) {
        lines += CallingLine("IPluginFactory3::setHostContext()");
    } else {
        lines += CallingLine("IPluginFactory::queryInterface(IPluginFactory2)");
    }
    return lines + CallingLine("IPluginFactory::countClasses()");
}

std::string FactoryClosing(int version) {
    std::string lines;
    if (version >= 2) {
        lines += CallingLine("IPluginFactory" + std::to_string(version) + "::release()");
    }
    return lines + CallingLine("IPluginFactory::release()");
}

std::string ClassInfoLine(int version, int index) {
    const std::string number = std::to_string(index);
    switch (version) {
        case 3: return CallingLine("IPluginFactory3::getClassInfoUnicode(" + number + ")");
        case 2: return CallingLine("IPluginFactory2::getClassInfo2(" + number + ")");
        default: return CallingLine("IPluginFactory::getClassInfo(" + number + ")");
    }
}

std::string BusLines(const SBusCounts& counts) {
    const int buses[2][2] = {{counts.audioInputs, counts.audioOutputs}, {counts.eventInputs, counts.eventOutputs}};
    std::string lines;
    for (int type = 0; type < 2; ++type) {
        for (int direction = 0; direction < 2; ++direction) {
            const std::string asked = std::string(MediaName(type)) + ", " + DirectionName(direction);
            lines += CallingLine("IComponent::getBusCount(" + asked + ")");
            for (int index = 0; index < buses[type][direction]; ++index) {
                lines += CallingLine("IComponent::getBusInfo(" + asked + ", " + std::to_string(index) + ")");
            }
        }
    }
    return lines;
}

std::string ComponentLines(const std::string& id, const std::string& hostLines, const SBusCounts& counts) {
    return CallingLine("IPluginFactory::createInstance(" + id + ", IComponent)") +
           CallingLine("IComponent::initialize()") + hostLines + BusLines(counts) +
           CallingLine("IComponent::terminate()") + CallingLine("IComponent::release()");
}

std::string StandardHostLines(const std::string& instrumentId) {
    return "info:Host callback: IHostApplication::queryInterface(IHostApplication)\n"
           "info:Host callback: IHostApplication::getName()\n"
           "warn:Host callback: IHostApplication::queryInterface(78563412BC9AF0DE0FEDCBA987654321) not served\n"
           "warn:Host callback: IHostApplication::createInstance(" +
           instrumentId +
           ", 31FF31E8D5F20143928EBBEE25697802) not served\n"
           "info:Host callback: IHostApplication::release()\n"
           "info:Host callback: IHostApplication::addRef()\n";
}

SVst3Class StandardInstrument() {
    SVst3Class c;
    c.id = "49335846736E7274756D656E74303031";
    c.name = "Fixture Instrument \\u266a";
    c.vendor = "Fixture Vendor";
    c.version = "1.2.0";
    c.sdkVersion = "VST 3.7.9";
    c.subCategories = {"Instrument", "Synth"};
    c.classFlags = 1;
    c.cardinality = 2147483647;
    c.outputs = 4;
    c.mainOutputs = 2;
    c.midiInputs = 1;
    c.instrument = true;
    return c;
}

SVst3Class StandardEffect() {
    SVst3Class c;
    c.id = "453358466666636574303032A1B2C3D4";
    c.name = "Fixture Effect \\ud83c\\udfb9";
    c.vendor = "Effect Maker";
    c.version = "2.0.1";
    c.sdkVersion = "VST 3.6.14";
    c.subCategories = {"Fx", "Delay", "Stereo"};
    c.classFlags = 3;
    c.cardinality = 1;
    c.inputs = 3;
    c.outputs = 2;
    c.mainInputs = 2;
    c.mainOutputs = 2;
    c.cvInputs = 1;
    c.cvOutputs = 1;
    c.midiOutputs = 1;
    return c;
}

SVst3Class StandardController() {
    SVst3Class c;
    c.id = "433358466E6F72746F6C6C6572303033";
    c.category = "Component Controller Class";
    c.name = "Fixture Controller";
    c.vendor = "Fixture Vendor";
    c.version = "1.2.0";
    c.sdkVersion = "VST 3.7.9";
    c.cardinality = 2147483647;
    c.audioModule = false;
    return c;
}

SVst3Report StandardReport(const std::string& binary) {
    SVst3Report report;
    report.binary = Escaped(binary);
    report.vendor = "Fixture Vendor";
    report.url = "https:\\/\\/fixture.example\\/vst3";
    report.email = "mailto:fixture@example.com";
    report.flags = 16;
    report.classes = {StandardInstrument(), StandardEffect(), StandardController()};
    return report;
}

std::string StandardRoad(int version) {
    const SBusCounts instrumentBuses = {0, 2, 1, 0};
    const SBusCounts effectBuses = {3, 2, 0, 1};
    return FactoryOpening(version) + ClassInfoLine(version, 0) + ClassInfoLine(version, 1) +
           ClassInfoLine(version, 2) +
           ComponentLines(StandardInstrument().id, StandardHostLines(StandardInstrument().id), instrumentBuses) +
           ComponentLines(StandardEffect().id, "", effectBuses) + FactoryClosing(version);
}
