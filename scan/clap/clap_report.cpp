#include "scan/clap/clap_report.h"

#include "scan/report_writer.h"
#include "server/platform.h"

namespace {

void WritePlugin(CReportWriter& report, const CClapPluginInfo& plugin) {
    report.OpenObject(nullptr);
    report.Text("id", plugin.id);
    report.Text("name", plugin.name);
    report.Text("vendor", plugin.vendor);
    report.Text("version", plugin.version);
    report.Text("description", plugin.description);
    report.Text("url", plugin.url);
    report.Text("manualUrl", plugin.manualUrl);
    report.Text("supportUrl", plugin.supportUrl);
    report.TextList("features", plugin.features, plugin.featureCount);
    report.Number("inputs", plugin.inputs);
    report.Number("outputs", plugin.outputs);
    report.Number("mainInputs", plugin.mainInputs);
    report.Number("mainOutputs", plugin.mainOutputs);
    report.Number("midiInputs", plugin.midiInputs);
    report.Number("midiOutputs", plugin.midiOutputs);
    report.Boolean("instrument", plugin.instrument);
    report.Text("error", plugin.error);
    report.Close();
}

}  // namespace

void WriteClapReport(const CClapModuleInfo& info) {
    CReportWriter report;
    report.Text("format", L"clap");
    report.Text("platform", kPlatformName);
    report.Text("clapVersion", info.clapVersion);
    report.Text("error", info.error);
    report.OpenList("plugins");
    for (int i = 0; i < info.pluginCount; ++i) {
        WritePlugin(report, info.plugins[i]);
    }
    report.Close();
    report.Finish();
}
