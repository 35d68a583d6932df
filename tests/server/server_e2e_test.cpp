// The real server started through real pipes, as a host starts it.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <string>

#include "host/scan_client.h"
#include "tests/scan/scan_transcript.h"
#include "tests/support/platform_texts.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kTimeout = 20000;

std::string Echo(const std::string& request) {
    return "info:Scanning plugin: '" + request + "'\n";
}

// The first channel line of an answer: the scan names its request there.
std::string FirstLine(const std::string& answer) {
    return answer.substr(0, answer.find('\n') + 1);
}

// -1 when the system gives no list of threads.
int CountThreadsOf(HANDLE process) {
    const DWORD processId = GetProcessId(process);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof(thread);
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
        count += thread.th32OwnerProcessID == processId ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

class ServerTest : public ::testing::Test {
protected:
    void StartServer(SServerStart start = SServerStart()) {
        start.serverPath = ServerPath();
        ASSERT_TRUE(m_client.Start(start)) << m_client.Error();
    }

    CScanClient m_client;
};

TEST_F(ServerTest, AnswersEachRequestLineAndEndsWhenThePipeCloses) {
    StartServer();
    std::string before;
    ASSERT_TRUE(m_client.WaitForReady(kTimeout, &before)) << m_client.Error();
    EXPECT_EQ(BannerLine(), before);

    struct {
        const char* name;
        std::string sent;
        std::string echoed;
    } cases[] = {
        {"carriage return kept", "C:\\a.dll\r\n", "C:\\a.dll\r"},
        {"empty line", "\n", ""},
        {"no line feed", "C:\\whole.dll", "C:\\whole.dll"},
        {"longest request", std::string(1022, 'p') + "\n", std::string(1022, 'p')},
        {"UTF-8", "C:\\caf\xc3\xa9\\\xf0\x9f\x8e\xb9.dll\n", "C:\\caf\xc3\xa9\\\xf0\x9f\x8e\xb9.dll"},
        {"invalid UTF-8", "C:\\\xff.dll\n", "C:\\\xef\xbf\xbd.dll"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_client.Send(c.sent)) << c.name;
        std::string answer;
        ASSERT_TRUE(m_client.WaitForReady(kTimeout, &answer)) << c.name << ": " << m_client.Error();
        EXPECT_EQ(Echo(c.echoed), FirstLine(answer)) << c.name;
    }
    // No thread of the server's own waits beside the one that serves: a
    // second thread makes every system call of the process dearer.
    EXPECT_EQ(1, CountThreadsOf(m_client.Process()));

    m_client.CloseRequests();
    DWORD exitCode = 1;
    ASSERT_TRUE(m_client.WaitForExit(kTimeout, &exitCode)) << m_client.Error();
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ("", m_client.TakeOutput());
}

TEST_F(ServerTest, TextBehindTheFirstLineFeedOfARead) {
    StartServer();
    ASSERT_TRUE(m_client.WaitForReady(kTimeout, nullptr));
    ASSERT_TRUE(m_client.Send("first.dll\nsecond.dll\n"));
    std::string answer;
    ASSERT_TRUE(m_client.WaitForReady(kTimeout, &answer));
    EXPECT_EQ(Echo("first.dll"), FirstLine(answer));
    EXPECT_EQ(std::string::npos, answer.find("second"));

    // The second line was dropped: the next answer belongs to the next request.
    ASSERT_TRUE(m_client.Scan("third.dll", kTimeout, &answer));
    EXPECT_EQ(Echo("third.dll"), FirstLine(answer));
}

// A line that does not fit is dropped whole, and answered like a failed
// scan: the error line, then the report of an untouched record carrying the
// same text.
TEST_F(ServerTest, OverlongRequestIsAnsweredWithAReportWithoutAGarbageRequest) {
    StartServer();
    ASSERT_TRUE(m_client.WaitForReady(kTimeout, nullptr));
    SReport dropped;
    dropped.error = "Request longer than 1023 bytes, ignoring";
    for (size_t length : {1023u, 3000u, 70000u}) {
        std::string answer;
        ASSERT_TRUE(m_client.Scan(std::string(length, 'q'), kTimeout, &answer)) << length;
        EXPECT_EQ(ErrorAndReport(dropped), answer) << length;
    }
    std::string answer;
    ASSERT_TRUE(m_client.Scan("next.dll", kTimeout, &answer));
    EXPECT_EQ(Echo("next.dll"), FirstLine(answer));
}

TEST_F(ServerTest, OddFirstArgumentsSelectTheMessageLoop) {
    // A message-loop server writes its banner on the output handle, then
    // never asks for a request.
    for (const wchar_t* arguments : {L"0x1A4 {out}", L"0 {out}", L"zz {out}", L"\"\" {out}"}) {
        CScanClient client;
        SServerStart start;
        start.serverPath = ServerPath();
        start.argumentsTemplate = arguments;
        ASSERT_TRUE(client.Start(start)) << client.Error();
        ASSERT_TRUE(client.WaitForBytes(BannerLine().size(), kTimeout));
        EXPECT_FALSE(client.WaitForReady(1000, nullptr));
        EXPECT_EQ(BannerLine(), client.TakeOutput());
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(client.Process(), 0))
            << "still running its message loop";
        client.Terminate();
    }
}

TEST_F(ServerTest, WithoutArgumentsTheBannerGoesToStandardOutput) {
    SServerStart start;
    start.argumentsTemplate = L" ";
    start.outputAsStandardOutput = true;
    StartServer(start);
    ASSERT_TRUE(m_client.WaitForBytes(BannerLine().size(), kTimeout));
    EXPECT_FALSE(m_client.WaitForReady(1000, nullptr));
    EXPECT_EQ(BannerLine(), m_client.TakeOutput());
}

}  // namespace
