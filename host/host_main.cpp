// The host driver: starts the scan server on two pipes, sends it one request
// per argument and relays every byte it writes to standard output.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "host/report_shells.h"
#include "host/scan_client.h"

namespace {

const int kDriverFailure = 2;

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

std::wstring DefaultServerPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    folder.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return folder + L"VuziRoduzo-x86.exe";
}

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: VuziRoduzo-host [--server EXE] [--window HEX] [--dumps FOLDER] [--timeout SECONDS] "
                 "[REQUEST ...]\n"
                 "Starts the scan server, sends each REQUEST (a plug-in path, optionally followed by >ID)\n"
                 "after each \"ready:\" (and, for a shell, one request per sub-plugin it lists),\n"
                 "relays everything the server writes, closes the request pipe and exits with the\n"
                 "server's exit code.\n");
}

bool ParseOptions(int count, wchar_t** arguments, SOptions* options) {
    options->start.serverPath = DefaultServerPath();
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = arguments[i];
        const bool hasValue = i + 1 < count;
        if (argument == L"--server" && hasValue) {
            options->start.serverPath = arguments[++i];
        } else if (argument == L"--window" && hasValue) {
            options->start.placementWindow = arguments[++i];
        } else if (argument == L"--dumps" && hasValue) {
            options->start.dumpFolder = arguments[++i];
        } else if (argument == L"--timeout" && hasValue) {
            options->timeoutMilliseconds = static_cast<DWORD>(std::wcstoul(arguments[++i], nullptr, 10) * 1000);
        } else if (argument.size() > 1 && argument.compare(0, 2, L"--") == 0) {
            return false;
        } else {
            options->requests.push_back(argument);
        }
    }
    return true;
}

// Sends the request and, when its report lists shell sub-plugins, one
// request for each of them. False when the server did not answer.
bool ScanWithSubPlugins(CScanClient& client, const std::string& request, DWORD timeout) {
    std::string answer;
    if (!client.Scan(request, timeout, &answer)) {
        return false;
    }
    if (request.find('>') != std::string::npos) {
        return true;
    }
    for (const std::string& id : ShellIdsInReport(answer)) {
        if (!client.Scan(request + ">" + id, timeout, nullptr)) {
            return false;
        }
    }
    return true;
}

int RunServer(const SOptions& options) {
    CScanClient client;
    client.SetOutputListener(WriteToStandardOutput);
    if (!client.Start(options.start)) {
        ReportFailure(client.Error());
        return kDriverFailure;
    }
    bool answering = client.WaitForReady(options.timeoutMilliseconds, nullptr);
    for (size_t i = 0; answering && i < options.requests.size(); ++i) {
        answering = ScanWithSubPlugins(client, WideToUtf8String(options.requests[i]), options.timeoutMilliseconds);
    }
    if (!answering && client.Error() == "the server stopped answering") {
        ReportFailure("the server stopped answering within " +
                      std::to_string(options.timeoutMilliseconds / 1000) + " s; stopping it");
        client.Terminate();
        return kDriverFailure;
    }
    client.CloseRequests();
    DWORD exitCode = 0;
    if (!client.WaitForExit(options.timeoutMilliseconds, &exitCode)) {
        ReportFailure(client.Error() + "; stopping it");
        client.Terminate();
        return kDriverFailure;
    }
    return static_cast<int>(exitCode);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    SOptions options;
    if (!arguments || !ParseOptions(count, arguments, &options)) {
        PrintUsage();
        return kDriverFailure;
    }
    return RunServer(options);
}
