// The scanner's figures, each beside a baseline measured in the same run.
// Scans of folders of copies of a plug-in that spends no time of its own and
// of one that spends 20 ms in its entry point, by the scan tool as a user
// runs it, against the bare client (bench/scanner/bare_client.cpp) sending
// the same requests to the same server with nothing around them; both as
// whole processes, timed in rounds that alternate which one goes first. Also a
// rescan of an unchanged folder, and loading and saving a 10,000-entry
// database against the JSON library alone.
//
//     scanner_bench one-cpu|two-cpus WORK-FOLDER [--copies N] [--pairs N] [--slow-pairs N]
//
// one-cpu: the figures of one worker, for a run pinned to one processor;
// it leaves WORK-FOLDER\large.json (10,000 entries) and WORK-FOLDER\instant
// for the memory figure. two-cpus: the figures of two workers.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/pair_statistics.h"
#include "host/command_line_words.h"
#include "host/scan_client.h"
#include "scanner/plugin_database.h"
#include "tests/support/program_folder.h"

namespace {

struct SBench {
    std::wstring programFolder;  // with a trailing backslash
    std::wstring workFolder;
    size_t copies = 1000;
    int pairs = 7;      // timed rounds of the figures with plug-ins that spend no time
    int slowPairs = 5;  // timed rounds of the figures with plug-ins that spend 20 ms
    size_t databaseEntries = 10000;
};

// One kind of plug-in, copied `copies` times into a folder of its own.
struct SPlugins {
    const wchar_t* fixture;
    const wchar_t* folderName;
    const char* description;
};

const SPlugins kInstant = {L"effect.dll", L"instant", "0 ms plug-ins"};
const SPlugins kBusy = {L"busy_entry.dll", L"busy", "20 ms plug-ins"};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "scanner_bench: %s\n", what.c_str());
    std::exit(1);
}

