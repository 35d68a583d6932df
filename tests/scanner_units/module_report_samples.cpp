#include "module_report_samples.h"

using nlohmann::ordered_json;

namespace {

ordered_json ClapPlugin(const std::string& id, const std::string& name, const ordered_json& features, int inputs,
                        int mainInputs, int midiInputs, bool instrument) {
    ordered_json plugin = ordered_json::object();
    plugin["id"] = id;
    plugin["name"] = name;
    plugin["vendor"] = "Demo Vendor";
    plugin["version"] = "1.0.0";
    plugin["description"] = "A \"demo\" caf\xc3\xa9";
    plugin["url"] = "https://example.com";
    plugin["manualUrl"] = "";
    plugin["supportUrl"] = "";
    plugin["features"] = features;
    plugin["inputs"] = inputs;
    plugin["outputs"] = 2;
    plugin["mainInputs"] = mainInputs;
    plugin["mainOutputs"] = 2;
    plugin["midiInputs"] = midiInputs;
    plugin["midiOutputs"] = 0;
    plugin["instrument"] = instrument;
    plugin["error"] = "";
    return plugin;
}

ordered_json Vst3Class(const std::string& id, const std::string& category, const std::string& name,
                       const ordered_json& subCategories) {
    ordered_json audioClass = ordered_json::object();
    audioClass["id"] = id;
    audioClass["category"] = category;
    audioClass["name"] = name;
    audioClass["vendor"] = "Demo Vendor";
    audioClass["version"] = "1.0.0";
    audioClass["sdkVersion"] = "VST 3.7.9";
    audioClass["subCategories"] = subCategories;
    audioClass["classFlags"] = 1;
    audioClass["cardinality"] = 0x7FFFFFFF;
    return audioClass;
}

void AddBuses(ordered_json* audioClass, int inputs, int midiInputs, bool instrument) {
    (*audioClass)["inputs"] = inputs;
    (*audioClass)["outputs"] = 2;
    (*audioClass)["mainInputs"] = inputs > 0 ? 2 : 0;
    (*audioClass)["mainOutputs"] = 2;
    (*audioClass)["cvInputs"] = 0;
    (*audioClass)["cvOutputs"] = 0;
    (*audioClass)["midiInputs"] = midiInputs;
    (*audioClass)["midiOutputs"] = 0;
    (*audioClass)["instrument"] = instrument;
    (*audioClass)["error"] = "";
}

}  // namespace

ordered_json ClapReportSample() {
    ordered_json report = ordered_json::object();
    report["format"] = "clap";
    report["platform"] = "x86";
    report["clapVersion"] = "1.2.2";
    report["error"] = "";
    report["plugins"] = ordered_json::array();
    report["plugins"].push_back(
        ClapPlugin("com.example.effect", "Demo Effect", {"audio-effect", "stereo"}, 3, 2, 0, false));
    report["plugins"].push_back(ClapPlugin("com.example.synth", "Demo Synth", {"instrument", "synthesizer"}, 0, 0,
                                           1, true));
    return report;
}

ordered_json Vst3ReportSample() {
    ordered_json report = ordered_json::object();
    report["format"] = "vst3";
    report["platform"] = "x86";
    report["binary"] = "C:\\Plugins\\Demo.vst3\\Contents\\x86-win\\Demo.vst3";
    report["factory"] = {{"vendor", "Demo Vendor"}, {"url", "https://example.com"}, {"email", ""}, {"flags", 16}};
    report["error"] = "";
    report["classes"] = ordered_json::array();
    ordered_json synth = Vst3Class("0123456789ABCDEF0123456789ABCDEF", "Audio Module Class", "Demo Synth",
                                   {"Instrument", "Synth"});
    AddBuses(&synth, 0, 1, true);
    ordered_json effect =
        Vst3Class("FEDCBA9876543210FEDCBA9876543210", "Audio Module Class", "Demo Effect", {"Fx", "Delay"});
    AddBuses(&effect, 3, 0, false);
    report["classes"].push_back(synth);
    report["classes"].push_back(effect);
    report["classes"].push_back(Vst3Class("00112233445566778899AABBCCDDEEFF", "Component Controller Class",
                                          "Demo Controller", ordered_json::array()));
    return report;
}

std::string ReportLinesOf(const std::string& text) {
    std::string lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines += ">:" + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string AnswerOf(const ordered_json& report) {
    return "info:Scanning plugin: 'C:\\Plugins\\Demo'\n" + ReportLinesOf(report.dump(2)) + "info:Finished\n";
}
