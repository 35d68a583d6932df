// The progress line and the summary: what a user reads while and after a scan.
#include <gtest/gtest.h>

#include "scan_tool/database_table.h"
#include "scan_tool/progress_view.h"
#include "scan_tool/scan_summary.h"
#include "tests/scanner_units/module_report_samples.h"

namespace {

SScanProgress Progress(size_t done, size_t total, double elapsed, std::vector<std::string> inFlight) {
    SScanProgress progress;
    progress.done = done;
    progress.total = total;
    progress.elapsedSeconds = elapsed;
    progress.inFlight = inFlight;
    return progress;
}

TEST(ProgressLine, ShowsCountsPercentTimesAndWhatIsInFlightCutToTheWidth) {
    const struct {
        SScanProgress progress;
        unsigned width;
        std::string line;
    } cases[] = {
        {Progress(0, 40, 0.2, {"C:\\P\\A.dll"}), 200, "0/40  0%  elapsed 0:00  scanning: A.dll"},
        // The estimate needs one file done; it scales the time so far.
        {Progress(10, 40, 12.0, {"C:\\P\\A.dll", "C:\\P\\Bundle.dll>53684131"}), 200,
         "10/40  25%  elapsed 0:12  left ~0:36  scanning: A.dll, Bundle.dll>53684131"},
        {Progress(3, 4, 3725.0, {}), 200, "3/4  75%  elapsed 1:02:05  left ~20:42"},
        {Progress(4, 4, 61.0, {}), 200, "4/4  100%  elapsed 1:01"},
        {Progress(0, 0, 0.0, {}), 200, "0/0  100%  elapsed 0:00"},
        // One column is kept free: a console moves to the next line when the last one is written.
        {Progress(1, 9, 1.0, {"C:\\P\\A.dll"}), 20, "1/9  11%  elapsed 0"},
        // A cut never splits a UTF-8 character ("é" is two bytes).
        {Progress(0, 1, 0.0, {"C:\\caf\xC3\xA9.dll"}), 38, "0/1  0%  elapsed 0:00  scanning: caf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.line, ProgressLine(c.progress, c.width));
    }
}

SPluginEntry Entry(const std::string& request, EStatus status, const std::string& error) {
    SPluginEntry entry;
    entry.request = entry.path = request;
    entry.status = status;
    entry.error = error;
    return entry;
}

TEST(ScanSummary, CountsEveryStatusThenListsCrashedHungAndFailedPluginsWithTheirReasons) {
    std::vector<SPluginEntry> entries = {
        Entry("C:\\P\\a.dll", EStatus::Ok, ""),
        Entry("C:\\P\\b.dll", EStatus::Crashed, "the server ended with exit code 9"),
        Entry("C:\\P\\c.dll", EStatus::Timeout, "no answer for 30 s; the server was stopped"),
        Entry("C:\\P\\d.dll", EStatus::Error, "Entry point not found, not a VST plugin"),
        Entry("C:\\P\\e.dll", EStatus::Skipped, "no server for x64 DLLs"),
        Entry("C:\\P\\f.dll", EStatus::Ok, ""),
    };
    entries[1].crash.dump = "C:\\dumps\\1\\x.mdmp";
    std::vector<const SPluginEntry*> pointers;
    for (const SPluginEntry& entry : entries) {
        pointers.push_back(&entry);
    }
    SScanResult result;
    result.filesFound = 6;
    result.filesScanned = 4;
    result.filesReused = 2;
    result.serversStarted = 3;
    EXPECT_EQ("Scanned 4 of 6 files in 1:05 (unchanged: 2, servers started: 3, entries of removed files "
              "dropped: 0)\n"
              "Plug-ins: ok 2 error 1 crashed 1 timeout 1 skipped 1\n"
              "Crashed:\n"
              "  C:\\P\\b.dll\n"
              "      the server ended with exit code 9\n"
              "      dump: C:\\dumps\\1\\x.mdmp\n"
              "Hung (timeout):\n"
              "  C:\\P\\c.dll\n"
              "      no answer for 30 s; the server was stopped\n"
              "Failed (error):\n"
              "  C:\\P\\d.dll\n"
              "      Entry point not found, not a VST plugin\n"
              "Database: C:\\db.json\n",
              ScanSummary(result, pointers, "C:\\db.json", 65.2));
    EXPECT_TRUE(AnyCrashedOrHung(pointers));
    pointers.erase(pointers.begin() + 1, pointers.begin() + 3);
    EXPECT_FALSE(AnyCrashedOrHung(pointers));
}

// A VST 2.x plug-in, a CLAP module of two plug-ins one of which failed on its
// own, a CLAP module that crashed, and an ARM64EC binary of a VST3 bundle.
class CMixedEntries {
public:
    CMixedEntries() {
        m_entries.resize(4);
        SPluginEntry& vst2 = m_entries[0];
        vst2 = Entry("C:\\P\\a.dll", EStatus::Ok, "");
        vst2.machine = EMachine::X86;
        vst2.report = {{"id", "46784566"}, {"name", "Effect A"}, {"vendor", "Vendor A"}, {"category", 1}};
        SPluginEntry& clap = m_entries[1];
        clap = Entry("C:\\P\\b.clap", EStatus::Ok, "");
        clap.format = EPluginFormat::Clap;
        clap.machine = EMachine::X64;
        clap.report = ClapReportSample();
        clap.report["plugins"][1]["error"] = "init() returned false";
        SPluginEntry& crashed = m_entries[2];
        crashed = Entry("C:\\P\\c.clap", EStatus::Crashed, "the server ended with exit code 9");
        crashed.format = EPluginFormat::Clap;
        crashed.machine = EMachine::X86;
        SPluginEntry& skipped = m_entries[3];
        skipped = Entry("C:\\P\\D.vst3\\Contents\\arm64ec-win\\D.vst3", EStatus::Skipped,
                        "no server for arm64ec-win binaries");
        skipped.format = EPluginFormat::Vst3;
        skipped.machine = EMachine::X64;
        for (const SPluginEntry& entry : m_entries) {
            m_pointers.push_back(&entry);
        }
    }
    const std::vector<const SPluginEntry*>& Entries() const { return m_pointers; }
    const SPluginEntry& operator[](size_t index) const { return m_entries[index]; }

private:
    std::vector<SPluginEntry> m_entries;
    std::vector<const SPluginEntry*> m_pointers;
};

TEST(DatabaseTable, OneLinePerPluginOfEachModuleAndOnePerEntryWithout) {
    const CMixedEntries entries;
    EXPECT_EQ(
        "STATUS  FORMAT MACHINE ID                 NAME                        VENDOR              REQUEST\n"
        "ok      vst2   x86     46784566           Effect A                    Vendor A            C:\\P\\a.dll\n"
        "ok      clap   x64     com.example.effect Demo Effect                 Demo Vendor         C:\\P\\b.clap\n"
        "error   clap   x64     com.example.synth  Demo Synth                  Demo Vendor         C:\\P\\b.clap  "
        "(init() returned false)\n"
        "crashed clap   x86                                                                        C:\\P\\c.clap  "
        "(the server ended with exit code 9)\n"
        "skipped vst3   x64                                                                        "
        "C:\\P\\D.vst3\\Contents\\arm64ec-win\\D.vst3  (no server for arm64ec-win binaries)\n"
        "4 entries, 3 plug-ins\n",
        DatabaseTable(entries.Entries()));
}

TEST(ScanSummary, CountsAndNamesEachPluginOfAModule) {
    const CMixedEntries entries;
    SScanResult result;
    result.filesFound = 4;
    result.filesScanned = 4;
    EXPECT_EQ("Scanned 4 of 4 files in 0:01 (unchanged: 0, servers started: 0, entries of removed files "
              "dropped: 0)\n"
              "Plug-ins: ok 2 error 1 crashed 1 timeout 0 skipped 1\n"
              "Crashed:\n"
              "  C:\\P\\c.clap\n"
              "      the server ended with exit code 9\n"
              "Failed (error):\n"
              "  C:\\P\\b.clap: Demo Synth\n"
              "      init() returned false\n"
              "Database: C:\\db.json\n",
              ScanSummary(result, entries.Entries(), "C:\\db.json", 1.0));
}

TEST(FinishedLines, NameEachPluginOfAModule) {
    const CMixedEntries entries;
    const struct {
        size_t entry;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"ok  C:\\P\\a.dll  Effect A"}},
        {1, {"ok  C:\\P\\b.clap  Demo Effect", "error  C:\\P\\b.clap  Demo Synth  (init() returned false)"}},
        {2, {"crashed  C:\\P\\c.clap  (the server ended with exit code 9)"}},
        {3, {"skipped  C:\\P\\D.vst3\\Contents\\arm64ec-win\\D.vst3  (no server for arm64ec-win binaries)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lines, FinishedLines(entries[c.entry]));
    }
}

}  // namespace
