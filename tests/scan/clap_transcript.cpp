#include "tests/scan/clap_transcript.h"

#include "tests/support/report_lines.h"

namespace {

std::string Member(const std::string& key, const std::string& value, bool last = false) {
    return ReportMember("      ", key, value, last);
}

std::string PluginLines(const SClapPluginReport& p) {
    return ">:    {\n" + Member("id", Quoted(p.id)) + Member("name", Quoted(p.name)) +
           Member("vendor", Quoted(p.vendor)) + Member("version", Quoted(p.version)) +
           Member("description", Quoted(p.description)) + Member("url", Quoted(p.url)) +
           Member("manualUrl", Quoted(p.manualUrl)) + Member("supportUrl", Quoted(p.supportUrl)) +
           Member("features", QuotedList(p.features)) + Member("inputs", std::to_string(p.inputs)) +
           Member("outputs", std::to_string(p.outputs)) + Member("mainInputs", std::to_string(p.mainInputs)) +
           Member("mainOutputs", std::to_string(p.mainOutputs)) +
           Member("midiInputs", std::to_string(p.midiInputs)) +
           Member("midiOutputs", std::to_string(p.midiOutputs)) +
           Member("instrument", p.instrument ? "true" : "false") + Member("error", Quoted(p.error), true) + ">:    }";
}

}  // namespace

std::string ClapReportLines(const SClapReport& r) {
    std::string lines = ">:{\n";
    lines += ">:  \"format\": \"clap\",\n";
    lines += ">:  \"platform\": \"" + r.platform + "\",\n";
    lines += ">:  \"clapVersion\": \"" + r.clapVersion + "\",\n";
    lines += ">:  \"error\": \"" + r.error + "\",\n";
    if (r.plugins.empty()) {
        lines += ">:  \"plugins\": []\n";
    } else {
        lines += ">:  \"plugins\": [\n";
        for (size_t i = 0; i < r.plugins.size(); ++i) {
            lines += PluginLines(r.plugins[i]) + (i + 1 < r.plugins.size() ? ",\n" : "\n");
        }
        lines += ">:  ]\n";
    }
    return lines + ">:}\n";
}

std::string ClapErrorAndReport(const SClapReport& report) {
    return (report.error.empty() ? std::string() : "error:" + report.error + "\n") + ClapReportLines(report);
}
