// The fixtures are the instruments of the scan tests: a fixture that answers
// the wrong thing, or records its calls wrongly, makes those tests prove
// nothing. Each one is loaded here and driven the way a host would.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "scan/vst2.h"
#include "tests/plugins/test_host.h"

namespace {

std::wstring FixturePath(const char* fixture) {
    return BuiltPluginPath(L"fixtures", fixture);
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::ifstream file(path.c_str(), std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One fixture library, loaded with an empty call log.
class CLoadedFixture {
public:
    explicit CLoadedFixture(const char* fixture) : m_path(FixturePath(fixture)) {
        DeleteFileW(CallsPath().c_str());
        m_module = LoadLibraryW(m_path.c_str());
    }
    ~CLoadedFixture() {
        if (m_module) {
            FreeLibrary(m_module);
        }
    }
    HMODULE Module() const { return m_module; }
    std::wstring CallsPath() const { return m_path + L".calls"; }
    std::vector<std::string> Calls() const { return ReadLines(CallsPath()); }

    AEffect* Enter(const char* entryName) { return EnterPlugin(m_module, entryName); }

private:
    std::wstring m_path;
    HMODULE m_module = nullptr;
};

const char* const kMidiQuestions[] = {"receiveVstMidiEvent", "receiveVstEvents", "sendVstMidiEvent",
                                      "sendVstEvents"};

struct SIdentityCase {
    const char* fixture;
    const char* entry;
    std::string name;
    std::string vendor;
    int32_t uniqueID;
    int32_t category;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t vendorVersion;
    intptr_t canDo[4];
    bool wantsMidi;
};

const SIdentityCase kIdentityCases[] = {
    {"effect", "VSTPluginMain", "Fixture Effect", "Fixture Vendor", 0x46784566, 1, 2, 2, 0, 1234,
     {-1, -1, -1, -1}, false},
    {"synth", "VSTPluginMain", "Fixture Synth", "Fixture Vendor", 0x46785379, 10, 0, 2,
     effFlagsIsSynth | effFlagsCanDoubleReplacing, 1234, {1, -1, -1, -1}, false},
    {"category0_inputs", "VSTPluginMain", "Fixture Category0 Inputs", "Fixture Vendor", 0x46785532,
     0, 2, 2, 0, 1234, {-1, -1, -1, -1}, false},
    {"category0_no_inputs", "VSTPluginMain", "Fixture Category0 No Inputs", "Fixture Vendor",
     0x46785530, 0, 0, 2, 0, 1234, {-1, -1, -1, -1}, false},
    {"category0_negative_inputs", "VSTPluginMain", "Fixture Category0 Negative Inputs",
     "Fixture Vendor", 0x4678556E, 0, -1, 2, 0, 1234, {-1, -1, -1, -1}, false},
    {"main_only", "main", "Fixture Main Only", "Fixture Vendor", 0x46784D6F, 1, 2, 2, 0, 1234,
     {-1, -1, -1, -1}, false},
    {"both_entries", "VSTPluginMain", "Entered VSTPluginMain", "Fixture Vendor", 0x46784245, 1, 2,
     2, 0, 1234, {-1, -1, -1, -1}, false},
    {"both_entries", "main", "Entered main", "Fixture Vendor", 0x46784245, 1, 2, 2, 0, 1234,
     {-1, -1, -1, -1}, false},
    {"jbridge", "VSTPluginMain", "Fixture Jbridge", "Fixture Vendor", 0x46784A42, 1, 2, 2, 0, 1234,
     {-1, -1, -1, -1}, false},
    {"cando_zero", "VSTPluginMain", "Fixture Cando Zero", "Fixture Vendor", 0x46784B30, 1, 2, 2, 0,
     1234, {0, 0, 0, 0}, false},
    {"cando_second", "VSTPluginMain", "Fixture Cando Second", "Fixture Vendor", 0x46784B32, 1, 2,
     2, 0, 1234, {-1, 1, -1, 1}, false},
    {"cando_one", "VSTPluginMain", "Fixture Cando One", "Fixture Vendor", 0x46784B31, 1, 2, 2, 0,
     1234, {1, -1, 1, -1}, false},
    {"want_midi", "VSTPluginMain", "Fixture Want Midi", "Fixture Vendor", 0x4678574D, 1, 2, 2, 0,
     1234, {-1, -1, -1, -1}, true},
    {"version_product", "VSTPluginMain", "Fixture Version Product", "Fixture Vendor", 0x46785632,
     1, 2, 2, 0, 0, {-1, -1, -1, -1}, false},
    {"version_none", "VSTPluginMain", "Fixture Version None", "Fixture Vendor", 0x4678564E, 1, 2,
     2, 0, 0, {-1, -1, -1, -1}, false},
    {"close_frees", "VSTPluginMain", "Fixture Close Frees", "Fixture Vendor", 0x4678434C, 1, 2, 2,
     0, 1234, {-1, -1, -1, -1}, false},
    {"unterminated_name", "VSTPluginMain", std::string(512, 'N'), std::string(512, 'V'),
     0x46785554, 1, 2, 2, 0, 1234, {-1, -1, -1, -1}, false},
    {"null_effect_callback", "VSTPluginMain", "Host 2400", "Fixture Vendor", 0x46784856, 1, 2, 2,
     0, 1234, {-1, -1, -1, -1}, false},
    {"early_product", "VSTPluginMain", "Fixture Early Product", "Rorore Software / Devoradir",
     0x46784550, 1, 2, 2, 0, 1234, {-1, -1, -1, -1}, false},
    {"prints_stdout", "VSTPluginMain", "Fixture Prints Stdout", "Fixture Vendor", 0x4678504F, 1, 2,
     2, 0, 1234, {-1, -1, -1, -1}, false},
    {"small_object", "VSTPluginMain", "Fixture Small Object", "Fixture Vendor", 0x4678534F, 1, 2,
     2, 0, 1234, {-1, -1, -1, -1}, false},
    // Read through the scan's declaration of the object from one declared apart.
    {"published_layout", "VSTPluginMain", "Fixture Published Layout", "Fixture Vendor", 0x4678504C, 1,
     3, 5, effFlagsCanDoubleReplacing, 1234, {-1, -1, -1, -1}, false},
};

TEST(FixtureTest, AnswersItsIdentityAndRecordsEveryCall) {
    for (const SIdentityCase& expected : kIdentityCases) {
        SCOPED_TRACE(std::string(expected.fixture) + " through " + expected.entry);
        CLoadedFixture fixture(expected.fixture);
        ASSERT_NE(fixture.Module(), nullptr);
        AEffect* effect = fixture.Enter(expected.entry);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->magic, kEffectMagic);
        EXPECT_EQ(effect->uniqueID, expected.uniqueID);
        EXPECT_EQ(effect->numInputs, expected.numInputs);
        EXPECT_EQ(effect->numOutputs, expected.numOutputs);
        EXPECT_EQ(effect->flags, expected.flags);
        EXPECT_EQ(g_testHostWantedMidi, expected.wantsMidi);

        EXPECT_EQ(QueryText(effect, effGetEffectName), expected.name);
        EXPECT_EQ(QueryText(effect, effGetVendorString), expected.vendor);
        EXPECT_EQ(QueryText(effect, effGetProductString), "Fixture Product");
        EXPECT_EQ(Dispatch(effect, effGetPlugCategory), expected.category);
        std::vector<std::string> expectedCalls = {expected.entry, "dispatcher 45", "dispatcher 47",
                                                  "dispatcher 48", "dispatcher 35"};
        for (int question = 0; question < 4; ++question) {
            char ability[32];
            strcpy(ability, kMidiQuestions[question]);
            EXPECT_EQ(Dispatch(effect, effCanDo, ability), expected.canDo[question]) << ability;
            expectedCalls.push_back(std::string("dispatcher 51 ") + ability);
        }
        EXPECT_EQ(Dispatch(effect, effGetVendorVersion), expected.vendorVersion);
        Dispatch(effect, effClose);
        expectedCalls.insert(expectedCalls.end(), {"dispatcher 49", "dispatcher 1"});
        EXPECT_EQ(fixture.Calls(), expectedCalls);
    }
}

TEST(FixtureTest, ExportsOnlyTheEntryPointsOfItsCase) {
    struct SExportCase {
        const char* fixture;
        bool vstPluginMain;
        bool main;
        bool jBridgeBootstrap;
    };
    const SExportCase cases[] = {{"effect", true, false, false},
                                 {"main_only", false, true, false},
                                 {"both_entries", true, true, false},
                                 {"jbridge", true, false, true},
                                 {"no_entry", false, false, false}};
    for (const SExportCase& expected : cases) {
        SCOPED_TRACE(expected.fixture);
        CLoadedFixture fixture(expected.fixture);
        ASSERT_NE(fixture.Module(), nullptr);
        EXPECT_EQ(GetProcAddress(fixture.Module(), "VSTPluginMain") != nullptr,
                  expected.vstPluginMain);
        EXPECT_EQ(GetProcAddress(fixture.Module(), "main") != nullptr, expected.main);
        EXPECT_EQ(GetProcAddress(fixture.Module(), "JBridgeBootstrap") != nullptr,
                  expected.jBridgeBootstrap);
        // A DllMain or helper that leaked out as an export would be a second way in.
        EXPECT_EQ(GetProcAddress(fixture.Module(), "DllMain"), nullptr);
        EXPECT_EQ(GetProcAddress(fixture.Module(), "FixtureMainEntry"), nullptr);
    }
}

TEST(FixtureTest, RefusableObjectsAreRecordedAsEntered) {
    CLoadedFixture badMagic("bad_magic");
    AEffect* effect = badMagic.Enter("VSTPluginMain");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, 0x12345678);
    EXPECT_EQ(badMagic.Calls(), std::vector<std::string>{"VSTPluginMain"});

    CLoadedFixture nullEntry("null_entry");
    EXPECT_EQ(nullEntry.Enter("VSTPluginMain"), nullptr);
    EXPECT_EQ(nullEntry.Calls(), std::vector<std::string>{"VSTPluginMain"});
}

TEST(FixtureTest, ShellNamesItsSubPluginsAndBuildsEachByCurrentId) {
    CLoadedFixture fixture("shell");
    g_testHostCurrentId = 0;
    AEffect* shell = fixture.Enter("VSTPluginMain");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(QueryText(shell, effGetEffectName), "Fixture Shell");
    EXPECT_EQ(Dispatch(shell, effGetPlugCategory), kPlugCategShell);
    ExpectSubPlugins(AskSubPlugins(shell, 10), {{0x53684131, "Shell Alpha"},
                                                {0x53684132, "Shell Beta"},
                                                {0x53684131, "Duplicate Alpha"},
                                                {0x53684133, "Caf\xE9 \xFF"},
                                                {0, ""}});
    Dispatch(shell, effClose);

    // Created again, the shell starts its list from the top.
    shell = fixture.Enter("VSTPluginMain");
    ASSERT_NE(shell, nullptr);
    ExpectSubPlugins(AskSubPlugins(shell, 1), {{0x53684131, "Shell Alpha"}});
    Dispatch(shell, effClose);

    g_testHostCurrentId = 0x53684131;
    AEffect* alpha = fixture.Enter("VSTPluginMain");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->uniqueID, 0x53684131);
    EXPECT_EQ(QueryText(alpha, effGetEffectName), "Shell Alpha");
    EXPECT_EQ(Dispatch(alpha, effGetPlugCategory), kPlugCategEffect);
    Dispatch(alpha, effClose);

