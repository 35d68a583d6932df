// Bundles scanned by the library where no server is asked: binaries of other
// architectures, machine types without a server, bundles without binaries,
// and their moduleinfo.json read into the entries and watched by the cache.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/scan_client.h"
#include "scanner/scan_plugins.h"
#include "scratch_folder.h"
#include "tests/support/pe_bytes.h"
#include "tests/support/test_paths.h"

namespace {

const uint16_t kX64 = 0x8664;
const uint16_t kArm64 = 0xAA64;
const char kModuleInfo[] = "{\"Name\": \"A\", /* made by hand */ \"Classes\": [],}";

void MakeFile(const std::wstring& path, const std::string& bytes) {
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    }
    WriteBytes(path, bytes);
}

class ScanBundles : public testing::Test {
protected:
    ScanBundles() {
        MakeFile(Path(L"A.vst3\\Contents\\x86_64-win\\A.vst3"), DllHeaderBytes(kX64));
        MakeFile(Path(L"A.vst3\\Contents\\arm64ec-win\\A.vst3"), DllHeaderBytes(kX64));  // ARM64EC claims x64
        MakeFile(Path(L"A.vst3\\Contents\\Resources\\moduleinfo.json"), kModuleInfo);
        MakeFile(Path(L"B.vst3\\Contents\\x86-win\\B.vst3"), DllHeaderBytes(kArm64));  // the header decides
        MakeFile(Path(L"B.vst3\\Contents\\Resources\\moduleinfo.json"), "{\"Name\": ");
        MakeFile(Path(L"Empty.vst3\\Contents\\Resources\\readme.txt"), "");
        MakeFile(Path(L"W.clap\\W.clap"), DllHeaderBytes(kX64));
    }

    std::wstring Path(const std::wstring& relative) const { return m_folder.Path(L"Plug-ins\\" + relative); }
    std::string Request(const std::wstring& relative) const { return WideToUtf8String(Path(relative)); }

    SScanResult Scan() {
        SScanOptions options;
        options.servers = {{EMachine::X86, ServerPath(), true},
                           {EMachine::X64, m_folder.Path(L"no-x64-server.exe"), false}};
        CPluginDatabase database(m_folder.Path(L"plugins.json"));
        std::string error;
        EXPECT_TRUE(database.Load(&error)) << error;
        SScanCallbacks callbacks;
        callbacks.entryFinished = [&](const SPluginEntry& entry) { m_finished[entry.request] = entry; };
        callbacks.pluginFound = [&](const SPluginView& plugin) { m_plugins.push_back(plugin.name); };
        const SScanResult result = ScanPlugins({m_folder.Path(L"Plug-ins")}, options, database, callbacks);
        EXPECT_TRUE(result.completed) << result.error;
        return result;
    }

    CScratchFolder m_folder;
    std::map<std::string, SPluginEntry> m_finished;
    std::vector<std::string> m_plugins;
};

TEST_F(ScanBundles, BinariesGoByTheirHeaderOrAreSkippedForTheirArchitecture) {
    const SScanResult result = Scan();
    EXPECT_EQ(5u, result.filesFound);
    EXPECT_EQ(0u, result.serversStarted);
    EXPECT_TRUE(m_plugins.empty());
    const struct {
        std::wstring path;
        EPluginFormat format;
        std::wstring bundle;
        EMachine machine;
        std::string error;
        bool moduleInfo;
        std::vector<std::string> warnings;
    } cases[] = {
        {L"A.vst3\\Contents\\arm64ec-win\\A.vst3", EPluginFormat::Vst3, L"A.vst3", EMachine::X64,
         "no server for arm64ec-win binaries", true, {}},
        {L"A.vst3\\Contents\\x86_64-win\\A.vst3", EPluginFormat::Vst3, L"A.vst3", EMachine::X64,
         "no server for x64 DLLs", true, {}},
        {L"B.vst3\\Contents\\x86-win\\B.vst3", EPluginFormat::Vst3, L"B.vst3", EMachine::Arm64,
         "no server for arm64 DLLs", false,
         {"moduleinfo.json is not valid JSON: parse error at line 1, column 10: syntax error while parsing value - "
          "unexpected end of input; expected '[', '{', or a literal"}},
        {L"Empty.vst3", EPluginFormat::Vst3, L"", EMachine::Unknown,
         "the bundle holds no Windows binary (Contents\\<architecture>-win\\Empty.vst3)", false, {}},
        {L"W.clap\\W.clap", EPluginFormat::Clap, L"W.clap", EMachine::X64, "no server for x64 DLLs", false, {}},
    };
    ASSERT_EQ(5u, m_finished.size());
    for (const auto& c : cases) {
        const std::string request = Request(c.path);
        SCOPED_TRACE(request);
        ASSERT_EQ(1u, m_finished.count(request));
        const SPluginEntry& entry = m_finished[request];
        EXPECT_EQ(EStatus::Skipped, entry.status);
        EXPECT_EQ(c.format, entry.format);
        EXPECT_EQ(c.bundle.empty() ? std::string() : Request(c.bundle), entry.bundle);
        EXPECT_EQ(c.machine, entry.machine);
        EXPECT_EQ(c.error, entry.error);
        EXPECT_EQ(c.warnings, entry.warnings);
        EXPECT_EQ(c.moduleInfo ? R"({"Name":"A","Classes":[]})" : "null", entry.moduleInfo.dump());
    }
    // The broken moduleinfo.json is watched all the same, so that mending it is seen.
    EXPECT_EQ(9u, m_finished[Request(L"B.vst3\\Contents\\x86-win\\B.vst3")].moduleInfoSize);
}

TEST_F(ScanBundles, ABundleIsScannedAgainWhenItsModuleInfoChanges) {
    Scan();
    m_finished.clear();
    EXPECT_EQ(5u, Scan().filesReused);
    EXPECT_TRUE(m_finished.empty());

    MakeFile(Path(L"A.vst3\\Contents\\Resources\\moduleinfo.json"), "{\"Name\": \"A2\", \"Classes\": []}");
    const SScanResult result = Scan();
    EXPECT_EQ(2u, result.filesScanned);
    EXPECT_EQ(3u, result.filesReused);
    ASSERT_EQ(2u, m_finished.size());
    for (const auto& finished : m_finished) {
        EXPECT_EQ("A2", finished.second.moduleInfo["Name"]) << finished.first;
    }
}

}  // namespace
