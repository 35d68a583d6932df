// Times the scan server against the bare loop, request by request and start
// by start, alternating which of the two goes first, and prints each figure as
// the ratio of the server to the bare loop with the spread of the pairs. Both
// must answer every request with the same bytes, or the comparison is void.

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/server/channel_process.h"
#include "bench/support/pair_statistics.h"
#include "tests/support/program_folder.h"

namespace {

struct SSettings {
    std::wstring server;
    std::wstring bareLoop;
    std::wstring pluginFolder;
    int starts = 100;
    int requests = 2000;
    int smallShellPairs = 100;
    int largeShellPairs = 60;
    int clapPairs = 1000;
    int vst3Requests = 1000;
    // At most one is set: the figures of that kind alone.
    bool shellsOnly = false;
    bool clapOnly = false;
    bool vst3Only = false;
};

struct SMemory {
    double privateBytes = 0;
    double workingSet = 0;
};

double Now() {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) {
        QueryPerformanceFrequency(&frequency);
    }
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Utf8(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], bytes, nullptr, nullptr);
    }
    return result;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench-server: %s\n", what);
    std::exit(1);
}

// The first line where the two answers part, for the failure message.
void FailOnDifference(const std::string& server, const std::string& bare, const char* what) {
    if (server == bare) {
        return;
    }
    size_t at = 0;
    while (at < server.size() && at < bare.size() && server[at] == bare[at]) {
        ++at;
    }
    const size_t lineStart = server.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::fprintf(stderr, "bench-server: %s: the server and the bare loop answer differently\n  server:    %s\n  bare loop: %s\n",
                 what, server.substr(from, server.find('\n', at) - from).c_str(),
                 bare.substr(from, bare.find('\n', at) - from).c_str());
    std::exit(1);
}

// Committed private memory, summed over the process's address space: the
// counters' own private-bytes figure reads 0 under Wine.
double PrivateCommittedBytes(HANDLE process) {
    double bytes = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (const char* address = nullptr;
         VirtualQueryEx(process, address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            bytes += static_cast<double>(region.RegionSize);
        }
        if (region.RegionSize == 0) {
            break;
        }
    }
    return bytes;
}

SMemory QueryMemory(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    SMemory memory;
    memory.privateBytes = PrivateCommittedBytes(process);
    if (GetProcessMemoryInfo(process, &counters, sizeof(counters))) {
        memory.workingSet = static_cast<double>(counters.WorkingSetSize);
    }
    return memory;
}

double TimeStart(const std::wstring& program, std::string* banner) {
    CChannelProcess process;
    const double start = Now();
    if (!process.Start(program) || !process.ReadUntilReady(banner)) {
        Fail("a program did not start or wrote no \"ready:\"");
    }
    const double ready = Now();
    DWORD exitCode = 1;
    if (!process.Finish(&exitCode) || exitCode != 0) {
        Fail("a program did not end with exit code 0");
    }
    return ready - start;
}

SPairSummary MeasureStarts(const SSettings& settings) {
    CPairTimes times;
    std::string serverBanner;
    std::string bareBanner;
    for (int i = 0; i < settings.starts; ++i) {
        double server = 0;
        double bare = 0;
        if (i % 2 == 0) {
            server = TimeStart(settings.server, &serverBanner);
            bare = TimeStart(settings.bareLoop, &bareBanner);
        } else {
            bare = TimeStart(settings.bareLoop, &bareBanner);
            server = TimeStart(settings.server, &serverBanner);
        }
        FailOnDifference(serverBanner, bareBanner, "start-up");
        times.Add(server, bare);
    }
    return times.Summarise();
}

// The server and the bare loop, each started once and asked the same
// requests in turn.
class CRequestPairs {
public:
    explicit CRequestPairs(const SSettings& settings) {
        std::string banner;
        if (!m_server.Start(settings.server) || !m_server.ReadUntilReady(&banner) ||
            !m_bare.Start(settings.bareLoop) || !m_bare.ReadUntilReady(&banner)) {
            Fail("a program did not start or wrote no \"ready:\"");
        }
    }

