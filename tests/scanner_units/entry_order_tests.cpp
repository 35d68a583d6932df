// The database's order: paths without regard to letter case, shells followed
// by their sub-plugins in the shell's own order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_samples.h"
#include "scanner/entry_order.h"

namespace {

void Add(std::map<std::string, SPluginEntry>* entries, const SPluginEntry& entry) {
    (*entries)[entry.request] = entry;
}

std::vector<std::string> Requests(const std::vector<const SPluginEntry*>& ordered) {
    std::vector<std::string> requests;
    for (const SPluginEntry* entry : ordered) {
        requests.push_back(entry->request);
    }
    return requests;
}

TEST(EntryOrder, PathsIgnoreCaseAndShellsLeadTheirSubPlugins) {
    std::map<std::string, SPluginEntry> entries;
    SPluginEntry shell = SampleEntry(EStatus::Ok, "C:\\b\\Shell.dll");
    shell.report["shells"] = {{"00000003", "Third"}, {"00000001", "First"}, {"00000002", "Second"}};
    Add(&entries, shell);
    for (const char* id : {"00000001", "00000002", "00000003", "00000009"}) {
        Add(&entries, SampleEntry(EStatus::Ok, "C:\\b\\Shell.dll", id));
    }
    Add(&entries, SampleEntry(EStatus::Crashed, "C:\\b\\Shell.dll", "00000000"));
    Add(&entries, SampleEntry(EStatus::Ok, "c:\\A\\x.dll"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\a\\Y.dll"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\Z.dll"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\B\\Aardvark.dll"));
    // Letter case beyond ASCII, and a sub-plugin whose shell is gone.
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\\xc3\xa9t\xc3\xa9\\b.dll"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\\xc3\x89T\xc3\x89\\a.dll"));
    Add(&entries, SampleEntry(EStatus::Timeout, "C:\\gone\\Bundle.dll", "00000005"));
    Add(&entries, SampleEntry(EStatus::Timeout, "C:\\gone\\Bundle.dll", "00000004"));
    // Same path but for the letter case: both kept, in a fixed order.
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\z.dll"));

    EXPECT_EQ((std::vector<std::string>{
                  "c:\\A\\x.dll",
                  "C:\\a\\Y.dll",
                  "C:\\B\\Aardvark.dll",
                  "C:\\b\\Shell.dll",
                  "C:\\b\\Shell.dll>00000003",
                  "C:\\b\\Shell.dll>00000001",
                  "C:\\b\\Shell.dll>00000002",
                  "C:\\b\\Shell.dll>00000000",
                  "C:\\b\\Shell.dll>00000009",
                  "C:\\gone\\Bundle.dll>00000004",
                  "C:\\gone\\Bundle.dll>00000005",
                  "C:\\Z.dll",
                  "C:\\z.dll",
                  "C:\\\xc3\x89T\xc3\x89\\a.dll",
                  "C:\\\xc3\xa9t\xc3\xa9\\b.dll",
              }),
              Requests(OrderEntries(entries)));
}

TEST(EntryOrder, ShellWithoutAListKeepsItsSubPluginsByRequest) {
    std::map<std::string, SPluginEntry> entries;
    Add(&entries, SampleEntry(EStatus::Crashed, "C:\\Shell.dll"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\Shell.dll", "0000000B"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\Shell.dll", "0000000A"));
    Add(&entries, SampleEntry(EStatus::Ok, "C:\\Shell.dll.bak"));
    EXPECT_EQ((std::vector<std::string>{"C:\\Shell.dll", "C:\\Shell.dll>0000000A", "C:\\Shell.dll>0000000B",
                                        "C:\\Shell.dll.bak"}),
              Requests(OrderEntries(entries)));
    EXPECT_TRUE(OrderEntries({}).empty());
}

}  // namespace
