// Crash forensics from dumps the real server wrote, and from damaged copies.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "scanner/minidump_reader.h"
#include "scratch_folder.h"
#include "tests/scan/scan_transcript.h"

namespace {

uint32_t Get32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A copy of the bytes with the 32-bit value at `at` replaced.
std::string Changed(const std::string& bytes, size_t at, uint32_t value) {
    std::string copy = bytes;
    Put32(&copy, at, value);
    return copy;
}

// Has the server crash on the request and returns the one dump it wrote.
std::string CrashDump(const std::string& dll, const std::wstring& folder) {
    CTestServer server(folder);
    EXPECT_TRUE(server.Client().Send(Fixture(dll) + "\n"));
    DWORD exitCode = 0;
    EXPECT_TRUE(server.Client().WaitForExit(30000, &exitCode));
    EXPECT_EQ(9u, exitCode);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.mdmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << dll << " left no dump";
        return std::string();
    }
    FindClose(search);
    const std::wstring path = folder + L"\\" + found.cFileName;
    const std::string bytes = ReadFileBytes(path);
    DeleteFileW(path.c_str());
    return bytes;
}

// Where the directory entry of a stream type lies in a dump, 0 when absent.
size_t DirectoryEntry(const std::string& dump, uint32_t type) {
    const uint32_t count = Get32(dump, 8);
    const uint32_t directory = Get32(dump, 12);
    for (uint32_t i = 0; i < count; ++i) {
        if (Get32(dump, directory + 12 * i) == type) {
            return directory + 12 * i;
        }
    }
    return 0;
}

const uint32_t kModuleList = 4;
const uint32_t kException = 6;

// Dumps are made once for all tests: each costs a server and a crash.
class Minidump : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CScratchFolder folder;
        s_entryDump = new std::string(CrashDump("crash_entry.dll", folder.Folder()));
        s_shellDump = new std::string(CrashDump("crash_shell.dll", folder.Folder()));
    }
    static void TearDownTestSuite() {
        delete s_entryDump;
        delete s_shellDump;
    }

    // Reads these bytes as a dump file.
    bool Read(const std::string& bytes, SCrash* crash, std::string* error) {
        const std::wstring path = m_folder.Path(L"copy.mdmp");
        WriteBytes(path, bytes);
        return ReadMinidumpCrash(path, crash, error);
    }

    // The module record of the faulting module: its name's RVA field.
    size_t FaultingModuleNameField(const std::string& dump) {
        const uint32_t modules = Get32(dump, DirectoryEntry(dump, kModuleList) + 8);
        const uint32_t count = Get32(dump, modules);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t record = modules + 4 + 108 * i;
            const uint32_t name = Get32(dump, record + 20);
            const std::string utf16 = dump.substr(name + 4, Get32(dump, name));
            if (utf16.find(std::string("c\0r\0a\0s\0h\0_\0e\0n\0t\0r\0y", 21)) != std::string::npos) {
                return record + 20;
            }
        }
        ADD_FAILURE() << "no crash_entry.dll module record";
        return 0;
    }

    static std::string* s_entryDump;
    static std::string* s_shellDump;
    CScratchFolder m_folder;
};

std::string* Minidump::s_entryDump = nullptr;
std::string* Minidump::s_shellDump = nullptr;

TEST_F(Minidump, RealDumpsNameTheFaultingModuleAndOffset) {
    struct {
        const std::string* dump;
        const char* module;
    } cases[] = {{s_entryDump, "crash_entry.dll"}, {s_shellDump, "crash_shell.dll"}};
    for (const auto& c : cases) {
        ASSERT_EQ("MDMP", c.dump->substr(0, 4));
        SCrash crash;
        crash.dump = "kept";
        std::string error = "stale";
        ASSERT_TRUE(Read(*c.dump, &crash, &error)) << c.module << ": " << error;
        EXPECT_EQ("", error);
        EXPECT_EQ("C0000005", crash.exceptionCode);
        EXPECT_EQ(c.module, crash.module);
        // Eight upper-case digits, inside the code of a small library.
        ASSERT_EQ(8u, crash.offset.size()) << crash.offset;
        EXPECT_EQ(std::string::npos, crash.offset.find_first_not_of("0123456789ABCDEF")) << crash.offset;
        const unsigned long offset = std::stoul(crash.offset, nullptr, 16);
        EXPECT_GE(offset, 0x1000ul);
        EXPECT_LT(offset, 0x100000ul);
        EXPECT_EQ("kept", crash.dump);
    }
}