double SecondsOf(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

std::wstring FolderOf(const SBench& bench, const SPlugins& plugins) {
    return bench.workFolder + L"\\" + plugins.folderName;
}

std::wstring CopyName(const std::wstring& folder, size_t index) {
    wchar_t name[32];
    std::swprintf(name, 32, L"\\plugin-%05u.dll", static_cast<unsigned>(index));
    return folder + name;
}

void MakePluginCopies(const SBench& bench, const SPlugins& plugins) {
    const std::wstring folder = FolderOf(bench, plugins);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring fixture = bench.programFolder + L"fixtures\\" + plugins.fixture;
    for (size_t i = 0; i < bench.copies; ++i) {
        if (!CopyFileW(fixture.c_str(), CopyName(folder, i).c_str(), FALSE)) {
            Fail("cannot copy " + WideToUtf8String(fixture));
        }
    }
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

// Reads every copy once before a timed scan, so that each scan finds them in
// the page cache: the system here gives cold file pages back within minutes,
// and a scan that has to read them from the disk measures the disk.
void WarmPluginCopies(const SBench& bench, const SPlugins& plugins) {
    const std::wstring folder = FolderOf(bench, plugins);
    for (size_t i = 0; i < bench.copies; ++i) {
        ReadWholeFile(CopyName(folder, i));
    }
}

// Runs one program of the build to its end, its standard output and error in
// `outputFile`; its wall time in seconds.
double RunProgram(const SBench& bench, const std::wstring& program, const std::wstring& arguments,
                  const std::wstring& outputFile, DWORD* exitCode) {
    std::wstring commandLine = L"\"" + bench.programFolder + program + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    const auto started = std::chrono::steady_clock::now();
    const BOOL created = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(output);
    if (!created) {
        Fail("cannot start " + WideToUtf8String(program));
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    GetExitCodeProcess(process.hProcess, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return seconds;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// One way of sending a folder's requests, timed as a whole process.
struct SContender {
    std::string name;
    std::function<double()> run;  // seconds
};

// The scan tool with `jobs` workers into a new database; stops the benchmark
// unless every plug-in was scanned ok and `summaryPart` is in its summary.
SContender Tool(const SBench& bench, const SPlugins& plugins, unsigned jobs, const std::wstring& database,
                const std::string& summaryPart) {
    SContender tool;
    tool.name = "tool --jobs " + std::to_string(jobs);
    tool.run = [&bench, &plugins, jobs, database, summaryPart] {
        DeleteFileW(database.c_str());
        DeleteFileW((database + L".journal").c_str());
        const std::wstring output = bench.workFolder + L"\\tool-output.txt";
        WarmPluginCopies(bench, plugins);
        DWORD exitCode = 1;
        const double seconds =
            RunProgram(bench, L"VuziRoduzo-scan.exe",
                       L"--quiet --jobs " + std::to_wstring(jobs) + L" --db " + Quoted(database) + L" " +
                           Quoted(FolderOf(bench, plugins)),
                       output, &exitCode);
        const std::string summary = ReadWholeFile(output);
        if (exitCode != 0 || summary.find(summaryPart) == std::string::npos) {
            Fail("the tool did not scan as expected (exit code " + std::to_string(exitCode) + "):\n" + summary);
        }
        return seconds;
    };
    return tool;
}

std::string AllOk(const SBench& bench) {
    return "Plug-ins: ok " + std::to_string(bench.copies) + " error 0 crashed 0 timeout 0 skipped 0\n";
}

SContender BareClient(const SBench& bench, const SPlugins& plugins, unsigned loops) {
    SContender bare;
    bare.name = loops == 1 ? "bare client loop" : std::to_string(loops) + " bare client loops";
    bare.run = [&bench, &plugins, loops] {
        const std::wstring dumps = bench.workFolder + L"\\dumps";
        CreateDirectoryW(dumps.c_str(), nullptr);
        WarmPluginCopies(bench, plugins);
        DWORD exitCode = 1;
        const double seconds = RunProgram(
            bench, L"bench-bare-client.exe",
            Quoted(bench.programFolder + L"VuziRoduzo-x86.exe") + L" " + Quoted(dumps) + L" " +
                Quoted(FolderOf(bench, plugins)) + L" " + std::to_wstring(bench.copies) + L" " +
                std::to_wstring(loops),
            bench.workFolder + L"\\bare-output.txt", &exitCode);
        if (exitCode != 0) {
            Fail("the bare client failed:\n" + ReadWholeFile(bench.workFolder + L"\\bare-output.txt"));
        }
        return seconds;
    };
    return bare;
}

// Runs the contenders once per round, each round starting with the next one
// (A B C, B C A, ...), after `warmUps` rounds that are not counted; the times
// of each contender, by round.
std::vector<std::vector<double>> TimeRounds(const std::vector<SContender>& contenders, int rounds, int warmUps) {
    std::vector<std::vector<double>> times(contenders.size());
    for (int round = -warmUps; round < rounds; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            const size_t which = (i + static_cast<size_t>(round + warmUps)) % contenders.size();
            const double seconds = contenders[which].run();
            if (round >= 0) {
                times[which].push_back(seconds);
            }
        }
    }
    return times;
}

SPairSummary Pairs(const std::vector<double>& measured, const std::vector<double>& baseline) {
    CPairTimes pairs;
    for (size_t i = 0; i < measured.size(); ++i) {
        pairs.Add(measured[i], baseline[i]);
    }
    return pairs.Summarise();
}

void PrintHeading() {
    std::printf("%-40s %5s %9s %9s %8s   %-17s %8s   %s\n", "figure (seconds, medians)", "pairs", "measured",
                "baseline", "ratio", "p25 .. p75", "fastest", "target");
}

// A target of 0: the figure has none.
void PrintPairs(const std::string& figure, const SPairSummary& summary, double target) {
    std::printf("%-40s %5d %9.3f %9.3f %7.3fx   %5.3fx .. %5.3fx %7.3fx", figure.c_str(), summary.pairs,
                summary.measuredMedian, summary.baselineMedian, summary.ratioMedian, summary.ratioLow,
                summary.ratioHigh, summary.fastestRatio);
    if (target > 0) {
        std::printf("   <= %.2fx  %s", target, summary.ratioMedian <= target ? "met" : "MISSED");
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The tool's own time per plug-in: the pairs' differences over the number of plug-ins.
void PrintOwnCost(const std::string& figure, const SPairSummary& summary, size_t plugins, double targetMs) {
    const double perPlugin = 1000.0 / static_cast<double>(plugins);
    std::printf("%-40s %5d %8.3f ms per plug-in   p25 .. p75 %.3f .. %.3f ms   < %.1f ms  %s\n", figure.c_str(),
                summary.pairs, summary.differenceMedian * perPlugin, summary.differenceLow * perPlugin,
                summary.differenceHigh * perPlugin, targetMs,
                summary.differenceMedian * perPlugin < targetMs ? "met" : "MISSED");
    std::fflush(stdout);
}

std::string Name(const SContender& measured, const SContender& baseline, const SPlugins& plugins) {
    return measured.name + " / " + baseline.name + ", " + plugins.description;
}

// A database of `count` entries: those of `scanned`, then entries like its
// first one for files elsewhere.
void WriteLargeDatabase(const std::wstring& scanned, const std::wstring& file, size_t count) {
    CopyFileW(scanned.c_str(), file.c_str(), FALSE);
    CPluginDatabase database(file);
    std::string error;
    if (!database.Load(&error) || database.Count() == 0) {
        Fail("cannot read " + WideToUtf8String(file) + ": " + error);
    }
    SPluginEntry model = *database.Ordered().front();
    database.SetFlushEachRecord(false);
    for (size_t i = database.Count(); i < count; ++i) {
        model.request = model.path = "C:\\Elsewhere\\Plug-ins\\plugin-" + std::to_string(i) + ".dll";
        model.report["name"] = "Plug-in " + std::to_string(i);
        database.Record(model, &error);
    }
    if (!database.Save(&error)) {
        Fail(error);
    }
}

void MeasureDatabase(const SBench& bench, const std::wstring& file) {
    CPluginDatabase database(file);
    std::string error;
    const double load = SecondsOf([&] { database.Load(&error); });
    const double save = SecondsOf([&] { database.Save(&error); });
    const std::string bytes = ReadWholeFile(file);
    nlohmann::ordered_json json;
    const double parse = SecondsOf([&] { json = nlohmann::ordered_json::parse(bytes); });
    const std::wstring plain = bench.workFolder + L"\\plain.json";
    const double write = SecondsOf([&] {
        const std::string text = json.dump(2);
        HANDLE out = CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        FlushFileBuffers(out);
        CloseHandle(out);
    });
    std::printf("database: %zu entries, %zu bytes; one run each\n", database.Count(), bytes.size());
    std::printf("%-40s %15.3f s   parse the JSON text %.3f s   ratio %.3f\n", "load the database", load, parse,
                load / parse);
    std::printf("%-40s %15.3f s   dump and write the JSON %.3f s   ratio %.3f\n", "save the database", save, write,
                save / write);
    std::fflush(stdout);
}

void OneWorker(const SBench& bench) {
    std::printf("one worker, on one processor: %zu plug-ins per scan\n", bench.copies);
    PrintHeading();
    const std::wstring instantDatabase = bench.workFolder + L"\\instant.json";
    const SContender instantTool = Tool(bench, kInstant, 1, instantDatabase, AllOk(bench));
    const SContender instantBare = BareClient(bench, kInstant, 1);
    const auto instant = TimeRounds({instantTool, instantBare}, bench.pairs, 1);
    const SPairSummary instantPairs = Pairs(instant[0], instant[1]);
    PrintPairs(Name(instantTool, instantBare, kInstant), instantPairs, 0);
    PrintOwnCost("  the tool's own cost", instantPairs, bench.copies, 0.5);

    const std::wstring busyDatabase = bench.workFolder + L"\\busy.json";
    const SContender busyTool = Tool(bench, kBusy, 1, busyDatabase, AllOk(bench));
    const SContender busyBare = BareClient(bench, kBusy, 1);
    const auto busy = TimeRounds({busyTool, busyBare}, bench.slowPairs, 0);
    const SPairSummary busyPairs = Pairs(busy[0], busy[1]);
    PrintPairs(Name(busyTool, busyBare, kBusy), busyPairs, 1.15);
    PrintOwnCost("  the tool's own cost", busyPairs, bench.copies, 0.5);

    // The database of the last timed scan stays for the rescan: nothing has changed.
    SContender rescan;
    rescan.name = "rescan, unchanged";
    rescan.run = [&] {
        const std::wstring output = bench.workFolder + L"\\tool-output.txt";
        DWORD exitCode = 1;
        const double seconds = RunProgram(
            bench, L"VuziRoduzo-scan.exe",
            L"--quiet --jobs 1 --db " + Quoted(busyDatabase) + L" " + Quoted(FolderOf(bench, kBusy)), output,
            &exitCode);
        const std::string summary = ReadWholeFile(output);
        if (exitCode != 0 || summary.find("Scanned 0 of " + std::to_string(bench.copies) + " files") != 0 ||
            summary.find("servers started: 0,") == std::string::npos) {
            Fail("the rescan did not reuse every entry:\n" + summary);
        }
        return seconds;
    };
    const auto rescans = TimeRounds({rescan}, bench.slowPairs, 0);
    std::vector<double> busyToolMedian(rescans[0].size(), busyPairs.measuredMedian);
    PrintPairs(rescan.name + " / " + busyTool.name + ", no server", Pairs(rescans[0], busyToolMedian), 0.05);

    const std::wstring large = bench.workFolder + L"\\large.json";
    WriteLargeDatabase(instantDatabase, large, bench.databaseEntries);
    MeasureDatabase(bench, large);
}

void TwoWorkers(const SBench& bench) {
    std::printf("two workers, on two processors: %zu plug-ins per scan\n", bench.copies);
    PrintHeading();
    const SContender instantTool = Tool(bench, kInstant, 2, bench.workFolder + L"\\instant2.json", AllOk(bench));
    const SContender instantBare = BareClient(bench, kInstant, 2);
    const auto instant = TimeRounds({instantTool, instantBare}, bench.pairs, 1);
    const SPairSummary instantPairs = Pairs(instant[0], instant[1]);
    PrintPairs(Name(instantTool, instantBare, kInstant), instantPairs, 1.1);
    PrintOwnCost("  the tool's own cost", instantPairs, bench.copies, 0.5);

    const SContender busyTool = Tool(bench, kBusy, 2, bench.workFolder + L"\\busy2.json", AllOk(bench));
    const SContender busyBare = BareClient(bench, kBusy, 2);
    const SContender oneWorker = Tool(bench, kBusy, 1, bench.workFolder + L"\\busy1.json", AllOk(bench));
    const auto busy = TimeRounds({busyTool, busyBare, oneWorker}, bench.slowPairs, 0);
    const SPairSummary busyPairs = Pairs(busy[0], busy[1]);
    PrintPairs(Name(busyTool, busyBare, kBusy), busyPairs, 1.1);
    PrintOwnCost("  the tool's own cost", busyPairs, bench.copies, 0.5);
    PrintPairs(Name(busyTool, oneWorker, kBusy), Pairs(busy[0], busy[2]), 0.6);
}

void Usage() {
    Fail("usage: scanner_bench one-cpu|two-cpus WORK-FOLDER [--copies N] [--pairs N] [--slow-pairs N]");
}

SBench ReadSettings(const std::vector<std::wstring>& arguments) {
    const size_t count = arguments.size();
    if (count < 3) {
        Usage();
    }
    SBench bench;
    bench.programFolder = ProgramFolder();
    bench.workFolder = arguments[2];
    for (size_t i = 3; i < count; ++i) {
        if (i + 1 >= count) {
            Usage();
        }
        const std::wstring& option = arguments[i];
        const unsigned long value = std::wcstoul(arguments[i + 1].c_str(), nullptr, 10);
        if (option == L"--copies" && value > 0) {
            bench.copies = value;
        } else if (option == L"--pairs" && value > 0) {
            bench.pairs = static_cast<int>(value);
        } else if (option == L"--slow-pairs" && value > 0) {
            bench.slowPairs = static_cast<int>(value);
        } else {
            Usage();
        }
        ++i;
    }
    return bench;
}

}  // namespace

int main() {
    const std::vector<std::wstring> arguments = CommandLineWords(GetCommandLineW());
    const SBench bench = ReadSettings(arguments);
    CreateDirectoryW(bench.workFolder.c_str(), nullptr);
    MakePluginCopies(bench, kInstant);
    MakePluginCopies(bench, kBusy);
    const std::wstring& phase = arguments[1];
    if (phase == L"one-cpu") {
        OneWorker(bench);
    } else if (phase == L"two-cpus") {
        TwoWorkers(bench);
    } else {
        Usage();
    }
    return 0;
}