    // Asks both, the server first on even turns; adds the times when given.
    void Ask(const std::string& request, CPairTimes* times) {
        double server = 0;
        double bare = 0;
        if (m_turn++ % 2 == 0) {
            server = TimedAsk(m_server, request, &m_serverAnswer);
            bare = TimedAsk(m_bare, request, &m_bareAnswer);
        } else {
            bare = TimedAsk(m_bare, request, &m_bareAnswer);
            server = TimedAsk(m_server, request, &m_serverAnswer);
        }
        FailOnDifference(m_serverAnswer, m_bareAnswer, request.c_str());
        if (times) {
            times->Add(server, bare);
        }
    }

    SMemory ServerMemory() const { return QueryMemory(m_server.Process()); }
    SMemory BareMemory() const { return QueryMemory(m_bare.Process()); }

private:
    static double TimedAsk(CChannelProcess& process, const std::string& request, std::string* answer) {
        const double start = Now();
        if (!process.Ask(request, answer)) {
            Fail("a program ended in the middle of a request");
        }
        return Now() - start;
    }

    CChannelProcess m_server;
    CChannelProcess m_bare;
    std::string m_serverAnswer;
    std::string m_bareAnswer;
    unsigned m_turn = 0;
};

SPairSummary MeasureRequests(CRequestPairs& pairs, const std::string& request, int warmUps, int count) {
    for (int i = 0; i < warmUps; ++i) {
        pairs.Ask(request, nullptr);
    }
    CPairTimes times;
    for (int i = 0; i < count; ++i) {
        pairs.Ask(request, &times);
    }
    return times.Summarise();
}

// A target of 0: the figure has none.
void PrintRow(const char* figure, const SPairSummary& summary, double unit, const char* unitName, double target) {
    std::printf("%-28s %6d %10.3f %-2s %10.3f %-2s %8.3fx   %6.3fx .. %6.3fx %8.3fx", figure, summary.pairs,
                summary.measuredMedian * unit, unitName, summary.baselineMedian * unit, unitName, summary.ratioMedian,
                summary.ratioLow, summary.ratioHigh, summary.fastestRatio);
    if (target > 0) {
        std::printf("   <= %.2fx  %s", target, summary.ratioMedian <= target ? "met" : "MISSED");
    }
    std::printf("\n");
}

void PrintMemory(int requests, const SMemory& serverGrowth, const SMemory& bareGrowth) {
    const double kib = 1.0 / 1024;
    const double worst = serverGrowth.privateBytes > serverGrowth.workingSet ? serverGrowth.privateBytes
                                                                             : serverGrowth.workingSet;
    std::printf("memory growth over %d requests: server private %+.0f KiB, working set %+.0f KiB; "
                "bare loop private %+.0f KiB, working set %+.0f KiB   < 64 KiB  %s\n",
                requests, serverGrowth.privateBytes * kib, serverGrowth.workingSet * kib,
                bareGrowth.privateBytes * kib, bareGrowth.workingSet * kib, worst < 64 * 1024 ? "met" : "MISSED");
}

SMemory Growth(const SMemory& before, const SMemory& after) {
    return {after.privateBytes - before.privateBytes, after.workingSet - before.workingSet};
}

