// Runs crash_probe_program, which starts up like the server and then crashes
// in the way its fifth argument names, and looks at what the crash left.
#include <windows.h>

#include <dbghelp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "host/scan_client.h"
#include "tests/support/file_bytes.h"
#include "tests/support/platform_texts.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kCrashExitCode = 9;
const DWORD kAccessViolation = 0xC0000005;
const DWORD kSoftwareException = 0xE0000001;  // what the probe raises
const DWORD kProbeTimeout = 30000;
const size_t kLongestFolder = 219;  // the dump path buffer holds 260 characters
const std::wstring kDumpPrefix = DumpNamePrefix();

std::string Narrow(const std::wstring& text) {
    return WideToUtf8String(text);
}

std::vector<std::wstring> ListFolder(const std::wstring& folder, const std::wstring& pattern = L"*") {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void DeleteTree(const std::wstring& folder) {
    for (const std::wstring& name : ListFolder(folder)) {
        const std::wstring path = folder + L"\\" + name;
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            DeleteTree(path);
        } else {
            DeleteFileW(path.c_str());
        }
    }
    RemoveDirectoryW(folder.c_str());
}

// A fresh, empty folder of its own for one case, removed with everything in it.
class CTempFolder {
public:
    CTempFolder() {
        static int s_created = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t name[64];
        std::swprintf(name, 64, L"crash-tests-%lu-%d", GetCurrentProcessId(), ++s_created);
        m_path = std::wstring(temp) + name;
        DeleteTree(m_path);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~CTempFolder() { DeleteTree(m_path); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// Local time as a count of seconds, good for differences.
long long SecondsOf(const SYSTEMTIME& time) {
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER value;
    value.LowPart = file.dwLowDateTime;
    value.HighPart = file.dwHighDateTime;
    return static_cast<long long>(value.QuadPart / 10000000ULL);
}

long long LocalSecondsNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return SecondsOf(now);
}

struct SProbeRun {
    bool ended = false;
    DWORD exitCode = 0;
    long long startedAt = 0;  // local seconds
    long long endedAt = 0;
    std::string error;
};

// The folder goes in quotes as argument 4; it must not end in a backslash.
SProbeRun RunProbe(const std::wstring& folder, const std::wstring& fault) {
    SProbeRun run;
    SServerStart start;
    start.serverPath = ProgramFolder() + L"crash_probe_program.exe";
    start.argumentsTemplate = L"{in} {out} 0 \"" + folder + L"\" " + fault;
    CScanClient client;
    run.startedAt = LocalSecondsNow();
    if (!client.Start(start)) {
        run.error = client.Error();
        return run;
    }
    run.ended = client.WaitForExit(kProbeTimeout, &run.exitCode);
    run.endedAt = LocalSecondsNow();
    if (!run.ended) {
        run.error = client.Error();
    }
    return run;
}

// The dump's name is VuziRoduzo-<platform>-YYYY-MM-DD-hh-mm-ss.mdmp; answers its
// local time in seconds, or -1 when the name has another shape.
long long TimeOfDumpName(const std::wstring& name) {
    const std::wstring prefix = kDumpPrefix;
    const std::wstring digits = L"dddd-dd-dd-dd-dd-dd";
    const std::wstring suffix = L".mdmp";
    if (name.size() != prefix.size() + digits.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
        return -1;
    }
    const std::wstring stamp = name.substr(prefix.size(), digits.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] == L'd' ? !std::iswdigit(stamp[i]) : stamp[i] != L'-') {
            return -1;
        }
    }
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(std::stoi(stamp.substr(0, 4)));
    time.wMonth = static_cast<WORD>(std::stoi(stamp.substr(5, 2)));
    time.wDay = static_cast<WORD>(std::stoi(stamp.substr(8, 2)));
    time.wHour = static_cast<WORD>(std::stoi(stamp.substr(11, 2)));
    time.wMinute = static_cast<WORD>(std::stoi(stamp.substr(14, 2)));
    time.wSecond = static_cast<WORD>(std::stoi(stamp.substr(17, 2)));
    FILETIME check;
    if (time.wMonth < 1 || time.wMonth > 12 || time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 ||
        !SystemTimeToFileTime(&time, &check)) {
        return -1;
    }
    return SecondsOf(time);
}

