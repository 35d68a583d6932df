// The x86 server and the x64 server side by side: a plug-in built for each
// machine type scans to the same answer on its own server but for the
// platform, and neither server loads a plug-in of the other machine type.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scan_transcript.h"
#include "tests/support/test_paths.h"

namespace {

std::string DemoRequestPath(const std::string& platform, const char* dll) {
    const std::string name = dll;
    return WideToUtf8String(DemoPath(std::wstring(name.begin(), name.end()), platform));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string PlatformLine(const std::string& platform) {
    return ">:  \"platform\":  \"" + platform + "\",\n";
}

TEST(Platforms, ADemoPluginScansToTheSameAnswerOnEachMachineButForThePlatform) {
    const struct {
        const char* dll;
        const char* subPlugin;
    } requests[] = {
        {"DemoEcho.dll", ""},
        {"DemoSynth.dll", ""},
        {"DemoBundle.dll", ""},
        {"DemoBundle.dll", ">44624368"},
        {"DemoBundle.dll", ">44625276"},
        {"DemoBundle.dll", ">4462506E"},
    };
    CTestServer x86("x86");
    CTestServer x64("x64");
    for (const auto& request : requests) {
        SCOPED_TRACE(std::string(request.dll) + request.subPlugin);
        const std::string x86Path = DemoRequestPath("x86", request.dll);
        const std::string x64Path = DemoRequestPath("x64", request.dll);
        const std::string x86Answer = x86.Scan(x86Path + request.subPlugin);
        const std::string x64Answer = x64.Scan(x64Path + request.subPlugin);
        EXPECT_NE(std::string::npos, x86Answer.find(">:  \"error\":     \"\",\n")) << x86Answer;
        EXPECT_NE(std::string::npos, x64Answer.find(PlatformLine("x64"))) << x64Answer;
        // The requests differ only in their build folder.
        const std::string x64AsX86 = Replaced(Replaced(x64Answer, x64Path, x86Path), PlatformLine("x64"),
                                              PlatformLine("x86"));
        EXPECT_EQ(x86Answer, x64AsX86);
    }
}

TEST(Platforms, APluginOfTheOtherMachineTypeDoesNotLoad) {
    const struct {
        const char* server;
        const char* plugin;
    } cases[] = {{"x86", "x64"}, {"x64", "x86"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " plug-in on the " + c.server + " server");
        CTestServer server(c.server);
        const std::string path = DemoRequestPath(c.plugin, "DemoEcho.dll");
        SReport report;
        report.error = "Failed to load library, err=" + std::to_string(ERROR_BAD_EXE_FORMAT);
        report.platform = c.server;
        EXPECT_EQ("info:Scanning plugin: '" + path + "'\ninfo:Loading library...\n" + ErrorAndReport(report),
                  server.Scan(path));
    }
}

}  // namespace
