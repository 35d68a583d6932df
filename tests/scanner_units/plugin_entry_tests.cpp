// Entries as the database stores them: members in their fixed order, each
// status with exactly its members, and every wrong type named when read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_samples.h"
#include "scanner/plugin_entry.h"
#include "scanner/utc_time.h"

namespace {

using nlohmann::ordered_json;

std::vector<std::string> Keys(const ordered_json& json) {
    std::vector<std::string> keys;
    for (const auto& item : json.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST(PluginEntry, EachStatusHasItsMembersInOrder) {
    const std::vector<std::string> head = {"request", "format", "path", "fileSize", "fileTime", "machine", "status"};
    const std::vector<std::string> tail = {"scannedAt", "seconds", "warnings"};
    const auto members = [&](std::vector<std::string> middle) {
        std::vector<std::string> keys = head;
        keys.insert(keys.end(), middle.begin(), middle.end());
        keys.insert(keys.end(), tail.begin(), tail.end());
        return keys;
    };
    struct {
        EStatus status;
        std::vector<std::string> keys;
    } cases[] = {
        {EStatus::Ok, members({"report"})},
        {EStatus::Error, members({"error", "report"})},
        {EStatus::Crashed, members({"error", "crash"})},
        {EStatus::Timeout, members({"error"})},
        {EStatus::Skipped, members({"error"})},
    };
    for (const auto& c : cases) {
        const SPluginEntry entry = SampleEntry(c.status);
        const ordered_json json = EntryToJson(entry);
        EXPECT_EQ(c.keys, Keys(json)) << StatusName(c.status);
        SPluginEntry back;
        std::string error;
        ASSERT_TRUE(EntryFromJson(json, &back, &error)) << StatusName(c.status) << ": " << error;
        ExpectSameEntry(entry, back);
    }
    const ordered_json sub = EntryToJson(SampleEntry(EStatus::Ok, "C:\\Bundle.dll", "53684131"));
    const std::vector<std::string> subKeys = Keys(sub);
    EXPECT_EQ((std::vector<std::string>{"request", "format", "path", "shellId", "fileSize"}),
              std::vector<std::string>(subKeys.begin(), subKeys.begin() + 5));
    EXPECT_EQ("C:\\Bundle.dll>53684131", sub["request"]);
    EXPECT_EQ("vst2", sub["format"]);
}

TEST(PluginEntry, BundleBinariesHaveTheirBundleAndModuleInfoInPlace) {
    const struct {
        EStatus status;
        std::vector<std::string> keys;
    } cases[] = {
        {EStatus::Ok,
         {"request", "format", "path", "bundle", "fileSize", "fileTime", "moduleInfoSize", "moduleInfoTime",
          "machine", "status", "report", "moduleInfo", "scannedAt", "seconds", "warnings"}},
        {EStatus::Crashed,
         {"request", "format", "path", "bundle", "fileSize", "fileTime", "moduleInfoSize", "moduleInfoTime",
          "machine", "status", "error", "moduleInfo", "crash", "scannedAt", "seconds", "warnings"}},
    };
    for (const auto& c : cases) {
        const SPluginEntry entry = Vst3BundleEntry(c.status);
        const ordered_json json = EntryToJson(entry);
        EXPECT_EQ(c.keys, Keys(json)) << StatusName(c.status);
        EXPECT_EQ("vst3", json["format"]);
        EXPECT_EQ("C:\\Plugins\\Demo.vst3", json["bundle"]);
        EXPECT_EQ("C:\\Plugins\\Demo.vst3\\Contents\\x86-win\\Demo.vst3", json["path"]);
        SPluginEntry back;
        std::string error;
        ASSERT_TRUE(EntryFromJson(json, &back, &error)) << error;
        ExpectSameEntry(entry, back);
    }
    // A CLAP file of its own has neither.
    SPluginEntry clap = SampleEntry(EStatus::Ok, "C:\\Plugins\\Synths.clap");
    clap.format = EPluginFormat::Clap;
    const ordered_json json = EntryToJson(clap);
    EXPECT_EQ("clap", json["format"]);
    EXPECT_FALSE(json.contains("bundle") || json.contains("moduleInfoSize") || json.contains("moduleInfo"));
}

TEST(PluginEntry, VersionOneEntriesHaveNoFormatAndAreVst2) {
    ordered_json old = EntryToJson(SampleEntry(EStatus::Ok));
    old.erase("format");
    SPluginEntry entry;
    entry.format = EPluginFormat::Clap;
    std::string error;
    ASSERT_TRUE(EntryFromJson(old, &entry, &error, 1)) << error;
    EXPECT_EQ(EPluginFormat::Vst2, entry.format);
    EXPECT_FALSE(EntryFromJson(old, &entry, &error, 2));
    EXPECT_EQ("\"format\" is missing", error);
    // A version-1 entry that names its format is read by it.
    old["format"] = "clap";
    ASSERT_TRUE(EntryFromJson(old, &entry, &error, 1)) << error;
    EXPECT_EQ(EPluginFormat::Clap, entry.format);
}

TEST(PluginEntry, MembersHaveTheDatabasesShapes) {
    SPluginEntry entry = SampleEntry(EStatus::Crashed);
    entry.seconds = 1.23456789;
    const ordered_json json = EntryToJson(entry);
    EXPECT_EQ(R"({"exitCode":9,"dump":"C:\\dumps\\0\\VuziRoduzo-x86-2026-12-12-10-11-12.mdmp",)"
              R"("exceptionCode":"C0000005","address":"00000000","module":"Effect.dll","offset":"0001A2F0",)"
              R"("via":"return address"})",
              json["crash"].dump());
    EXPECT_EQ("1.235", json["seconds"].dump());
    EXPECT_EQ("5000000000", json["fileSize"].dump());
    EXPECT_EQ(R"("arm64")", EntryToJson(SampleEntry(EStatus::Skipped))["machine"].dump());

    // A report the engine left empty is still an object.
    SPluginEntry noReport = SampleEntry(EStatus::Error);
    noReport.report = nullptr;
    EXPECT_EQ("{}", EntryToJson(noReport)["report"].dump());
}

TEST(PluginEntry, NamesGoBothWays) {
    for (EMachine machine : {EMachine::X86, EMachine::X64, EMachine::Arm64, EMachine::Unknown}) {
        EMachine back = EMachine::X86;
        EXPECT_TRUE(MachineFromName(MachineName(machine), &back));
        EXPECT_EQ(machine, back);
    }
    for (EStatus status : {EStatus::Ok, EStatus::Error, EStatus::Crashed, EStatus::Timeout, EStatus::Skipped}) {
        EStatus back = EStatus::Ok;
        EXPECT_TRUE(StatusFromName(StatusName(status), &back));
        EXPECT_EQ(status, back);
    }
    EMachine machine;
    EStatus status;
    EXPECT_FALSE(MachineFromName("X86", &machine));
    EXPECT_FALSE(StatusFromName("OK", &status));
}

// Crash entries written before the faulting address and the caller were
// recorded load with both empty.
TEST(PluginEntry, OlderCrashEntriesWithoutAddressAndViaLoad) {
    ordered_json json = EntryToJson(SampleEntry(EStatus::Crashed));
    json["crash"].erase("address");
    json["crash"].erase("via");
    SPluginEntry entry;
    std::string error;
    ASSERT_TRUE(EntryFromJson(json, &entry, &error)) << error;
    EXPECT_EQ("Effect.dll", entry.crash.module);
    EXPECT_EQ("0001A2F0", entry.crash.offset);
    EXPECT_EQ("", entry.crash.address);
    EXPECT_EQ("", entry.crash.via);
}

TEST(PluginEntry, WrongMembersAreNamed) {
    const auto with = [](EStatus status, const char* key, const ordered_json& value) {
        ordered_json json = EntryToJson(SampleEntry(status, "C:\\Bundle.dll", "53684131"));
        if (value.is_discarded()) {
            json.erase(key);
        } else {
            json[key] = value;
        }
        return json;
    };
    const ordered_json missing(ordered_json::value_t::discarded);
    const auto withModuleInfoFile = [](const char* time) {
        ordered_json json = EntryToJson(SampleEntry(EStatus::Ok));
        json["moduleInfoSize"] = 12u;
        json["moduleInfoTime"] = time;
        return json;
    };
    ordered_json badCrash = EntryToJson(SampleEntry(EStatus::Crashed));
    badCrash["crash"]["offset"] = 5;
    ordered_json badVia = EntryToJson(SampleEntry(EStatus::Crashed));
    badVia["crash"]["via"] = nullptr;
    ordered_json bigExit = EntryToJson(SampleEntry(EStatus::Crashed));
    bigExit["crash"]["exitCode"] = 0x100000000ull;
    struct {
        const char* name;
        ordered_json json;
        const char* error;
    } cases[] = {
        {"not an object", ordered_json::array(), "an entry must be an object"},
        {"no request", with(EStatus::Ok, "request", missing), "\"request\" is missing"},
        {"path a number", with(EStatus::Ok, "path", 5), "\"path\" must be a string"},
        {"shell id lower case", with(EStatus::Ok, "shellId", "5368413a"),
         "\"shellId\" must be eight upper-case hexadecimal digits"},
        {"shell id a number", with(EStatus::Ok, "shellId", 53684131),
         "\"shellId\" must be eight upper-case hexadecimal digits"},
        {"negative size", with(EStatus::Ok, "fileSize", -1), "\"fileSize\" must be a whole number, not negative"},
        {"size a fraction", with(EStatus::Ok, "fileSize", 1.5), "\"fileSize\" must be a whole number, not negative"},
        {"size a string", with(EStatus::Ok, "fileSize", "12"), "\"fileSize\" must be a whole number, not negative"},
        {"no file time", with(EStatus::Ok, "fileTime", missing), "\"fileTime\" is missing"},
        {"unknown machine", with(EStatus::Ok, "machine", "x87"), "\"machine\" must be \"x86\", \"x64\", \"arm64\""},
        {"unknown status", with(EStatus::Ok, "status", "fine"), "\"status\" must be \"ok\", \"error\""},
        {"error missing", with(EStatus::Timeout, "error", missing), "\"error\" is missing"},
        {"report missing", with(EStatus::Error, "report", missing), "\"report\" is missing"},
        {"report an array", with(EStatus::Ok, "report", ordered_json::array()), "\"report\" must be an object"},
        {"crash missing", with(EStatus::Crashed, "crash", missing), "\"crash\" is missing"},
        {"crash offset a number", badCrash, "\"crash\": \"offset\" must be a string"},
        {"crash via null", badVia, "\"crash\": \"via\" must be a string"},
        {"exit code too big", bigExit, "\"crash\": \"exitCode\" must be a 32-bit exit code"},
        {"no scan time", with(EStatus::Ok, "scannedAt", missing), "\"scannedAt\" is missing"},
        {"negative seconds", with(EStatus::Ok, "seconds", -0.5), "\"seconds\" must be a number, not negative"},
        {"warnings a string", with(EStatus::Ok, "warnings", "w"), "\"warnings\" must be an array of strings"},
        {"warning a number", with(EStatus::Ok, "warnings", ordered_json::array({"w", 3})),
         "\"warnings\" must be an array of strings"},
        {"unknown format", with(EStatus::Ok, "format", "vst4"), "\"format\" must be \"vst2\", \"clap\" or \"vst3\""},
        {"format a number", with(EStatus::Ok, "format", 2), "\"format\" must be a string"},
        {"bundle a number", with(EStatus::Ok, "bundle", 1), "\"bundle\" must be a string"},
        {"module info size alone", with(EStatus::Ok, "moduleInfoSize", 12u), "\"moduleInfoTime\" is missing"},
        {"module info time alone", with(EStatus::Ok, "moduleInfoTime", "2026-12-01T09:00:00.0000000Z"),
         "\"moduleInfoSize\" is missing"},
        {"module info time empty", withModuleInfoFile(""), "\"moduleInfoTime\" must be a time, not empty"},
        {"module info a list", with(EStatus::Ok, "moduleInfo", ordered_json::array()),
         "\"moduleInfo\" must be an object"},
    };
    for (const auto& c : cases) {
        SPluginEntry entry = SampleEntry(EStatus::Ok, "C:\\kept.dll");
        std::string error;
        EXPECT_FALSE(EntryFromJson(c.json, &entry, &error)) << c.name;
        EXPECT_EQ(0u, error.find(c.error)) << c.name << ": " << error;
        EXPECT_EQ("C:\\kept.dll", entry.request) << c.name << ": the entry is left as it was";
    }
}

TEST(PluginEntry, TimesAreUtcWithSevenDigits) {
    SYSTEMTIME utc = {2026, 12, 6, 12, 10, 11, 12, 123};
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &time));
    ULARGE_INTEGER ticks = {{time.dwLowDateTime, time.dwHighDateTime}};
    ticks.QuadPart += 4567;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    EXPECT_EQ("2026-12-12T10:11:12.1234567Z", UtcTimeText(time));
    EXPECT_EQ(28u, UtcNowText().size());
}

}  // namespace
