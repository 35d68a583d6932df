// The inventory page's text: escaping, counts, rows and problems; and the
// standard folders as --folders prints them.
#include "scan_tool/inventory_page.h"

#include <gtest/gtest.h>

#include "scan_tool/folder_list.h"
#include "scan_tool/html_text.h"
#include "scan_tool/inventory_counts.h"
#include "scan_tool/inventory_problems.h"

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The number on the tile `key`, -1 when there is no such tile.
long TileCount(const std::string& page, const std::string& key) {
    const std::string start = "data-tile=\"" + key + "\"><span class=\"tile-count\">";
    const size_t at = page.find(start);
    return at == std::string::npos ? -1 : std::stol(page.substr(at + start.size()));
}

SPluginEntry Vst2(const std::string& path, EMachine machine, const std::string& name, int category) {
    SPluginEntry entry;
    entry.request = entry.path = path;
    entry.machine = machine;
    entry.status = EStatus::Ok;
    entry.report = {{"id", "4F6E6531"},   {"name", name},        {"vendor", "Maker & Sons"}, {"version", "1.2"},
                    {"error", ""},        {"numInputs", 2},      {"numOutputs", 2},          {"wantsMidi", true},
                    {"sendsMidi", false}, {"category", category}};
    entry.scannedAt = "2026-12-12T10:11:12.1234567Z";
    return entry;
}

SPluginEntry Problem(const std::string& request, EStatus status, const std::string& error,
                     EPluginFormat format = EPluginFormat::Vst2) {
    SPluginEntry entry;
    entry.request = entry.path = request;
    entry.format = format;
    entry.machine = EMachine::X86;
    entry.status = status;
    entry.error = error;
    entry.scannedAt = "2026-12-12T09:00:00.0000000Z";
    return entry;
}

// A database of every kind of entry: plug-ins of both machine types, a shell
// with a sub-plugin that answered and one that crashed, and one entry of
// every other status.
struct SSampleDatabase {
    std::vector<SPluginEntry> entries;
    std::vector<const SPluginEntry*> Pointers() const {
        std::vector<const SPluginEntry*> pointers;
        for (const SPluginEntry& entry : entries) {
            pointers.push_back(&entry);
        }
        return pointers;
    }
};

SSampleDatabase SampleDatabase() {
    SSampleDatabase database;
    auto& e = database.entries;
    e.push_back(Vst2("C:\\P\\<b>Bold</b>.dll", EMachine::X64, "<script>alert(\"x\")</script>", 2));
    e.push_back(Vst2("C:\\P\\Shell.dll", EMachine::X86, "Shell", 10));
    e.back().report["shells"] = {{"53684131", "Sub \"One\""}, {"53684132", "Sub <Two>"}};
    e.push_back(Vst2("C:\\P\\Shell.dll", EMachine::X86, "Sub \"One\"", 1));
    e.back().request = "C:\\P\\Shell.dll>53684131";
    e.back().shellId = "53684131";
    e.push_back(Problem("C:\\P\\Shell.dll>53684132", EStatus::Crashed, "the server ended with exit code 9"));
    e.back().path = "C:\\P\\Shell.dll";
    e.back().shellId = "53684132";
    e.back().crash.exceptionCode = "C0000005";
    e.back().crash.module = "Shell.dll";
    e.back().crash.offset = "0001A2F0";
    e.back().crash.address = "00000000";
    e.back().crash.via = kViaReturnAddress;
    e.back().crash.dump = "C:\\dumps\\0\\VuziRoduzo-x86-1.mdmp";
    e.push_back(Problem("C:\\P\\Crash & Burn.clap", EStatus::Crashed, "the server ended with exit code 3",
                        EPluginFormat::Clap));
    e.back().crash.exitCode = 3;
    e.push_back(Problem("C:\\P\\Hangs.dll", EStatus::Timeout, "no answer for 30 s; the server was stopped"));
    e.push_back(Problem("C:\\P\\Refused.vst3", EStatus::Error, "Entry point <none> found", EPluginFormat::Vst3));
    e.push_back(Problem("C:\\P\\Arm.dll", EStatus::Skipped, "no server for arm64 DLLs"));
    e.back().machine = EMachine::Arm64;
    e.push_back(Vst2("C:\\P\\Synth.dll", EMachine::X86, "Synth", 2));
    return database;
}

