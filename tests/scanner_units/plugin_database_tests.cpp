// The database file and its journal: round trips, what a kill leaves behind,
// damaged files refused and left alone, and the atomic replacement.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "entry_samples.h"
#include "scanner/plugin_database.h"
#include "scratch_folder.h"

namespace {

using nlohmann::ordered_json;

const wchar_t kName[] = L"plugins \xe9t\xe9.json";  // non-ASCII file names work too

// A shell, its sub-plugins, and one entry of every other status.
std::vector<SPluginEntry> Samples() {
    std::vector<SPluginEntry> entries;
    SPluginEntry shell = SampleEntry(EStatus::Ok, "C:\\Plugins\\Bundle.dll");
    shell.report["shells"] = {{"00000002", "Two"}, {"00000001", "One"}};
    entries.push_back(shell);
    entries.push_back(SampleEntry(EStatus::Ok, "C:\\Plugins\\Bundle.dll", "00000001"));
    entries.push_back(SampleEntry(EStatus::Crashed, "C:\\Plugins\\Bundle.dll", "00000002"));
    entries.push_back(SampleEntry(EStatus::Error, "C:\\Plugins\\\xc3\x9c\\Refused.dll"));
    entries.push_back(SampleEntry(EStatus::Timeout, "C:\\Plugins\\hangs.dll"));
    entries.push_back(SampleEntry(EStatus::Skipped, "C:\\Plugins\\arm.dll"));
    return entries;
}

std::vector<std::string> Requests(const CPluginDatabase& database) {
    std::vector<std::string> requests;
    for (const SPluginEntry* entry : database.Ordered()) {
        requests.push_back(entry->request);
    }
    return requests;
}

std::string JournalLine(const SPluginEntry& entry) {
    return EntryToJson(entry).dump() + "\n";
}

class PluginDatabase : public testing::Test {
protected:
    std::wstring File() const { return m_folder.Path(kName); }
    std::wstring Journal() const { return File() + L".journal"; }

    void ExpectLoads(CPluginDatabase* database) {
        std::string error;
        EXPECT_TRUE(database->Load(&error)) << error;
        EXPECT_EQ("", error);
    }

    // Exactly these entries, each with every member.
    static void ExpectHolds(const CPluginDatabase& database, const std::vector<SPluginEntry>& entries) {
        ASSERT_EQ(entries.size(), database.Count());
        for (const SPluginEntry& entry : entries) {
            const SPluginEntry* found = database.Find(entry.request);
            ASSERT_NE(nullptr, found) << entry.request;
            ExpectSameEntry(entry, *found);
        }
    }

    void RecordAll(CPluginDatabase* database, const std::vector<SPluginEntry>& entries) {
        for (const SPluginEntry& entry : entries) {
            std::string error;
            EXPECT_TRUE(database->Record(entry, &error)) << error;
        }
    }