    g_testHostCurrentId = 0x53684133;
    AEffect* cafe = fixture.Enter("VSTPluginMain");
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(QueryText(cafe, effGetEffectName), "Caf\xE9 \xFF");
    Dispatch(cafe, effClose);

    g_testHostCurrentId = 0x12345678;
    EXPECT_EQ(fixture.Enter("VSTPluginMain"), nullptr);
    g_testHostCurrentId = 0;

    const std::vector<std::string> expectedCalls = {
        "VSTPluginMain", "dispatcher 45", "dispatcher 35", "dispatcher 70", "dispatcher 70",
        "dispatcher 70", "dispatcher 70", "dispatcher 70", "dispatcher 1",
        "VSTPluginMain", "dispatcher 70", "dispatcher 1",
        "VSTPluginMain", "dispatcher 45", "dispatcher 35", "dispatcher 1",
        "VSTPluginMain", "dispatcher 45", "dispatcher 1",
        "VSTPluginMain"};
    EXPECT_EQ(fixture.Calls(), expectedCalls);
}

TEST(FixtureTest, OddShellsKeepTheirListShape) {
    CLoadedFixture empty("shell_empty");
    AEffect* shell = empty.Enter("VSTPluginMain");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(Dispatch(shell, effGetPlugCategory), kPlugCategShell);
    ExpectSubPlugins(AskSubPlugins(shell, 10), {{0, ""}});
    Dispatch(shell, effClose);

    CLoadedFixture endless("endless_shell");
    shell = endless.Enter("VSTPluginMain");
    ASSERT_NE(shell, nullptr);
    const std::vector<SSubPluginAnswer> answers = AskSubPlugins(shell, 3000);
    ASSERT_EQ(answers.size(), 3000u);
    EXPECT_EQ(answers.front().name, "Sub 1");
    EXPECT_EQ(answers.back().id, 3000);
    EXPECT_EQ(answers.back().name, "Sub 3000");
    Dispatch(shell, effClose);

    CLoadedFixture duplicates("endless_duplicates");
    shell = duplicates.Enter("VSTPluginMain");
    ASSERT_NE(shell, nullptr);
    ExpectSubPlugins(AskSubPlugins(shell, 3), {{7, "ready:"}, {7, "ready:"}, {7, "ready:"}});
    Dispatch(shell, effClose);
}

