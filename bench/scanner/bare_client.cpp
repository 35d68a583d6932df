// The baseline of the scanner's benchmark: the same requests a scan of the
// folder sends, with nothing around them. LOOPS threads, each with one server
// started as the scanner starts its servers, take the requests
// FOLDER\plugin-00000.dll ... from one shared counter, as the scanner's
// workers take files from one queue, and read each answer whole; nothing is
// parsed, kept or written.
//
//     bench-bare-client SERVER DUMP-FOLDER FOLDER COUNT LOOPS
//
// Exit code 0 when every request was answered with a report and no error.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "host/command_line_words.h"
#include "host/scan_client.h"

namespace {

struct SWork {
    std::wstring server;
    std::wstring dumpFolder;
    std::wstring folder;
    unsigned count = 0;
    std::atomic<unsigned> next{0};
    std::atomic<bool> failed{false};
};

std::string RequestFor(const SWork& work, unsigned index) {
    wchar_t name[32];
    std::swprintf(name, 32, L"\\plugin-%05u.dll", index);
    return WideToUtf8String(work.folder + name);
}

// A report and no error line: the plug-in was scanned as the scanner would record it "ok".
bool ScannedWell(const std::string& answer) {
    return answer.find("\n>:}\n") != std::string::npos && answer.compare(0, 6, "error:") != 0 &&
           answer.find("\nerror:") == std::string::npos;
}

void Loop(SWork& work, unsigned loop) {
    CScanClient client;
    SServerStart start;
    start.serverPath = work.server;
    start.dumpFolder = work.dumpFolder + L"\\bare-" + std::to_wstring(loop);
    CreateDirectoryW(start.dumpFolder.c_str(), nullptr);
    if (!client.Start(start) || !client.WaitForReady(30000, nullptr)) {
        std::fprintf(stderr, "bench-bare-client: cannot start the server: %s\n", client.Error().c_str());
        work.failed = true;
        return;
    }
    std::string answer;
    for (unsigned index = work.next++; index < work.count; index = work.next++) {
        if (!client.Scan(RequestFor(work, index), 60000, &answer) || !ScannedWell(answer)) {
            std::fprintf(stderr, "bench-bare-client: no good report for %s\n", RequestFor(work, index).c_str());
            work.failed = true;
        }
    }
    client.CloseRequests();
    DWORD exitCode = 0;
    client.WaitForExit(30000, &exitCode);
    RemoveDirectoryW(start.dumpFolder.c_str());
}

}  // namespace

int main() {
    const std::vector<std::wstring> arguments = CommandLineWords(GetCommandLineW());
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: bench-bare-client SERVER DUMP-FOLDER FOLDER COUNT LOOPS\n");
        return 2;
    }
    SWork work;
    work.server = arguments[1];
    work.dumpFolder = arguments[2];
    work.folder = arguments[3];
    work.count = static_cast<unsigned>(std::wcstoul(arguments[4].c_str(), nullptr, 10));
    const unsigned loops = static_cast<unsigned>(std::wcstoul(arguments[5].c_str(), nullptr, 10));
    std::vector<std::thread> threads;
    for (unsigned loop = 0; loop < loops; ++loop) {
        threads.emplace_back(Loop, std::ref(work), loop);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return work.failed ? 1 : 0;
}
