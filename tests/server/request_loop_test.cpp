#include "server/request_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "scan/scan_request.h"
#include "server/channel.h"
#include "server/globals.h"
#include "simple/heap.h"
#include "tests/support/output_capture.h"

// The loop hands each request here; the real scan is tested end to end.
static std::vector<std::wstring> g_handledRequests;

void HandleScanRequest(const wchar_t* request) {
    g_handledRequests.push_back(request);
    LogInfo(L"handled\n");
}

// The real answer, error line and report, is tested end to end.
void ReportDroppedRequest(const wchar_t* reason) {
    LogError(L"%s\n", reason);
}

namespace {

// A pipe with the given bytes written into it; returns its read end.
HANDLE PipeHolding(const std::string& input, HANDLE* write) {
    HANDLE read = nullptr;
    EXPECT_TRUE(CreatePipe(&read, write, nullptr, 8192));
    DWORD written = 0;
    WriteFile(*write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    return read;
}

// Runs the loop over the given bytes, written into a pipe that is then
// closed, and returns what the loop wrote.
std::string RunLoopOver(const std::string& input, long failHeapAfter = -1) {
    HANDLE write = nullptr;
    HANDLE read = PipeHolding(input, &write);
    CloseHandle(write);

    COutputCapture capture;
    g_inputHandle = read;
    g_handledRequests.clear();
    Simple::FailHeapAfter(failHeapAfter);
    RunRequestLoop();
    Simple::FailHeapAfter(-1);
    CloseHandle(read);
    return capture.Take();
}

TEST(RequestLoop, ClosedPipeEndsTheLoopAfterReady) {
    EXPECT_EQ("ready:\n", RunLoopOver(""));
    EXPECT_TRUE(g_handledRequests.empty());
}

TEST(RequestLoop, OneReadIsOneRequestCutAtItsFirstLineFeed) {
    EXPECT_EQ("ready:\ninfo:handled\nready:\n", RunLoopOver("a.dll\r\nb.dll\n"));
    ASSERT_EQ(1u, g_handledRequests.size());
    EXPECT_EQ(L"a.dll\r", g_handledRequests[0]);
}

TEST(RequestLoop, RequestEndsAtAZeroByte) {
    RunLoopOver(std::string("ab\0cd\n", 6));
    ASSERT_EQ(1u, g_handledRequests.size());
    EXPECT_EQ(L"ab", g_handledRequests[0]);
}

TEST(RequestLoop, LongestRequestFitsAndLongerOnesAreDropped) {
    const std::string longest(1022, 'x');
    RunLoopOver(longest + "\n");
    ASSERT_EQ(1u, g_handledRequests.size());
    EXPECT_EQ(std::wstring(1022, L'x'), g_handledRequests[0]);

    // Its tail must not turn into a request of its own.
    EXPECT_EQ("ready:\nerror:Request longer than 1023 bytes, ignoring\nready:\n",
              RunLoopOver(std::string(1500, 'y') + "\n"));
    EXPECT_TRUE(g_handledRequests.empty());
}

// A host that sent a long line without a line feed waits for an answer with
// its end of the pipe open: the loop must not wait for a line feed that never
// comes.
TEST(RequestLoop, LongLineWithoutLineFeedIsDroppedWithoutWaitingForMore) {
    HANDLE write = nullptr;
    HANDLE read = PipeHolding(std::string(1500, 'y'), &write);

    COutputCapture capture;
    g_inputHandle = read;
    g_handledRequests.clear();
    std::thread loop(RunRequestLoop);
    const std::string dropped = "ready:\nerror:Request longer than 1023 bytes, ignoring\nready:\n";
    std::string output;
    for (int waited = 0; waited < 100 && output != dropped; ++waited) {
        Sleep(50);
        output += capture.Take();
    }
    EXPECT_EQ(dropped, output);

    DWORD written = 0;
    WriteFile(write, "b.dll\n", 6, &written, nullptr);
    CloseHandle(write);
    loop.join();
    CloseHandle(read);
    EXPECT_EQ("info:handled\nready:\n", capture.Take());
    ASSERT_EQ(1u, g_handledRequests.size());
    EXPECT_EQ(L"b.dll", g_handledRequests[0]);
}

TEST(RequestLoop, OutOfMemoryDropsTheRequestAndAsksForTheNext) {
    // First allocation: the copy of the request bytes; second: its conversion.
    for (long failure : {0L, 1L}) {
        EXPECT_EQ("ready:\nerror:Out of memory, request dropped\nready:\n", RunLoopOver("a.dll\n", failure))
            << failure;
        EXPECT_TRUE(g_handledRequests.empty());
    }
}

}  // namespace
