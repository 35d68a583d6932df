#include "scan/vst3/vst3_report.h"

#include "scan/report_writer.h"
#include "server/platform.h"

namespace {

void WriteBuses(CReportWriter& report, const SVst3Buses& buses) {
    report.Number("inputs", buses.inputs);
    report.Number("outputs", buses.outputs);
    report.Number("mainInputs", buses.mainInputs);
    report.Number("mainOutputs", buses.mainOutputs);
    report.Number("cvInputs", buses.cvInputs);
    report.Number("cvOutputs", buses.cvOutputs);
    report.Number("midiInputs", buses.midiInputs);
    report.Number("midiOutputs", buses.midiOutputs);
}

void WriteClass(CReportWriter& report, const CVst3ClassInfo& info) {
    report.OpenObject(nullptr);
    report.Text("id", UidToText(info.cid));
    report.Text("category", info.category);
    report.Text("name", info.name);
    report.Text("vendor", info.vendor);
    report.Text("version", info.version);
    report.Text("sdkVersion", info.sdkVersion);
    report.TextList("subCategories", info.subCategories, info.subCategoryCount);
    report.Unsigned("classFlags", info.classFlags);
    report.Number("cardinality", info.cardinality);
    if (info.audioModule) {
        WriteBuses(report, info.buses);
        report.Boolean("instrument", info.instrument);
        report.Text("error", info.error);
    }
    report.Close();
}

}  // namespace

Simple::CStringW UidToText(const char (&uid)[16]) {
    wchar_t digits[33];
    for (int i = 0; i < 16; ++i) {
        const unsigned char byte = static_cast<unsigned char>(uid[i]);
        digits[2 * i] = L"0123456789ABCDEF"[byte >> 4];
        digits[2 * i + 1] = L"0123456789ABCDEF"[byte & 0xF];
    }
    digits[32] = 0;
    return Simple::CStringW(digits);
}

void WriteVst3Report(const CVst3ModuleInfo& info) {
    CReportWriter report;
    report.Text("format", L"vst3");
    report.Text("platform", kPlatformName);
    report.Text("binary", info.binary);
    report.OpenObject("factory");
    report.Text("vendor", info.factoryVendor);
    report.Text("url", info.factoryUrl);
    report.Text("email", info.factoryEmail);
    report.Number("flags", info.factoryFlags);
    report.Close();
    report.Text("error", info.error);
    report.OpenList("classes");
    for (int i = 0; i < info.classes.GetCount(); ++i) {
        if (const CVst3ClassInfo* classInfo = info.classes.GetAt(i)) {
            WriteClass(report, *classInfo);
        }
    }
    report.Close();
    report.Finish();
}