TEST_F(Minidump, DamagedDumpsAreRefusedWithTheReason) {
    const std::string& dump = *s_entryDump;
    const size_t exception = DirectoryEntry(dump, kException);
    const size_t modules = DirectoryEntry(dump, kModuleList);
    ASSERT_NE(0u, exception);
    ASSERT_NE(0u, modules);
    const uint32_t past = static_cast<uint32_t>(dump.size());
    struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "ends inside its header"},
        {"cut in the header", dump.substr(0, 31), "ends inside its header"},
        {"not a dump", Changed(dump, 0, 0x4D5A9000), "is not a minidump (no MDMP signature)"},
        {"endless directory", Changed(dump, 8, 0xFFFFFFFF), "has its stream directory outside the file"},
        {"directory past the end", Changed(dump, 12, past - 8), "has its stream directory outside the file"},
        {"cut in the directory", dump.substr(0, Get32(dump, 12) + 6), "has its stream directory outside the file"},
        {"no exception stream", Changed(dump, exception, 0xFFFF), "has no exception stream"},
        {"exception stream past the end", Changed(dump, exception + 8, past - 16),
         "has its exception stream cut short"},
        {"exception stream too small", Changed(dump, exception + 4, 16), "has its exception stream cut short"},
    };
    for (const auto& c : cases) {
        SCrash crash;
        std::string error;
        EXPECT_FALSE(Read(c.bytes, &crash, &error)) << c.name;
        EXPECT_EQ(0u, error.find(c.error)) << c.name << ": " << error;
        EXPECT_EQ("", crash.exceptionCode + crash.module + crash.offset) << c.name;
    }
}

TEST_F(Minidump, DamagedModuleListsKeepTheExceptionCode) {
    const std::string& dump = *s_entryDump;
    const size_t modules = DirectoryEntry(dump, kModuleList);
    ASSERT_NE(0u, modules);
    const uint32_t list = Get32(dump, modules + 8);
    const uint32_t past = static_cast<uint32_t>(dump.size());
    struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"no module list", Changed(dump, modules, 0xFFFF), "has no module list"},
        {"module list past the end", Changed(dump, modules + 8, past - 2), "has its module list outside the file"},
        {"more modules than the stream holds", Changed(dump, list, 0x7FFFFFFF),
         "has a module list longer than its stream"},
        {"no modules", Changed(dump, list, 0), "lists no module that holds the faulting address"},
        {"name past the end", Changed(dump, FaultingModuleNameField(dump), past - 2),
         "has the faulting module's name outside the file"},
        {"name of odd length", Changed(dump, Get32(dump, FaultingModuleNameField(dump)), 7),
         "has the faulting module's name outside the file"},
        {"endless name", Changed(dump, Get32(dump, FaultingModuleNameField(dump)), 0xFFFFFFF0),
         "has the faulting module's name outside the file"},
    };
    for (const auto& c : cases) {
        SCrash crash;
        std::string error;
        EXPECT_TRUE(Read(c.bytes, &crash, &error)) << c.name << ": " << error;
        EXPECT_EQ("C0000005", crash.exceptionCode) << c.name;
        EXPECT_EQ("", crash.module + crash.offset) << c.name;
        EXPECT_EQ(c.error, error) << c.name;
    }
}

// Any cut and any flipped byte gives an answer, never a crash or a read
// outside the file; what is read is either refused or the real code.
TEST_F(Minidump, CutsAndFlippedBytesNeverMisleadTheReader) {
    const std::string& dump = *s_entryDump;
    for (size_t length = 0; length < dump.size(); length += dump.size() / 97 + 1) {
        SCrash crash;
        std::string error;
        if (Read(dump.substr(0, length), &crash, &error)) {
            EXPECT_EQ("C0000005", crash.exceptionCode) << length;
        } else {
            EXPECT_NE("", error) << length;
        }
    }
    std::mt19937 generator(12345);
    const uint32_t headerAndStreams = Get32(dump, 12) + 12 * Get32(dump, 8);
    for (int round = 0; round < 100; ++round) {
        std::string copy = dump;
        // The header, the directory and the streams it points at are what the
        // reader follows: flip bytes there.
        for (int flip = 0; flip < 4; ++flip) {
            copy[generator() % headerAndStreams] ^= static_cast<char>(1 + generator() % 255);
        }
        SCrash crash;
        std::string error;
        if (!Read(copy, &crash, &error)) {
            EXPECT_NE("", error) << round;
        }
    }
}

TEST_F(Minidump, MissingFileIsNamedAsSuch) {
    SCrash crash;
    std::string error;
    EXPECT_FALSE(ReadMinidumpCrash(m_folder.Path(L"none.mdmp"), &crash, &error));
    EXPECT_EQ(0u, error.find("cannot be opened: ")) << error;
}

}  // namespace