// A whole minidump: signature, every stream inside the file, and an exception
// stream that carries the fault's code.
void CheckMinidump(const std::string& dump, DWORD exceptionCode) {
    ASSERT_GE(dump.size(), sizeof(MINIDUMP_HEADER));
    ASSERT_EQ("MDMP", dump.substr(0, 4));
    MINIDUMP_HEADER header;
    memcpy(&header, dump.data(), sizeof(header));
    ASSERT_GT(header.NumberOfStreams, 0u);
    ASSERT_LE(header.StreamDirectoryRva + header.NumberOfStreams * sizeof(MINIDUMP_DIRECTORY), dump.size())
        << "stream directory outside the file: the dump is cut short";
    bool sawException = false;
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry;
        memcpy(&entry, dump.data() + header.StreamDirectoryRva + i * sizeof(entry), sizeof(entry));
        ASSERT_LE(static_cast<unsigned long long>(entry.Location.Rva) + entry.Location.DataSize, dump.size())
            << "stream " << entry.StreamType << " lies outside the file";
        if (entry.StreamType == ExceptionStream) {
            ASSERT_GE(entry.Location.DataSize, sizeof(MINIDUMP_EXCEPTION_STREAM));
            MINIDUMP_EXCEPTION_STREAM exception;
            memcpy(&exception, dump.data() + entry.Location.Rva, sizeof(exception));
            EXPECT_EQ(exceptionCode, exception.ExceptionRecord.ExceptionCode);
            sawException = true;
        }
    }
    EXPECT_TRUE(sawException) << "the dump carries no exception";
}

// The folder holds exactly one file: a whole dump, named by the local time
// of the crash.
void CheckTheOneDump(const std::wstring& folder, const SProbeRun& run, DWORD exceptionCode) {
    const std::vector<std::wstring> files = ListFolder(folder);
    ASSERT_EQ(1u, files.size());
    SCOPED_TRACE(Narrow(files[0]));
    const long long dumpTime = TimeOfDumpName(files[0]);
    ASSERT_NE(-1, dumpTime) << "not VuziRoduzo-<platform>-YYYY-MM-DD-hh-mm-ss.mdmp";
    EXPECT_GE(dumpTime, run.startedAt - 2);
    EXPECT_LE(dumpTime, run.endedAt + 2);
    CheckMinidump(ReadFileBytes(folder + L"\\" + files[0]), exceptionCode);
}

TEST(CrashDumpTest, EveryFaultWritesOneDumpNamedByLocalTimeAndExitsWith9) {
    const struct {
        const wchar_t* fault;
        DWORD exceptionCode;
    } cases[] = {
        {L"av-main", kAccessViolation},
        {L"av-thread", kAccessViolation},
        {L"software", kSoftwareException},
        {L"stack-overflow", static_cast<DWORD>(STATUS_STACK_OVERFLOW)},
        {L"av-two-threads", kAccessViolation},
    };
    for (const auto& crash : cases) {
        SCOPED_TRACE(Narrow(crash.fault));
        CTempFolder folder;
        const SProbeRun run = RunProbe(folder.Path(), crash.fault);
        ASSERT_TRUE(run.ended) << run.error;
        EXPECT_EQ(kCrashExitCode, run.exitCode);
        CheckTheOneDump(folder.Path(), run, crash.exceptionCode);
    }
}

