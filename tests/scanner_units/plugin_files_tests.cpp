// The search for plug-in files in hand-made folder trees: CLAP files and
// bundles beside DLLs, VST3 bundles with binaries of several architectures
// and their moduleinfo.json, single-file modules, and bundles named whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/scan_client.h"
#include "scanner/plugin_files.h"
#include "scratch_folder.h"

namespace {

void MakeFile(const std::wstring& path, const std::string& bytes = "MZ") {
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    }
    WriteBytes(path, bytes);
}

const char kModuleInfo[] = "{\"Name\": \"Demo\", \"Classes\": [],}";

// Every kind of thing a plug-in folder holds.
class CPluginTree {
public:
    CPluginTree() {
        MakeFile(Path(L"effect.dll"));
        MakeFile(Path(L"Synths.CLAP"));
        MakeFile(Path(L"Web.clap\\Web.clap"));
        MakeFile(Path(L"Web.clap\\resources\\helper.dll"));  // part of the bundle, no plug-in
        MakeFile(Path(L"Plain.clap\\inner.dll"));            // no Plain.clap inside: a plain folder
        for (const wchar_t* architecture : {L"x86-win", L"X86_64-WIN", L"arm64ec-win", L"arm64-win"}) {
            MakeFile(Path(L"Demo.vst3\\Contents\\") + architecture + L"\\Demo.vst3");
        }
        MakeFile(Path(L"Demo.vst3\\Contents\\x86_64-win\\helper.dll"));
        MakeFile(Path(L"Demo.vst3\\Contents\\x86-win\\Other.vst3"));  // not named like the bundle
        MakeFile(Path(L"Demo.vst3\\Contents\\MacOS\\Demo"));
        MakeFile(Path(L"Demo.vst3\\Contents\\Resources\\moduleinfo.json"), kModuleInfo);
        MakeFile(Path(L"Empty.vst3\\Contents\\Resources\\moduleinfo.json"), kModuleInfo);
        MakeFile(Path(L"Old\\Single.vst3"));
        MakeFile(Path(L"readme.txt"));
    }

    std::wstring Path(const std::wstring& relative) const { return m_folder.Path(relative); }
    const std::wstring& Root() const { return m_folder.Folder(); }

private:
    CScratchFolder m_folder;
};

struct SExpectedFile {
    std::wstring path;  // relative to the tree
    EPluginFormat format;
    std::wstring bundle;  // relative; empty: none
    bool moduleInfo;
    std::string skipReason;
};

void ExpectFiles(const CPluginTree& tree, const std::vector<SExpectedFile>& expected, const SPluginSearch& search) {
    ASSERT_EQ(expected.size(), search.files.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SExpectedFile& e = expected[i];
        const SPluginFile& file = search.files[i];
        SCOPED_TRACE(WideToUtf8String(e.path));
        EXPECT_EQ(tree.Path(e.path), file.path);
        EXPECT_EQ(e.format, file.format);
        EXPECT_EQ(e.bundle.empty() ? std::wstring() : tree.Path(e.bundle), file.bundle);
        EXPECT_EQ(e.skipReason, file.skipReason);
        if (e.moduleInfo) {
            const std::wstring bundle = e.bundle.empty() ? tree.Path(e.path) : tree.Path(e.bundle);
            EXPECT_EQ(bundle + L"\\Contents\\Resources\\moduleinfo.json", file.moduleInfo);
            EXPECT_EQ(sizeof(kModuleInfo) - 1, file.moduleInfoStamp.size);
            EXPECT_EQ(28u, file.moduleInfoStamp.time.size());
        } else {
            EXPECT_EQ(L"", file.moduleInfo);
            EXPECT_EQ("", file.moduleInfoStamp.time);
        }
    }
}

const std::string kEmptyBundle = "the bundle holds no Windows binary (Contents\\<architecture>-win\\Empty.vst3)";

TEST(PluginFiles, FoldersGiveDllsClapAndVst3FilesAndTheBinariesOfTheirBundles) {
    const CPluginTree tree;
    SPluginSearch search;
    std::string error;
    ASSERT_TRUE(FindPluginFiles({tree.Root()}, &search, &error)) << error;
    const EPluginFormat vst2 = EPluginFormat::Vst2;
    const EPluginFormat clap = EPluginFormat::Clap;
    const EPluginFormat vst3 = EPluginFormat::Vst3;
    ExpectFiles(tree,
                {
                    {L"Demo.vst3\\Contents\\arm64-win\\Demo.vst3", vst3, L"Demo.vst3", true,
                     "no server for arm64-win binaries"},
                    {L"Demo.vst3\\Contents\\arm64ec-win\\Demo.vst3", vst3, L"Demo.vst3", true,
                     "no server for arm64ec-win binaries"},
                    {L"Demo.vst3\\Contents\\x86-win\\Demo.vst3", vst3, L"Demo.vst3", true, ""},
                    {L"Demo.vst3\\Contents\\X86_64-WIN\\Demo.vst3", vst3, L"Demo.vst3", true, ""},
                    {L"effect.dll", vst2, L"", false, ""},
                    {L"Empty.vst3", vst3, L"", true, kEmptyBundle},
                    {L"Old\\Single.vst3", vst3, L"", false, ""},
                    {L"Plain.clap\\inner.dll", vst2, L"", false, ""},
                    {L"Synths.CLAP", clap, L"", false, ""},
                    {L"Web.clap\\Web.clap", clap, L"Web.clap", false, ""},
                },
                search);
    EXPECT_EQ(std::vector<std::wstring>{tree.Root()}, search.folders);
}

TEST(PluginFiles, BundlesAndTheirBinariesNamedOnTheirOwnAreKnownAsSuch) {
    const CPluginTree tree;
    SPluginSearch search;
    std::string error;
    // A bundle named whole is a folder of the search (its gone binaries are
    // forgotten); a binary named on its own keeps its bundle.
    ASSERT_TRUE(FindPluginFiles({tree.Path(L"Web.clap\\"), tree.Path(L"Demo.vst3\\Contents\\x86-win\\Demo.vst3"),
                                 tree.Path(L"Empty.vst3"), tree.Path(L"Plain.clap")},
                                &search, &error))
        << error;
    ExpectFiles(tree,
                {
                    {L"Demo.vst3\\Contents\\x86-win\\Demo.vst3", EPluginFormat::Vst3, L"Demo.vst3", true, ""},
                    {L"Empty.vst3", EPluginFormat::Vst3, L"", true, kEmptyBundle},
                    {L"Plain.clap\\inner.dll", EPluginFormat::Vst2, L"", false, ""},
                    {L"Web.clap\\Web.clap", EPluginFormat::Clap, L"Web.clap", false, ""},
                },
                search);
    std::vector<std::wstring> folders = search.folders;
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ((std::vector<std::wstring>{tree.Path(L"Empty.vst3"), tree.Path(L"Plain.clap"), tree.Path(L"Web.clap")}),
              folders);

    // A bundle inside a folder also given is searched once.
    SPluginSearch twice;
    ASSERT_TRUE(FindPluginFiles({tree.Path(L"Demo.vst3"), tree.Root()}, &twice, &error)) << error;
    EXPECT_EQ(10u, twice.files.size());
}

}  // namespace
