// The scanner's figures, each beside a baseline measured in the same run:
// scans of a folder of copies of a plug-in that spends 20 ms in its entry
// point, with one and two servers, against the same requests sent straight
// through one client; a rescan of the unchanged folder; saving and loading a
// 10,000-entry database against the JSON library alone; the tool's peak
// memory at 10,000 entries.
#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/scan_client.h"
#include "scanner/plugin_database.h"
#include "scanner/scan_plugins.h"
#include "tests/support/program_folder.h"
#include "tests/support/remove_folder.h"

namespace {

struct SBench {
    std::wstring programFolder;  // with a trailing backslash
    std::wstring workFolder;
    std::wstring pluginFolder;
    size_t copies = 1000;
    size_t databaseEntries = 10000;
};

double SecondsOf(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void PrintFigure(const char* what, double figure, const char* unit, const char* baselineName, double baseline,
                 const char* target) {
    std::printf("%-34s %10.3f %-3s  %-26s %10.3f %-3s  ratio %6.3f  (target %s)\n", what, figure, unit,
                baselineName, baseline, unit, baseline > 0 ? figure / baseline : 0.0, target);
    std::fflush(stdout);
}

std::wstring CopyName(const SBench& bench, size_t index) {
    wchar_t name[32];
    std::swprintf(name, 32, L"\\plugin-%05u.dll", static_cast<unsigned>(index));
    return bench.pluginFolder + name;
}

bool MakePluginCopies(const SBench& bench) {
    CreateDirectoryW(bench.pluginFolder.c_str(), nullptr);
    const std::wstring fixture = bench.programFolder + L"fixtures\\busy_entry.dll";
    for (size_t i = 0; i < bench.copies; ++i) {
        if (!CopyFileW(fixture.c_str(), CopyName(bench, i).c_str(), FALSE)) {
            std::fprintf(stderr, "cannot copy %ls\n", fixture.c_str());
            return false;
        }
    }
    return true;
}

// The baseline of a scan: one server started, every request sent through one
// client, the server ended; nothing else.
double BareClientSeconds(const SBench& bench) {
    return SecondsOf([&] {
        CScanClient client;
        SServerStart start;
        start.serverPath = bench.programFolder + L"VuziRoduzo-x86.exe";
        if (!client.Start(start) || !client.WaitForReady(30000, nullptr)) {
            std::fprintf(stderr, "cannot start the server: %s\n", client.Error().c_str());
            std::exit(1);
        }
        for (size_t i = 0; i < bench.copies; ++i) {
            std::string answer;
            client.Scan(WideToUtf8String(CopyName(bench, i)), 60000, &answer);
        }
        client.CloseRequests();
        DWORD exitCode = 0;
        client.WaitForExit(30000, &exitCode);
    });
}

SScanResult ScanFolder(const SBench& bench, const std::wstring& databaseFile, unsigned jobs, double* seconds) {
    SScanOptions options;
    options.servers = {{EMachine::X86, bench.programFolder + L"VuziRoduzo-x86.exe", true}};
    options.jobs = jobs;
    CPluginDatabase database(databaseFile);
    std::string error;
    database.Load(&error);
    SScanResult result;
    *seconds = SecondsOf([&] { result = ScanPlugins({bench.pluginFolder}, options, database, SScanCallbacks()); });
    if (!result.completed) {
        std::fprintf(stderr, "scan failed: %s\n", result.error.c_str());
        std::exit(1);
    }
    return result;
}

// A database of `count` entries like the first one a scan recorded, for files elsewhere.
void WriteLargeDatabase(const std::wstring& scanned, const std::wstring& file, size_t count) {
    CPluginDatabase source(scanned);
    std::string error;
    source.Load(&error);
    SPluginEntry model = *source.Ordered().front();
    CPluginDatabase database(file);
    database.Load(&error);
    for (size_t i = database.Count(); i < count; ++i) {
        model.request = model.path = "C:\\Elsewhere\\Plug-ins\\plugin-" + std::to_string(i) + ".dll";
        model.report["name"] = "Plug-in " + std::to_string(i);
        database.Record(model, &error);
    }
    database.Save(&error);
}

std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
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
    std::printf("database: %zu entries, %zu bytes\n", database.Count(), bytes.size());
    PrintFigure("load the database", load, "s", "parse the JSON text", parse, "none");
    PrintFigure("save the database", save, "s", "dump and write the JSON", write, "none");
}

// Peak working set and page-file use of one run of the tool, in MiB.
void ToolPeakMemory(const SBench& bench, const std::wstring& arguments, double* workingSet, double* pagefile) {
    std::wstring commandLine = L"\"" + bench.programFolder + L"VuziRoduzo-scan.exe\" " + arguments;
    // Its summary and table are not figures.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(nul);
    if (!started) {
        std::fprintf(stderr, "cannot start the tool\n");
        std::exit(1);
    }
    // Sampled while it runs: not every system keeps the figures of a process that has ended.
    PROCESS_MEMORY_COUNTERS counters = {};
    PROCESS_MEMORY_COUNTERS sample = {};
    do {
        if (GetProcessMemoryInfo(process.hProcess, &sample, sizeof(sample)) &&
            sample.PeakWorkingSetSize >= counters.PeakWorkingSetSize) {
            counters = sample;
        }
    } while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    *workingSet = counters.PeakWorkingSetSize / 1048576.0;
    *pagefile = counters.PeakPagefileUsage / 1048576.0;
}

void MeasureToolMemory(const SBench& bench, const std::wstring& largeDatabase) {
    const std::wstring emptyDatabase = bench.workFolder + L"\\empty.json";
    double emptyWorkingSet = 0;
    double emptyPagefile = 0;
    ToolPeakMemory(bench, L"--quiet --list --db \"" + emptyDatabase + L"\"", &emptyWorkingSet, &emptyPagefile);
    double workingSet = 0;
    double pagefile = 0;
    ToolPeakMemory(bench, L"--quiet --db \"" + largeDatabase + L"\" \"" + bench.pluginFolder + L"\"", &workingSet,
                   &pagefile);
    PrintFigure("tool peak working set, 10,000", workingSet, "MiB", "tool with an empty database",
                emptyWorkingSet, "under 64 MiB");
    PrintFigure("tool peak page-file use, 10,000", pagefile, "MiB", "tool with an empty database", emptyPagefile,
                "under 64 MiB");
}

}  // namespace