    CScratchFolder m_folder;
};

TEST_F(PluginDatabase, SavedEntriesLoadBackInTheDatabasesOrder) {
    const std::vector<SPluginEntry> samples = Samples();
    {
        CPluginDatabase database(File());
        ExpectLoads(&database);
        EXPECT_EQ(0u, database.Count());
        RecordAll(&database, samples);
        std::string error;
        ASSERT_TRUE(database.Save(&error)) << error;
    }
    EXPECT_FALSE(FileExists(Journal()));
    EXPECT_FALSE(FileExists(File() + L".tmp"));

    // The file is the whole document pretty-printed with two blanks.
    const std::string text = ReadFileBytes(File());
    const ordered_json document = ordered_json::parse(text);
    EXPECT_EQ(document.dump(2) + "\n", text);
    EXPECT_EQ(0u, text.find("{\n  \"formatVersion\": 2,\n  \"plugins\": [\n    {\n      \"request\": "));
    EXPECT_NE(std::string::npos, text.find("\"C:\\\\Plugins\\\\\xc3\x9c\\\\Refused.dll\""));

    CPluginDatabase loaded(File());
    ExpectLoads(&loaded);
    ExpectHolds(loaded, samples);
    EXPECT_EQ(nullptr, loaded.Find("C:\\Plugins\\bundle.dll"));
    EXPECT_EQ((std::vector<std::string>{"C:\\Plugins\\arm.dll", "C:\\Plugins\\Bundle.dll",
                                        "C:\\Plugins\\Bundle.dll>00000002", "C:\\Plugins\\Bundle.dll>00000001",
                                        "C:\\Plugins\\hangs.dll", "C:\\Plugins\\\xc3\x9c\\Refused.dll"}),
              Requests(loaded));
    std::vector<std::string> inFile;
    for (const ordered_json& entry : document["plugins"]) {
        inFile.push_back(entry["request"]);
    }
    EXPECT_EQ(Requests(loaded), inFile);
}

TEST_F(PluginDatabase, EntriesOfEveryFormatLoadBack) {
    SPluginEntry clap = SampleEntry(EStatus::Ok, "C:\\Plugins\\Synths.clap\\Synths.clap");
    clap.format = EPluginFormat::Clap;
    clap.bundle = "C:\\Plugins\\Synths.clap";
    SPluginEntry single = SampleEntry(EStatus::Ok, "C:\\Plugins\\Single.vst3");
    single.format = EPluginFormat::Vst3;
    const std::vector<SPluginEntry> samples = {clap, single, Vst3BundleEntry(EStatus::Ok),
                                               Vst3BundleEntry(EStatus::Skipped, "C:\\Plugins\\Demo.vst3", "arm64ec-win")};
    {
        CPluginDatabase database(File());
        ExpectLoads(&database);
        RecordAll(&database, samples);
        std::string error;
        ASSERT_TRUE(database.Save(&error)) << error;
    }
    CPluginDatabase loaded(File());
    ExpectLoads(&loaded);
    ExpectHolds(loaded, samples);
}

TEST_F(PluginDatabase, VersionOneLoadsWithVst2EntriesAndIsSavedAsVersionTwo) {
    // As version 1 wrote them: entries without "format", the version after them too.
    std::vector<SPluginEntry> samples = Samples();
    ordered_json old = ordered_json::object();
    old["plugins"] = ordered_json::array();
    for (const SPluginEntry& sample : samples) {
        ordered_json entry = EntryToJson(sample);
        entry.erase("format");
        old["plugins"].push_back(entry);
    }
    old["formatVersion"] = 1;
    WriteBytes(File(), old.dump(2) + "\n");
    ordered_json journalEntry = EntryToJson(SampleEntry(EStatus::Ok, "C:\\Plugins\\Late.dll"));
    journalEntry.erase("format");
    WriteBytes(Journal(), journalEntry.dump() + "\n");
    {
        CPluginDatabase database(File());
        ExpectLoads(&database);
        samples.push_back(SampleEntry(EStatus::Ok, "C:\\Plugins\\Late.dll"));
        ExpectHolds(database, samples);
        std::string error;
        ASSERT_TRUE(database.Save(&error)) << error;
    }
    const ordered_json saved = ordered_json::parse(ReadFileBytes(File()));
    EXPECT_EQ(2, saved["formatVersion"]);
    EXPECT_EQ(samples.size(), saved["plugins"].size());
    for (const ordered_json& entry : saved["plugins"]) {
        EXPECT_EQ("vst2", entry["format"]) << entry["request"];
    }
}

TEST_F(PluginDatabase, EmptyDatabaseIsAFileToo) {
    CPluginDatabase database(File());
    ExpectLoads(&database);
    std::string error;
    ASSERT_TRUE(database.Save(&error)) << error;
    EXPECT_EQ("{\n  \"formatVersion\": 2,\n  \"plugins\": []\n}\n", ReadFileBytes(File()));
    CPluginDatabase loaded(File());
    ExpectLoads(&loaded);
    EXPECT_EQ(0u, loaded.Count());
}

TEST_F(PluginDatabase, RecordedEntriesOutliveTheProcessInTheJournal) {
    std::vector<SPluginEntry> samples = Samples();
    {
        CPluginDatabase database(File());
        ExpectLoads(&database);
        RecordAll(&database, {samples[0], samples[1]});
        std::string error;
        ASSERT_TRUE(database.Save(&error)) << error;
        RecordAll(&database, {samples[2]});
        // Written without the flush, a line is as safe from a kill.
        database.SetFlushEachRecord(false);
        RecordAll(&database, {samples[3]});
        // A later result for the same request replaces the earlier one.
        samples[0].status = EStatus::Timeout;
        samples[0].error = "hung";
        samples[0].report = nullptr;
        RecordAll(&database, {samples[0]});
        // Gone without saving, as if killed.
    }
    EXPECT_EQ(JournalLine(samples[2]) + JournalLine(samples[3]) + JournalLine(samples[0]), ReadFileBytes(Journal()));

    CPluginDatabase database(File());
    ExpectLoads(&database);
    ASSERT_EQ(4u, database.Count());
    for (int i = 0; i < 4; ++i) {
        ExpectSameEntry(samples[i], *database.Find(samples[i].request));
    }
    // Loading reads the journal and leaves it; saving takes it in.
    EXPECT_TRUE(FileExists(Journal()));
    std::string error;
    ASSERT_TRUE(database.Save(&error)) << error;
    EXPECT_FALSE(FileExists(Journal()));
    CPluginDatabase saved(File());
    ExpectLoads(&saved);
    EXPECT_EQ(4u, saved.Count());
    EXPECT_EQ(EStatus::Timeout, saved.Find(samples[0].request)->status);
}

TEST_F(PluginDatabase, LineCutShortByAKillIsLeftOut) {
    const std::vector<SPluginEntry> samples = Samples();
    const std::string torn = JournalLine(samples[2]).substr(0, 40);
    WriteBytes(Journal(), JournalLine(samples[0]) + JournalLine(samples[1]) + torn);
    {
        CPluginDatabase database(File());
        ExpectLoads(&database);
        EXPECT_EQ(2u, database.Count());
        EXPECT_EQ(nullptr, database.Find(samples[2].request));
        // The next line starts where the cut one started.
        RecordAll(&database, {samples[3]});
    }
    EXPECT_EQ(JournalLine(samples[0]) + JournalLine(samples[1]) + JournalLine(samples[3]), ReadFileBytes(Journal()));
    CPluginDatabase database(File());
    ExpectLoads(&database);
    EXPECT_EQ(3u, database.Count());

    // A journal that is nothing but a cut line.
    WriteBytes(Journal(), torn);
    CPluginDatabase cut(File());
    ExpectLoads(&cut);
    EXPECT_EQ(0u, cut.Count());
    RecordAll(&cut, {samples[4]});
    EXPECT_EQ(JournalLine(samples[4]), ReadFileBytes(Journal()));
}

TEST_F(PluginDatabase, DamagedFilesAreRefusedAndLeftAsTheyAre) {
    const std::string good = JournalLine(Samples()[0]);
    ordered_json entry = EntryToJson(Samples()[3]);
    entry["fileSize"] = "big";
    const std::string entries = "[" + EntryToJson(Samples()[0]).dump() + "," + entry.dump() + "]";
    ordered_json withoutFormat = EntryToJson(Samples()[0]);
    withoutFormat.erase("format");
    struct {
        const char* name;
        std::string database;
        std::string journal;  // empty: none
        const char* error;     // the start of it, after the file's name
    } cases[] = {
        {"cut short", "{\"formatVersion\": 1, \"plugins\": [ {\"request\": ", "",
         ": not a readable plug-in database (left as it is): [json.exception.parse_error.101] parse error at "
         "line 1, column "},
        {"not JSON", "plugins", "", ": not a readable plug-in database (left as it is): [json.exception.parse_error"},
        {"empty file", "", "", ": not a readable plug-in database (left as it is): [json.exception.parse_error"},
        {"an array", "[]", "", ": not a readable plug-in database (left as it is): the database must be a JSON object"},
        {"no version", "{\"plugins\": []}", "", ": not a readable plug-in database (left as it is): "
                                                  "\"formatVersion\" is missing"},
        {"newer version", "{\"formatVersion\": 3, \"plugins\": []}", "",
         ": not a readable plug-in database (left as it is): \"formatVersion\" is 3, this program reads versions 1 "
         "to 2"},
        {"newer version after its entries", "{\"plugins\": " + entries + ", \"formatVersion\": 3}", "",
         ": not a readable plug-in database (left as it is): \"formatVersion\" is 3, this program reads versions 1 "
         "to 2"},
        {"version zero", "{\"formatVersion\": 0, \"plugins\": []}", "",
         ": not a readable plug-in database (left as it is): \"formatVersion\" is 0, this program reads versions 1 "
         "to 2"},
        {"entry without format", "{\"formatVersion\": 2, \"plugins\": [" + withoutFormat.dump() + "]}", "",
         ": not a readable plug-in database (left as it is): entry 1 of \"plugins\": \"format\" is missing"},
        {"no plugins", "{\"formatVersion\": 1}", "",
         ": not a readable plug-in database (left as it is): \"plugins\" must be an array of entries"},
        {"plugins an object", "{\"formatVersion\": 1, \"plugins\": {\"a\": {}}}", "",
         ": not a readable plug-in database (left as it is): \"plugins\" must be an array of entries"},
        {"plugin a number", "{\"formatVersion\": 1, \"plugins\": [1]}", "",
         ": not a readable plug-in database (left as it is): \"plugins\" must be an array of entries"},
        {"entry of a wrong type", "{\"formatVersion\": 1, \"plugins\": " + entries + "}", "",
         ": not a readable plug-in database (left as it is): entry 2 of \"plugins\": \"fileSize\" must be a whole "
         "number"},
        {"journal line not JSON", "", good + "{\"request\": 1\n" + good, ".journal: line 2 (left as it is): not a JSON entry"},
        {"journal entry wrong", "", good + entry.dump() + "\n", ".journal: line 2 (left as it is): \"fileSize\" must be"},
    };
    for (const auto& c : cases) {
        DeleteFileW(File().c_str());
        DeleteFileW(Journal().c_str());
        if (!c.database.empty() || c.journal.empty()) {
            WriteBytes(File(), c.database);
        }
        if (!c.journal.empty()) {
            WriteBytes(Journal(), c.journal);
        }
        CPluginDatabase database(File());
        std::string error;
        EXPECT_FALSE(database.Load(&error)) << c.name;
        EXPECT_NE(std::string::npos, error.find("plugins \xc3\xa9t\xc3\xa9.json" + std::string(c.error)))
            << c.name << ": " << error;
        EXPECT_EQ(0u, database.Count()) << c.name;

        // Nothing replaces or changes what could not be read.
        EXPECT_FALSE(database.Record(Samples()[4], &error)) << c.name;
        EXPECT_NE(std::string::npos, error.find("not written, since it could not be loaded")) << error;
        EXPECT_FALSE(database.Save(&error)) << c.name;
        EXPECT_NE(std::string::npos, error.find("not saved, since it could not be loaded")) << error;
        if (!c.database.empty() || c.journal.empty()) {
            EXPECT_EQ(c.database, ReadFileBytes(File())) << c.name;
        }
        EXPECT_EQ(c.journal, ReadFileBytes(Journal())) << c.name;
        EXPECT_FALSE(FileExists(File() + L".tmp")) << c.name;
    }
}

TEST_F(PluginDatabase, ReplacementIsAllOrNothing) {
    CPluginDatabase database(File());
    ExpectLoads(&database);
    RecordAll(&database, Samples());
    std::string error;
    ASSERT_TRUE(database.Save(&error)) << error;
    const std::string saved = ReadFileBytes(File());
    database.RemoveIf([](const SPluginEntry& entry) { return entry.path == "C:\\Plugins\\Bundle.dll"; });
    EXPECT_EQ(3u, database.Count());

    // The file held open by a reader that does not share deletion: it cannot
    // be replaced, and stays whole.
    HANDLE reader = CreateFileW(File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    EXPECT_FALSE(database.Save(&error));
    EXPECT_NE(std::string::npos, error.find(": cannot be replaced: ")) << error;
    CloseHandle(reader);
    EXPECT_EQ(saved, ReadFileBytes(File()));
    EXPECT_FALSE(FileExists(File() + L".tmp"));

    // No room for the temporary file: the database stays as it was.
    ASSERT_TRUE(CreateDirectoryW((File() + L".tmp").c_str(), nullptr));
    EXPECT_FALSE(database.Save(&error));
    EXPECT_NE(std::string::npos, error.find(".tmp: cannot be created: ")) << error;
    EXPECT_EQ(saved, ReadFileBytes(File()));
    RemoveDirectoryW((File() + L".tmp").c_str());

    ASSERT_TRUE(database.Save(&error)) << error;
    CPluginDatabase loaded(File());
    ExpectLoads(&loaded);
    EXPECT_EQ((std::vector<std::string>{"C:\\Plugins\\arm.dll", "C:\\Plugins\\hangs.dll",
                                        "C:\\Plugins\\\xc3\x9c\\Refused.dll"}),
              Requests(loaded));
}

TEST_F(PluginDatabase, ShellListingFewerSubPluginsLosesTheOthersEntriesOnly) {
    CPluginDatabase database(File());
    ExpectLoads(&database);
    std::vector<SPluginEntry> samples = Samples();
    // A file whose name begins with the shell's, and a sub-plugin of it.
    samples.push_back(SampleEntry(EStatus::Ok, "C:\\Plugins\\Bundle.dll2"));
    samples.push_back(SampleEntry(EStatus::Ok, "C:\\Plugins\\Bundle.dll2", "00000001"));
    RecordAll(&database, samples);
    database.RemoveUnlistedSubPlugins("C:\\Plugins\\Bundle.dll", {"00000002", "00000003"});
    EXPECT_EQ(nullptr, database.Find("C:\\Plugins\\Bundle.dll>00000001"));
    EXPECT_EQ(samples.size() - 1, database.Count());
    database.RemoveUnlistedSubPlugins("C:\\Plugins\\Bundle.dll", {});
    EXPECT_EQ((std::vector<std::string>{"C:\\Plugins\\arm.dll", "C:\\Plugins\\Bundle.dll",
                                        "C:\\Plugins\\Bundle.dll2", "C:\\Plugins\\Bundle.dll2>00000001",
                                        "C:\\Plugins\\hangs.dll", "C:\\Plugins\\\xc3\x9c\\Refused.dll"}),
              Requests(database));
}

TEST_F(PluginDatabase, WorkersRecordAtTheSameTime) {
    CPluginDatabase database(File());
    ExpectLoads(&database);
    const int kWorkers = 4;
    const int kEach = 100;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&database, worker] {
            for (int i = 0; i < kEach; ++i) {
                const std::string path = "C:\\W" + std::to_string(worker) + "\\" + std::to_string(i) + ".dll";
                std::string error;
                EXPECT_TRUE(database.Record(SampleEntry(EStatus::Ok, path), &error)) << error;
                EXPECT_NE(nullptr, database.Find(path));
                EXPECT_GT(database.Ordered().size(), 0u);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(size_t(kWorkers * kEach), database.Count());
    CPluginDatabase fromJournal(File());
    ExpectLoads(&fromJournal);
    EXPECT_EQ(size_t(kWorkers * kEach), fromJournal.Count());
}

}  // namespace
