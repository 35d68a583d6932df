// The demo bundle, DemoVst3.vst3, that both builds fill: the x86 server and
// the x64 server each take the binary for their machine from it and answer
// alike but for the platform and the binary; its module info names what the
// binaries answer.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/scan_client.h"
#include "tests/scan/scan_transcript.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_paths.h"
#include "tests/vst3/vst3_transcript.h"

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

SVst3Class DemoClass(const std::string& id, const std::string& name, const std::vector<std::string>& subCategories) {
    SVst3Class c;
    c.id = id;
    c.name = name;
    c.vendor = "Devoradir Demos";
    c.version = "1.0.0";
    c.sdkVersion = "VST 3.7.9";
    c.subCategories = subCategories;
    c.classFlags = 1;
    c.cardinality = 2147483647;
    return c;
}

SVst3Report DemoReport(const std::string& binary) {
    SVst3Report report;
    report.platform = "x86";
    report.binary = Escaped(binary);
    report.vendor = "Devoradir Demos";
    report.url = "https:\\/\\/devoradir.example\\/demos";
    report.email = "mailto:demos@devoradir.example";
    report.flags = 16;
    SVst3Class synth = DemoClass("0D5E3A1FE74191C40D3E5702A9B68C41", "Demo Vst3 Synth", {"Instrument", "Synth"});
    synth.outputs = synth.mainOutputs = 2;
    synth.midiInputs = 1;
    synth.instrument = true;
    SVst3Class echo = DemoClass("0D5E3A1FE74191C4EC40A1DE3B5F6C72", "Demo Vst3 Echo", {"Fx", "Delay"});
    echo.inputs = 3;
    echo.outputs = echo.mainInputs = echo.mainOutputs = 2;
    SVst3Class controller = DemoClass("0D5E3A1FE74191C40C071201FEEDC0DE", "Demo Vst3 Controller", {});
    controller.category = "Component Controller Class";
    controller.classFlags = 0;
    controller.audioModule = false;
    report.classes = {synth, echo, controller};
    return report;
}

TEST(Vst3Platforms, EachServerTakesItsBinaryFromTheOneDemoBundle) {
    const std::string bundle = WideToUtf8String(DemoPath(L"DemoVst3.vst3", "x86"));
    const std::string x86Binary = bundle + "\\Contents\\x86-win\\DemoVst3.vst3";
    const SBusCounts synthBuses = {0, 1, 1, 0};
    const SBusCounts echoBuses = {2, 1, 0, 0};
    const std::string road = FactoryOpening(3) + ClassInfoLine(3, 0) + ClassInfoLine(3, 1) + ClassInfoLine(3, 2) +
                             ComponentLines("0D5E3A1FE74191C40D3E5702A9B68C41", "", synthBuses) +
                             ComponentLines("0D5E3A1FE74191C4EC40A1DE3B5F6C72", "", echoBuses) + FactoryClosing(3);
    CTestServer x86("x86");
    CTestServer x64("x64");
    const std::string x86Answer = x86.Scan(bundle);
    EXPECT_EQ(ScanningLine(bundle) + "info:Bundle: using its x86-win binary '" + x86Binary + "'\n" + kLoadingLine +
                  CallingLine("InitDll()") + road + CallingLine("ExitDll()") + kFreeingLines +
                  Vst3ReportLines(DemoReport(x86Binary)),
              x86Answer);
    const std::string x64Answer = x64.Scan(bundle);
    EXPECT_NE(std::string::npos, x64Answer.find("\\\\Contents\\\\x86_64-win\\\\DemoVst3.vst3\",\n")) << x64Answer;
    EXPECT_EQ(x86Answer, Replaced(Replaced(x64Answer, "x86_64-win", "x86-win"), "\"platform\": \"x64\"",
                                  "\"platform\": \"x86\""));

    const std::string moduleInfo = ReadFileBytes(DemoPath(L"DemoVst3.vst3\\Contents\\Resources\\moduleinfo.json", "x86"));
    for (const SVst3Class& c : DemoReport(x86Binary).classes) {
        EXPECT_NE(std::string::npos, moduleInfo.find("\"CID\": \"" + c.id + "\"")) << c.id;
        EXPECT_NE(std::string::npos, moduleInfo.find("\"Name\": \"" + c.name + "\"")) << c.name;
    }
}

}  // namespace