// The ordinary request with the memory it keeps, and the two shells.
void MeasureVst2Figures(const SSettings& settings, CRequestPairs& pairs, const std::string& effect,
                        const std::string& smallShell, const std::string& largeShell) {
    if (!settings.shellsOnly) {
        const SMemory serverBefore = pairs.ServerMemory();
        const SMemory bareBefore = pairs.BareMemory();
        const SPairSummary ordinary = MeasureRequests(pairs, effect, 0, settings.requests);
        const SMemory serverGrowth = Growth(serverBefore, pairs.ServerMemory());
        const SMemory bareGrowth = Growth(bareBefore, pairs.BareMemory());
        PrintRow("ordinary request", ordinary, 1e3, "ms", 1.02);
        PrintMemory(settings.requests, serverGrowth, bareGrowth);
        std::fflush(stdout);
    }
    PrintRow("shell, 1,000 sub-plugins", MeasureRequests(pairs, smallShell, 2, settings.smallShellPairs), 1e3, "ms",
             0);
    std::fflush(stdout);
    PrintRow("shell, 10,000 questions", MeasureRequests(pairs, largeShell, 1, settings.largeShellPairs), 1e3, "ms",
             1.03);
    std::fflush(stdout);
}

SSettings ReadSettings(int argumentCount, char** arguments) {
    SSettings settings;
    const std::wstring folder = ProgramFolder();
    settings.server = folder + L"VuziRoduzo-x86.exe";
    settings.bareLoop = folder + L"bench-bare-loop.exe";
    settings.pluginFolder = folder + L"bench\\";
    for (int i = 1; i < argumentCount; ++i) {
        if (std::strcmp(arguments[i], "--quick") == 0) {
            settings.starts = 3;
            settings.requests = 200;
            settings.smallShellPairs = 4;
            settings.largeShellPairs = 2;
            settings.clapPairs = 50;
            settings.vst3Requests = 100;
        } else if (std::strcmp(arguments[i], "--shells") == 0) {
            settings.shellsOnly = true;
        } else if (std::strcmp(arguments[i], "--clap") == 0) {
            settings.clapOnly = true;
        } else if (std::strcmp(arguments[i], "--vst3") == 0) {
            settings.vst3Only = true;
        } else if (std::strcmp(arguments[i], "--server") == 0 && i + 1 < argumentCount) {
            const std::string path = arguments[++i];
            settings.server.assign(path.begin(), path.end());
        } else {
            Fail("usage: bench-server [--quick] [--shells | --clap | --vst3] [--server EXE]");
        }
    }
    return settings;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    const SSettings settings = ReadSettings(argumentCount, arguments);
    const std::string effect = Utf8(settings.pluginFolder + L"BenchEffect.dll");
    const std::string smallShell = Utf8(settings.pluginFolder + L"BenchShell1000.dll");
    const std::string largeShell = Utf8(settings.pluginFolder + L"BenchShell9999.dll");
    const std::string clapModule = Utf8(settings.pluginFolder + L"BenchClap.clap");
    const std::string vst3Module = Utf8(settings.pluginFolder + L"BenchVst3.vst3");

    std::printf("The scan server against the bare loop: medians of interleaved pairs; ratio = server / bare loop\n");
    std::printf("%-28s %6s %13s %13s %9s   %-18s %9s   %s\n", "figure", "pairs", "server", "bare loop", "ratio",
                "p25 .. p75", "fastest", "target");
    std::fflush(stdout);
    const bool everything = !settings.shellsOnly && !settings.clapOnly && !settings.vst3Only;
    if (everything) {
        PrintRow("start-up to first ready:", MeasureStarts(settings), 1e3, "ms", 1.05);
        std::fflush(stdout);
    }

    CRequestPairs pairs(settings);
    MeasureRequests(pairs, effect, 50, 0);
    if (everything || settings.shellsOnly) {
        MeasureVst2Figures(settings, pairs, effect, smallShell, largeShell);
    }
    if (everything || settings.clapOnly) {
        PrintRow("CLAP module, two plug-ins", MeasureRequests(pairs, clapModule, 20, settings.clapPairs), 1e3, "ms",
                 1.05);
        std::fflush(stdout);
    }
    // Last: the COM apartment the first VST3 request enters stays for the
    // rest of the server's life, and the figures above are taken without it.
    if (everything || settings.vst3Only) {
        PrintRow("VST3 module, two classes", MeasureRequests(pairs, vst3Module, 20, settings.vst3Requests), 1e3, "ms",
                 1.05);
    }
    return 0;
}