TEST(FixtureTest, SmallObjectEndsAtAnInaccessiblePage) {
    CLoadedFixture fixture("small_object");
    AEffect* effect = fixture.Enter("VSTPluginMain");
    ASSERT_NE(effect, nullptr);
    MEMORY_BASIC_INFORMATION behind = {};
    ASSERT_NE(VirtualQuery(reinterpret_cast<char*>(effect) + sizeof(AEffect), &behind, sizeof behind), 0u);
    EXPECT_EQ(behind.BaseAddress, reinterpret_cast<char*>(effect) + sizeof(AEffect));
    EXPECT_EQ(behind.Protect, static_cast<DWORD>(PAGE_NOACCESS));
    Dispatch(effect, effClose);
}

TEST(FixtureTest, CloseFreesReleasesTheObjectMemory) {
    CLoadedFixture fixture("close_frees");
    AEffect* effect = fixture.Enter("VSTPluginMain");
    ASSERT_NE(effect, nullptr);
    Dispatch(effect, effClose);
    MEMORY_BASIC_INFORMATION object = {};
    ASSERT_NE(VirtualQuery(effect, &object, sizeof object), 0u);
    EXPECT_EQ(object.State, static_cast<DWORD>(MEM_FREE));
}

TEST(FixtureTest, MarksAndVersionResources) {
    CLoadedFixture synthEdit("synthedit");
    EXPECT_NE(FindResourceW(synthEdit.Module(), MAKEINTRESOURCEW(165), L"SE1"), nullptr);
    CLoadedFixture effect("effect");
    EXPECT_EQ(FindResourceW(effect.Module(), MAKEINTRESOURCEW(165), L"SE1"), nullptr);

    struct SVersionCase {
        const char* fixture;
        DWORD productMS, productLS, fileMS, fileLS;
    };
    const SVersionCase cases[] = {
        {"version_product", 0x00020000, 0, 0x00010002, 0x00030004},
        {"version_file_only", 0, 0, 0x00010002, 0x00030004},
        {"version_65535", 0x0001FFFF, 0x00000007, 0x00010002, 0x00030004},
    };
    for (const SVersionCase& expected : cases) {
        SCOPED_TRACE(expected.fixture);
        const std::wstring path = FixturePath(expected.fixture);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_NE(size, 0u);
        std::vector<char> data(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), handle, size, data.data()));
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(info->dwProductVersionMS, expected.productMS);
        EXPECT_EQ(info->dwProductVersionLS, expected.productLS);
        EXPECT_EQ(info->dwFileVersionMS, expected.fileMS);
        EXPECT_EQ(info->dwFileVersionLS, expected.fileLS);
    }
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeW(FixturePath("version_none").c_str(), &handle), 0u);
}

}  // namespace
