// The host driver: starts the scan server on two pipes, sends it one request
// per argument and relays every byte it writes to standard output; when a
// plug-in takes the server down, a new one carries on with the rest.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <deque>
#include <string>
#include <vector>

#include "host/command_line_words.h"
#include "host/report_shells.h"
#include "host/scan_client.h"
#include "server/platform.h"

namespace {

const int kDriverFailure = 2;

// Shutting down frees the cached libraries and closes the splash, which on
// some displays takes seconds of its own, whatever the answer timeout.
const DWORD kShutDownAllowanceMilliseconds = 15000;

struct SOptions {
    SServerStart start;
    DWORD timeoutMilliseconds = 60000;
    std::vector<std::wstring> requests;
};

void WriteToStandardOutput(const char* bytes, size_t count) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(count), &written, nullptr);
}

void ReportFailure(const std::string& message) {
    std::fprintf(stderr, "host: %s\n", message.c_str());
}

// The server of the driver's own machine type, beside the driver.
std::wstring DefaultServerPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    folder.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return folder + kServerFileName;
}

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: VuziRoduzo-host [--server EXE] [--window HEX] [--dumps FOLDER] [--timeout SECONDS] "
                 "[REQUEST ...]\n"
                 "Starts the scan server, sends each REQUEST (a plug-in path, optionally followed by >ID)\n"
                 "after each \"ready:\" (and, for a shell, one request per sub-plugin it lists),\n"
                 "relays everything the server writes, closes the request pipe and exits with the\n"
                 "server's exit code. When a plug-in crashes or hangs the server, a new server scans\n"
                 "the remaining requests, and the exit code is that of the first server that failed.\n");
}

bool ParseOptions(const std::vector<std::wstring>& arguments, SOptions* options) {
    options->start.serverPath = DefaultServerPath();
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == L"--server" && hasValue) {
            options->start.serverPath = arguments[++i];
        } else if (argument == L"--window" && hasValue) {
            options->start.placementWindow = arguments[++i];
        } else if (argument == L"--dumps" && hasValue) {
            options->start.dumpFolder = arguments[++i];
        } else if (argument == L"--timeout" && hasValue) {
            options->timeoutMilliseconds =
                static_cast<DWORD>(std::wcstoul(arguments[++i].c_str(), nullptr, 10) * 1000);
        } else if (argument.size() > 1 && argument.compare(0, 2, L"--") == 0) {
            return false;
        } else {
            options->requests.push_back(argument);
        }
    }
    return true;
}

// One server's part of the work: requests from the front of `pending` until
// none are left or the server stops. A shell's report puts one request per
// sub-plugin at the front. Returns the exit code of this server, or
// kDriverFailure when it had to be stopped; `pending` keeps what it did not do.
int ServeRequests(const SOptions& options, std::deque<std::string>& pending) {
    CScanClient client;
    client.SetOutputListener(WriteToStandardOutput);
    if (!client.Start(options.start)) {
        ReportFailure(client.Error());
        pending.clear();
        return kDriverFailure;
    }
    bool answering = client.WaitForReady(options.timeoutMilliseconds, nullptr);
    std::string request;
    while (answering && !pending.empty()) {
        request = pending.front();
        pending.pop_front();
        std::string answer;
        answering = client.Scan(request, options.timeoutMilliseconds, &answer);
        if (answering && request.find('>') == std::string::npos) {
            const std::vector<std::string> ids = ShellIdsInReport(answer);
            for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
                pending.push_front(request + ">" + *id);
            }
        }
    }
    if (!answering && client.Error() == "the server stopped answering") {
        ReportFailure("the server stopped answering within " + std::to_string(options.timeoutMilliseconds / 1000) +
                      " s while scanning '" + request + "'; stopping it");
        client.Terminate();
        return kDriverFailure;
    }
    client.CloseRequests();
    DWORD exitCode = 0;
    if (!client.WaitForExit(options.timeoutMilliseconds + kShutDownAllowanceMilliseconds, &exitCode)) {
        ReportFailure(client.Error() + "; stopping it");
        client.Terminate();
        return kDriverFailure;
    }
    if (exitCode != 0) {
        ReportFailure("the server ended with exit code " + std::to_string(exitCode) + " while scanning '" +
                      request + "'");
    }
    return static_cast<int>(exitCode);
}

// As a host does: a plug-in that crashes or hangs the server costs only its
// own report, and a new server goes on with the rest. The exit code is that
// of the first server that did not end with 0.
int RunServers(const SOptions& options) {
    std::deque<std::string> pending;
    for (const std::wstring& request : options.requests) {
        pending.push_back(WideToUtf8String(request));
    }
    int result = 0;
    do {
        const int exitCode = ServeRequests(options, pending);
        if (result == 0) {
            result = exitCode;
        }
        if (!pending.empty()) {
            ReportFailure("starting a new server for the remaining requests");
        }
    } while (!pending.empty());
    return result;
}

}  // namespace

int main() {
    SOptions options;
    if (!ParseOptions(CommandLineWords(GetCommandLineW()), &options)) {
        PrintUsage();
        return kDriverFailure;
    }
    return RunServers(options);
}