int main(int count, char** arguments) {
    SBench bench;
    bench.programFolder = ProgramFolder();
    if (count > 1) {
        bench.copies = std::strtoul(arguments[1], nullptr, 10);
    }
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    bench.workFolder = std::wstring(temporary) + L"vuzi-scanner-bench-" + std::to_wstring(GetCurrentProcessId());
    bench.pluginFolder = bench.workFolder + L"\\Plug-ins";
    CreateDirectoryW(bench.workFolder.c_str(), nullptr);
    if (!MakePluginCopies(bench)) {
        return 1;
    }
    std::printf("%zu copies of a plug-in spending 20 ms in its entry point, %lu logical processors\n", bench.copies,
                GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));

    const double bare = BareClientSeconds(bench);
    double jobs1 = 0;
    double jobs2 = 0;
    double rescan = 0;
    ScanFolder(bench, bench.workFolder + L"\\jobs1.json", 1, &jobs1);
    ScanFolder(bench, bench.workFolder + L"\\jobs2.json", 2, &jobs2);
    const SScanResult again = ScanFolder(bench, bench.workFolder + L"\\jobs2.json", 2, &rescan);
    PrintFigure("scan, --jobs 1", jobs1, "s", "bare client loop", bare, "at most 1.15");
    PrintFigure("scan, --jobs 2", jobs2, "s", "scan, --jobs 1", jobs1, "at most 0.6 on two cores");
    PrintFigure("rescan of the unchanged folder", rescan, "s", "scan, --jobs 1", jobs1, "under 0.05");
    std::printf("servers started by the rescan: %u (target 0)\n", again.serversStarted);

    const std::wstring large = bench.workFolder + L"\\large.json";
    CopyFileW((bench.workFolder + L"\\jobs2.json").c_str(), large.c_str(), FALSE);
    WriteLargeDatabase(bench.workFolder + L"\\jobs2.json", large, bench.databaseEntries);
    MeasureDatabase(bench, large);
    MeasureToolMemory(bench, large);
    RemoveFolder(bench.workFolder);
    return 0;
}