TEST(HtmlText, EscapesWhatHtmlReadsAsMarkupAndReplacesControlCharacters) {
    const struct {
        std::string text;
        std::string html;
    } cases[] = {
        {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
        {"Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
        {std::string("a\0b\x01\x1F\x7F", 6),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"tab\tline\r\n", "tab\tline\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.html, HtmlEscaped(c.text)) << c.text;
    }
}

TEST(InventoryPage, HostileTextsStayTextEverywhere) {
    SSampleDatabase database = SampleDatabase();
    database.entries[0].report["vendor"] = "</td><img src=x onerror=alert(1)>";
    database.entries[0].report["version"] = "\"><script>";
    SInventoryContext context;
    context.writtenAt = "2026-12-12T12:00:00.0000000Z";
    context.computer = "<STUDIO>";
    context.database = "C:\\db\\<plugins>.json";
    context.afterScan = true;
    context.scannedPaths = {"C:\\P\\<odd>"};
    const std::string page = InventoryPage(database.Pointers(), context);

    EXPECT_EQ(1u, CountOf(page, "<script"));  // the page's own, at its end
    EXPECT_EQ(0u, CountOf(page, "<img"));
    EXPECT_EQ(0u, CountOf(page, "<b>"));
    EXPECT_EQ(0u, CountOf(page, "<STUDIO>"));
    EXPECT_EQ(0u, CountOf(page, "<odd>"));
    EXPECT_EQ(0u, CountOf(page, "<none>"));
    EXPECT_NE(std::string::npos,
              page.find("<td class=\"name\">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</td>"));
    EXPECT_NE(std::string::npos, page.find("&lt;/td&gt;&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_NE(std::string::npos, page.find("C:\\P\\&lt;b&gt;Bold&lt;/b&gt;.dll"));
    EXPECT_NE(std::string::npos, page.find("&lt;STUDIO&gt;"));
    EXPECT_NE(std::string::npos, page.find("C:\\db\\&lt;plugins&gt;.json"));
    EXPECT_NE(std::string::npos, page.find("Entry point &lt;none&gt; found"));
}

TEST(InventoryPage, TilesCountEntriesByStatusAndPluginsByFormatAndMachine) {
    const SSampleDatabase database = SampleDatabase();
    const std::string page = InventoryPage(database.Pointers(), SInventoryContext());
    const struct {
        const char* tile;
        long count;
    } tiles[] = {
        {"status:ok", 4},   {"status:error", 1}, {"status:crashed", 2}, {"status:timeout", 1}, {"status:skipped", 1},
        {"format:vst2", 3}, {"format:clap", 0},  {"format:vst3", 0},    {"machine:x86", 2},    {"machine:x64", 1},
    };
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile.count, TileCount(page, tile.tile)) << tile.tile;
    }
    EXPECT_EQ(-1, TileCount(page, "machine:arm64"));  // no plug-in of it
    EXPECT_NE(std::string::npos, page.find("<span data-total=\"plugins\">3 plug-ins</span>"));
    EXPECT_NE(std::string::npos, page.find("<span data-total=\"entries\">9 entries</span>"));
    EXPECT_NE(std::string::npos, page.find("<title>Plug-in inventory: 3 plug-ins, 5 problems</title>"));
}

TEST(InventoryCounts, FormatsAndMachinesOfEveryPluginAreCounted) {
    const SSampleDatabase database = SampleDatabase();
    const std::vector<const SPluginEntry*> entries = database.Pointers();
    std::vector<SPluginView> plugins(5);
    const char* formats[] = {"clap", "clap", "vst3", "vst2", "lv2"};
    for (size_t i = 0; i < plugins.size(); ++i) {
        plugins[i].entry = entries[i == 4 ? 7 : 0];  // the last on the arm64 entry
        plugins[i].format = formats[i];
    }
    const SInventoryCounts counts = CountInventory(entries, plugins);
    EXPECT_EQ(9u, counts.entries);
    EXPECT_EQ(5u, counts.plugins);
    const std::vector<std::pair<std::string, size_t>> expectedFormats = {
        {"vst2", 1}, {"clap", 2}, {"vst3", 1}, {"lv2", 1}};
    EXPECT_EQ(expectedFormats, counts.formats);
    const std::vector<std::pair<std::string, size_t>> expectedMachines = {{"x86", 0}, {"x64", 4}, {"arm64", 1}};
    EXPECT_EQ(expectedMachines, counts.machines);
}

TEST(InventoryPage, OneRowPerPluginInTheDatabasesOrder) {
    const SSampleDatabase database = SampleDatabase();
    const std::string page = InventoryPage(database.Pointers(), SInventoryContext());
    EXPECT_EQ(3u, CountOf(page, "<tr data-format=\"vst2\">"));
    const size_t first = page.find("<td class=\"name\">&lt;script&gt;");
    const size_t second = page.find("<td class=\"name\">Sub &quot;One&quot;</td>");
    const size_t third = page.find("<td class=\"name\">Synth</td>");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(std::string::npos, third);
    // Name, vendor, kind, format, machine, in, out, MIDI in, MIDI out, version, file.
    EXPECT_NE(std::string::npos,
              page.find("<td class=\"name\">Synth</td><td>Maker &amp; Sons</td><td>instrument</td><td>VST 2.x</td>"
                        "<td>x86</td><td class=\"number\">2</td><td class=\"number\">2</td><td class=\"number\">1</td>"
                        "<td class=\"number\">0</td><td>1.2</td><td class=\"file\">C:\\P\\Synth.dll</td></tr>"));
    EXPECT_NE(std::string::npos, page.find("<td class=\"file\">C:\\P\\Shell.dll&gt;53684131</td>"));
}

TEST(InventoryPage, ProblemsComeFirstEachKindWithWhatTellsWhy) {
    const SSampleDatabase database = SampleDatabase();
    const std::string page = InventoryPage(database.Pointers(), SInventoryContext());
    const size_t problems = page.find("<section id=\"problems\"");
    ASSERT_NE(std::string::npos, problems);
    EXPECT_LT(problems, page.find("<section id=\"plugins\""));
    EXPECT_NE(std::string::npos, page.find("Problems <span class=\"count\">5</span>"));

    const size_t crashed = page.find("<section id=\"problems-crashed\"");
    const size_t hung = page.find("<section id=\"problems-hung\"");
    const size_t failed = page.find("<section id=\"problems-failed\"");
    const size_t skipped = page.find("<section id=\"problems-skipped\"");
    EXPECT_LT(problems, crashed);
    EXPECT_LT(crashed, hung);
    EXPECT_LT(hung, failed);
    EXPECT_LT(failed, skipped);
    EXPECT_NE(std::string::npos, skipped);

    // The crashed sub-plugin goes by the name its shell listed it under.
    EXPECT_NE(
        std::string::npos,
        page.find("<td class=\"plugin\"><span class=\"name\">Sub &lt;Two&gt;</span> <span class=\"file\">"
                  "C:\\P\\Shell.dll&gt;53684132</span></td><td>VST 2.x</td><td>x86</td>"
                  "<td class=\"exception\">C0000005 (access violation)</td><td class=\"module\">Shell.dll</td>"
                  "<td class=\"offset\">0001A2F0</td><td class=\"dump\"><span class=\"file\">"
                  "C:\\dumps\\0\\VuziRoduzo-x86-1.mdmp</span></td><td class=\"details\"><div>the server ended with "
                  "exit code 9</div><div><span class=\"key\">address:</span> 00000000</div><div><span class=\"key\">"
                  "via:</span> return address</div></td></tr>"));
    // What the dump could not tell shows as such; what the record holds beyond the columns shows too,
    // but no member left empty.
    EXPECT_NE(std::string::npos,
              page.find("<span class=\"name\">Crash &amp; Burn.clap</span> <span class=\"file\">C:\\P\\Crash &amp; "
                        "Burn.clap</span></td><td>CLAP</td><td>x86</td><td class=\"exception\"><span class=\"unknown\">"
                        "not known</span></td>"));
    EXPECT_NE(std::string::npos,
              page.find("<td class=\"dump\">none</td><td class=\"details\"><div>the server ended with "
                        "exit code 3</div><div><span class=\"key\">exitCode:</span> 3</div></td>"));
    EXPECT_NE(std::string::npos, page.find("<td class=\"reason\">no answer for 30 s; the server was stopped</td>"));
    EXPECT_NE(std::string::npos, page.find("<span class=\"name\">Refused.vst3</span>"));
    EXPECT_NE(std::string::npos, page.find("</td><td>VST3</td><td>x86</td><td class=\"reason\">Entry point"));
    EXPECT_NE(std::string::npos, page.find("<td>arm64</td><td class=\"reason\">no server for arm64 DLLs</td>"));
}

TEST(InventoryProblems, APluginItsModuleCouldNotAskIsAFailure) {
    SSampleDatabase database;
    database.entries.push_back(Vst2("C:\\P\\Two.clap", EMachine::X64, "", 1));
    const std::vector<const SPluginEntry*> entries = database.Pointers();
    std::vector<SPluginView> plugins(2);
    for (SPluginView& plugin : plugins) {
        plugin.entry = entries[0];
        plugin.format = "clap";
    }
    plugins[0].name = "Answers";
    plugins[1].name = "Silent";
    plugins[1].error = "create_plugin() returned null";
    const std::vector<SProblem> problems = FindProblems(entries, plugins);
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(EStatus::Error, problems[0].status);
    EXPECT_EQ("Silent", problems[0].name);
    EXPECT_EQ("clap", problems[0].format);
    EXPECT_EQ("create_plugin() returned null", problems[0].reason);
    EXPECT_NE(std::string::npos, ProblemsSection(problems).find("<section id=\"problems-failed\""));
    EXPECT_NE(std::string::npos, ProblemsSection({}).find("<p class=\"none\">None:"));
}

TEST(InventoryPage, SaysWhenAndWhere) {
    const SSampleDatabase database = SampleDatabase();
    SInventoryContext context;
    context.writtenAt = "2026-12-12T12:00:00.0000000Z";
    context.computer = "STUDIO";
    context.database = "C:\\db.json";
    const std::string listed = InventoryPage(database.Pointers(), context);
    EXPECT_NE(std::string::npos,
              listed.find("<dt>Entries scanned</dt><dd><time datetime=\"2026-12-12T09:00:00.0000000Z\">2026-12-12 "
                          "09:00:00 UTC</time> to <time datetime=\"2026-12-12T10:11:12.1234567Z\">2026-12-12 10:11:12 "
                          "UTC</time></dd>"));
    EXPECT_NE(std::string::npos, listed.find("2026-12-12 12:00:00 UTC</time>, from the database alone</dd>"));
    EXPECT_NE(std::string::npos, listed.find("<dt>Computer</dt><dd>STUDIO</dd>"));
    EXPECT_EQ(std::string::npos, listed.find("<dt>Searched</dt>"));

    context.afterScan = true;
    context.scanSeconds = 65;
    context.scannedPaths = {"C:\\A", "C:\\B"};
    const std::string scanned = InventoryPage({}, context);
    EXPECT_NE(std::string::npos, scanned.find("<dd>nothing yet</dd>"));
    EXPECT_NE(std::string::npos, scanned.find(", right after a scan of 1:05</dd>"));
    EXPECT_NE(std::string::npos, scanned.find("<dt>Searched</dt><dd><ul class=\"searched\"><li><span class=\"file\">"
                                              "C:\\A</span></li><li><span class=\"file\">C:\\B</span></li></ul></dd>"));
    EXPECT_EQ("2026-12-12 10:11:12 UTC", PageTime("2026-12-12T10:11:12.1234567Z"));
    EXPECT_EQ("garbled", PageTime("garbled"));
}

TEST(FolderTable, EachFolderWithItsFilesOrThatItIsMissingAndWhetherItIsScanned) {
    std::vector<SPluginFolder> folders(3);
    folders[0] = {L"C:\\Program Files\\VstPlugins", "vst2", {EMachine::X64}, "%ProgramW6432%\\VstPlugins", true};
    folders[1] = {L"C:\\Program Files (x86)\\Common Files\\VST3",
                  "vst3",
                  {EMachine::X86},
                  "%CommonProgramFiles(x86)%\\VST3",
                  false};
    folders[2] = {L"D:\\Clap", "clap", {EMachine::X86, EMachine::X64}, "CLAP_PATH", true};
    EXPECT_EQ(
        "Standard plug-in folders (servers for: x86)\n"
        "FORMAT MACHINE  FILES   FOLDER\n"
        "vst2   x64      12      C:\\Program Files\\VstPlugins  (from %ProgramW6432%\\VstPlugins)  not scanned: "
        "no x64 server\n"
        "vst3   x86      missing C:\\Program Files (x86)\\Common Files\\VST3  (from "
        "%CommonProgramFiles(x86)%\\VST3)\n"
        "clap   x86+x64  0       D:\\Clap  (from CLAP_PATH)\n",
        FolderTable(folders, {12, 0, 0}, {EMachine::X86}));
    EXPECT_EQ(
        "Searching the standard plug-in folders (--folders lists them all):\n"
        "  vst2 x64     C:\\Program Files\\VstPlugins\n",
        SearchedFoldersText({folders[0]}));
    EXPECT_NE(std::string::npos, SearchedFoldersText({}).find("None of the standard plug-in folders exists"));
}

}  // namespace
