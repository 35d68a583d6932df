#include "entry_samples.h"

#include <gtest/gtest.h>

SPluginEntry SampleEntry(EStatus status, const std::string& path, const std::string& shellId) {
    SPluginEntry entry;
    entry.request = shellId.empty() ? path : path + ">" + shellId;
    entry.path = path;
    entry.shellId = shellId;
    entry.fileSize = 5000000000ull;  // above 32 bits
    entry.fileTime = "2026-12-12T10:11:12.1234567Z";
    entry.machine = EMachine::X86;
    entry.status = status;
    if (status != EStatus::Ok) {
        entry.error = "why: \"quoted\" \\ caf\xc3\xa9";
    }
    if (status == EStatus::Ok || status == EStatus::Error) {
        entry.report = nlohmann::ordered_json::object();
        entry.report["id"] = "46784566";
        entry.report["name"] = "Fixture \"Effect\"";
        entry.report["numInputs"] = -1;
        entry.report["wantsMidi"] = true;
        entry.report["error"] = entry.error;
    }
    if (status == EStatus::Crashed) {
        entry.crash.exitCode = 9;
        entry.crash.dump = "C:\\dumps\\0\\VuziRoduzo-x86-2026-12-12-10-11-12.mdmp";
        entry.crash.exceptionCode = "C0000005";
        entry.crash.address = "00000000";
        entry.crash.module = "Effect.dll";
        entry.crash.offset = "0001A2F0";
        entry.crash.via = "return address";
    }
    if (status == EStatus::Skipped) {
        entry.machine = EMachine::Arm64;
    }
    entry.scannedAt = "2026-12-12T11:00:00.0000000Z";
    entry.seconds = 0.125;
    entry.warnings = {"Audio master callback: 13 not answered", "second"};
    return entry;
}

SPluginEntry Vst3BundleEntry(EStatus status, const std::string& bundle, const std::string& architecture) {
    const std::string name = bundle.substr(bundle.find_last_of('\\') + 1);
    SPluginEntry entry = SampleEntry(status, bundle + "\\Contents\\" + architecture + "\\" + name);
    entry.format = EPluginFormat::Vst3;
    entry.bundle = bundle;
    entry.moduleInfoSize = 1234;
    entry.moduleInfoTime = "2026-12-01T09:00:00.0000000Z";
    entry.moduleInfo = {{"Name", name}, {"Classes", nlohmann::ordered_json::array()}};
    if (entry.report.is_object()) {
        entry.report = {{"format", "vst3"}, {"platform", "x86"}, {"error", entry.error}};
    }
    return entry;
}

void ExpectSameEntry(const SPluginEntry& e, const SPluginEntry& a) {
    EXPECT_EQ(e.request, a.request);
    EXPECT_EQ(e.format, a.format) << e.request;
    EXPECT_EQ(e.path, a.path) << e.request;
    EXPECT_EQ(e.bundle, a.bundle) << e.request;
    EXPECT_EQ(e.shellId, a.shellId) << e.request;
    EXPECT_EQ(e.fileSize, a.fileSize) << e.request;
    EXPECT_EQ(e.fileTime, a.fileTime) << e.request;
    EXPECT_EQ(e.moduleInfoSize, a.moduleInfoSize) << e.request;
    EXPECT_EQ(e.moduleInfoTime, a.moduleInfoTime) << e.request;
    EXPECT_EQ(e.machine, a.machine) << e.request;
    EXPECT_EQ(e.status, a.status) << e.request;
    EXPECT_EQ(e.error, a.error) << e.request;
    EXPECT_EQ(e.report.dump(), a.report.dump()) << e.request;
    EXPECT_EQ(e.moduleInfo.dump(), a.moduleInfo.dump()) << e.request;
    EXPECT_EQ(e.crash.exitCode, a.crash.exitCode) << e.request;
    EXPECT_EQ(e.crash.dump, a.crash.dump) << e.request;
    EXPECT_EQ(e.crash.exceptionCode, a.crash.exceptionCode) << e.request;
    EXPECT_EQ(e.crash.module, a.crash.module) << e.request;
    EXPECT_EQ(e.crash.offset, a.crash.offset) << e.request;
    EXPECT_EQ(e.crash.address, a.crash.address) << e.request;
    EXPECT_EQ(e.crash.via, a.crash.via) << e.request;
    EXPECT_EQ(e.scannedAt, a.scannedAt) << e.request;
    EXPECT_EQ(e.seconds, a.seconds) << e.request;
    EXPECT_EQ(e.warnings, a.warnings) << e.request;
}
