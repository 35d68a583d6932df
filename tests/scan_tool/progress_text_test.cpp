// The progress line and the summary: what a user reads while and after a scan.
#include <gtest/gtest.h>

#include "scan_tool/progress_view.h"
#include "scan_tool/scan_summary.h"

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

}  // namespace