// The thread that comes second into the filter used to start a dump of its
// own while the first one ended the process: an empty or cut-short second
// file, or the first one replaced by it. That is a race, so several probes
// run at once to give it its chance.
TEST(CrashDumpTest, TwoThreadsCrashingTogetherLeaveOneWholeDump) {
    const int kRounds = 6;
    CTempFolder folders[kRounds];
    SProbeRun runs[kRounds];
    std::vector<std::thread> probes;
    for (int i = 0; i < kRounds; ++i) {
        probes.emplace_back([&, i] { runs[i] = RunProbe(folders[i].Path(), L"av-two-threads"); });
    }
    for (std::thread& probe : probes) {
        probe.join();
    }
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        ASSERT_TRUE(runs[i].ended) << runs[i].error;
        EXPECT_EQ(kCrashExitCode, runs[i].exitCode);
        CheckTheOneDump(folders[i].Path(), runs[i], kAccessViolation);
    }
}

TEST(CrashDumpTest, WithoutAFolderTheProcessEndsAtOnceWith9AndWritesNothing) {
    const std::wstring cases[] = {
        L"av-main",
        // The crash lock stays taken: the filter must not wait for it.
        L"av-thread-lock-held",
    };
    const std::wstring workingFolder = L".";
    for (const std::wstring& fault : cases) {
        SCOPED_TRACE(Narrow(fault));
        const size_t dumpsBefore = ListFolder(workingFolder, std::wstring(kDumpPrefix) + L"*").size();
        const SProbeRun run = RunProbe(L"", fault);
        ASSERT_TRUE(run.ended) << run.error;
        EXPECT_EQ(kCrashExitCode, run.exitCode);
        EXPECT_EQ(dumpsBefore, ListFolder(workingFolder, std::wstring(kDumpPrefix) + L"*").size());
        EXPECT_TRUE(ListFolder(workingFolder, L"(null)").empty());
    }
}

TEST(CrashDumpTest, MissingFolderGivesNoFileAndExit9) {
    CTempFolder parent;
    const std::wstring missing = parent.Path() + L"\\missing";
    const SProbeRun run = RunProbe(missing, L"av-main");
    ASSERT_TRUE(run.ended) << run.error;
    EXPECT_EQ(kCrashExitCode, run.exitCode);
    EXPECT_TRUE(ListFolder(parent.Path()).empty()) << "nothing may appear, not even the folder";
}

// A folder of up to 219 characters fits the 260-character dump path. A longer
// one cannot be formatted into it: the filter then writes no dump at all (no
// cut-short path, nothing past the buffer) and still ends the process with 9.
TEST(CrashDumpTest, FolderOfMoreThan219CharactersWritesNothingAndExits9) {
    CTempFolder parent;
    const size_t padding = kLongestFolder - parent.Path().size() - 1;
    ASSERT_GT(padding, 0u);
    const std::wstring longest = parent.Path() + L"\\" + std::wstring(padding, L'f');
    const std::wstring tooLong = longest + L"g";
    ASSERT_EQ(kLongestFolder, longest.size());
    ASSERT_TRUE(CreateDirectoryW(longest.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(tooLong.c_str(), nullptr));

    const SProbeRun fits = RunProbe(longest, L"av-main");
    ASSERT_TRUE(fits.ended) << fits.error;
    EXPECT_EQ(kCrashExitCode, fits.exitCode);
    const std::vector<std::wstring> dumps = ListFolder(longest, std::wstring(kDumpPrefix) + L"*");
    ASSERT_EQ(1u, dumps.size());
    EXPECT_NE(-1, TimeOfDumpName(dumps[0]));
    CheckMinidump(ReadFileBytes(longest + L"\\" + dumps[0]), kAccessViolation);

    const SProbeRun overlong = RunProbe(tooLong, L"av-main");
    ASSERT_TRUE(overlong.ended) << overlong.error;
    EXPECT_EQ(kCrashExitCode, overlong.exitCode);
    EXPECT_TRUE(ListFolder(tooLong).empty());
    EXPECT_EQ(2u, ListFolder(parent.Path()).size()) << "only the two folders";
    EXPECT_EQ(1u, ListFolder(longest).size()) << "only the first run's dump";
}

}  // namespace
