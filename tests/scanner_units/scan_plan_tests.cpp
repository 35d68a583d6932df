// What a scan reuses from the database for bundle binaries: their own size and
// time, their format, and their bundle's moduleinfo.json all unchanged.
#include <gtest/gtest.h>

#include <string>

#include "entry_samples.h"
#include "host/scan_client.h"
#include "scanner/scan_plan.h"
#include "scratch_folder.h"

namespace {

const char kBundle[] = "C:\\Plugins\\Demo.vst3";
const wchar_t kBinary[] = L"C:\\Plugins\\Demo.vst3\\Contents\\x86-win\\Demo.vst3";

// The file as the search finds it for Vst3BundleEntry's entry.
SPluginFile BundleBinary(const SPluginEntry& entry) {
    SPluginFile file;
    file.path = kBinary;
    file.size = entry.fileSize;
    file.fileTime = entry.fileTime;
    file.format = EPluginFormat::Vst3;
    file.bundle = L"C:\\Plugins\\Demo.vst3";
    file.moduleInfo = file.bundle + L"\\Contents\\Resources\\moduleinfo.json";
    file.moduleInfoStamp.size = entry.moduleInfoSize;
    file.moduleInfoStamp.time = entry.moduleInfoTime;
    return file;
}

class ScanPlan : public testing::Test {
protected:
    SScanPlan Plan(const SPluginEntry& recorded, const SPluginFile& found, const std::wstring& folder = L"C:\\Plugins") {
        SScanPlan plan;
        {
            CPluginDatabase database(m_folder.Path(L"plugins.json"));
            std::string error;
            EXPECT_TRUE(database.Load(&error)) << error;
            EXPECT_TRUE(database.Record(recorded, &error)) << error;
            SPluginSearch search;
            search.files.push_back(found);
            search.folders.push_back(folder);
            plan = PlanScan(search, database, SPlanRules());
        }
        // The next case starts from an empty database.
        EXPECT_TRUE(DeleteFileW(m_folder.Path(L"plugins.json.journal").c_str()));
        return plan;
    }

    CScratchFolder m_folder;
};

TEST_F(ScanPlan, BundleBinariesAreScannedAgainWhenTheirModuleInfoOrFormatChanged) {
    const SPluginEntry entry = Vst3BundleEntry(EStatus::Ok, kBundle);
    SPluginFile newerInfo = BundleBinary(entry);
    newerInfo.moduleInfoStamp.time = "2027-01-01T00:00:00.0000000Z";
    SPluginFile longerInfo = BundleBinary(entry);
    longerInfo.moduleInfoStamp.size += 1;
    SPluginFile infoGone = BundleBinary(entry);
    infoGone.moduleInfo.clear();
    infoGone.moduleInfoStamp = SFileStamp();
    SPluginEntry withoutInfo = entry;
    withoutInfo.moduleInfoSize = 0;
    withoutInfo.moduleInfoTime.clear();
    SPluginEntry readAsVst2 = entry;  // as a version-1 database recorded a file named on the command line
    readAsVst2.format = EPluginFormat::Vst2;
    const struct {
        const char* name;
        SPluginEntry recorded;
        SPluginFile found;
        bool scanned;
    } cases[] = {
        {"unchanged", entry, BundleBinary(entry), false},
        {"moduleinfo.json written again", entry, newerInfo, true},
        {"moduleinfo.json grown", entry, longerInfo, true},
        {"moduleinfo.json removed", entry, infoGone, true},
        {"moduleinfo.json added", withoutInfo, BundleBinary(entry), true},
        {"recorded in another format", readAsVst2, BundleBinary(entry), true},
    };
    for (const auto& c : cases) {
        const SScanPlan plan = Plan(c.recorded, c.found);
        EXPECT_EQ(c.scanned ? 1u : 0u, plan.work.size()) << c.name;
        EXPECT_EQ(c.scanned ? 0u : 1u, plan.reusedFiles) << c.name;
        EXPECT_TRUE(plan.staleRequests.empty()) << c.name;
    }
}

TEST_F(ScanPlan, ABundleWithoutBinaryNamedWholeIsForgottenOnceItHasOne) {
    SPluginEntry empty = SampleEntry(EStatus::Skipped, kBundle);
    empty.format = EPluginFormat::Vst3;
    const SPluginEntry binary = Vst3BundleEntry(EStatus::Ok, kBundle);
    const SScanPlan plan = Plan(empty, BundleBinary(binary), L"C:\\Plugins\\Demo.vst3");
    EXPECT_EQ(1u, plan.work.size());
    EXPECT_EQ(std::vector<std::string>{kBundle}, plan.staleRequests);
}

}  // namespace
