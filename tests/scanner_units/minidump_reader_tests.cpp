// Crash forensics from dumps the real server wrote, and from damaged copies.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "crafted_dump.h"
#include "scanner/minidump_reader.h"
#include "scratch_folder.h"
#include "tests/scan/scan_transcript.h"
#include "tests/support/code_range.h"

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
        s_nullCallDump = new std::string(CrashDump("call_null.dll", folder.Folder()));
    }
    static void TearDownTestSuite() {
        delete s_entryDump;
        delete s_shellDump;
        delete s_nullCallDump;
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
    static std::string* s_nullCallDump;
    CScratchFolder m_folder;
};

std::string* Minidump::s_entryDump = nullptr;
std::string* Minidump::s_shellDump = nullptr;
std::string* Minidump::s_nullCallDump = nullptr;

// Upper-case hexadecimal digits, as many as the pointers of the machine have.
std::string PointerDigits(uint64_t value, uint32_t pointerSize) {
    char text[24];
    std::snprintf(text, sizeof(text), "%0*llX", static_cast<int>(2 * pointerSize),
                  static_cast<unsigned long long>(value));
    return text;
}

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
        // The fault lies in the module itself: no caller named.
        EXPECT_EQ("", crash.via);
        EXPECT_EQ(PlatformName() == "x64" ? 16u : 8u, crash.address.size()) << crash.address;
        EXPECT_NE(PointerDigits(0, PlatformName() == "x64" ? 8 : 4), crash.address);
    }
}

// A call through a null function pointer faults at address 0, in no module:
// the return address on the stack names the caller, inside its code.
TEST_F(Minidump, RealDumpOfACallThroughANullPointerNamesTheCaller) {
    SCrash crash;
    std::string error = "stale";
    ASSERT_TRUE(Read(*s_nullCallDump, &crash, &error)) << error;
    EXPECT_EQ("", error);
    EXPECT_EQ("C0000005", crash.exceptionCode);
    EXPECT_EQ(PointerDigits(0, PlatformName() == "x64" ? 8 : 4), crash.address);
    EXPECT_EQ("call_null.dll", crash.module);
    EXPECT_EQ("return address", crash.via);
    ASSERT_EQ(8u, crash.offset.size()) << crash.offset;
    const SCodeRange code = CodeRangeOf(FixturePath(L"call_null.dll"));
    ASSERT_LT(code.begin, code.end);
    EXPECT_TRUE(code.Holds(std::stoul(crash.offset, nullptr, 16)))
        << crash.offset << " outside " << std::hex << code.begin << ".." << code.end;
}

// Crafted dumps of both machines, whatever the machine of this test: each
// lays out its context and its pointers its own way.
TEST_F(Minidump, CraftedDumpsOfBothMachinesFollowTheStackToTheCaller) {
    for (const SDumpMachine* m : {&kDumpX86, &kDumpX64}) {
        SCOPED_TRACE(m->name);
        const uint64_t caller = m->callerBase + 0x1A2F;
        const SCraftedDump null = CraftDump(*m, 0, caller);
        const std::string& bytes = null.bytes;
        const size_t stackPointerField = null.context + m->stackPointerAt;
        const uint64_t lastPointer = m->stackStart + kStackSpan - m->pointerSize;
        std::string atLastPointer = bytes;
        PutLittle(&atLastPointer, stackPointerField, lastPointer, m->pointerSize);
        PutLittle(&atLastPointer, null.stack + kStackSpan - m->pointerSize, caller, m->pointerSize);
        const auto with = [&](size_t at, uint64_t value, size_t size) {
            std::string copy = bytes;
            PutLittle(&copy, at, value, size);
            return copy;
        };
        const std::string zero = PointerDigits(0, m->pointerSize);
        const std::string noModule = "lists no module that holds the faulting address";
        const uint32_t past = static_cast<uint32_t>(bytes.size());
        struct {
            const char* name;
            std::string bytes;
            std::string address;
            const char* module;
            const char* offset;
            const char* via;
            std::string error;
        } cases[] = {
            {"fault inside a module", CraftDump(*m, m->callerBase + 0x2345, m->hostBase + 0x10).bytes,
             PointerDigits(m->callerBase + 0x2345, m->pointerSize), "caller.dll", "00002345", "", ""},
            {"call through a null pointer", bytes, zero, "caller.dll", "00001A2F", "return address", ""},
            {"call through a stale pointer", CraftDump(*m, 0x05000000, caller).bytes,
             PointerDigits(0x05000000, m->pointerSize), "caller.dll", "00001A2F", "return address", ""},
            {"stack pointer at the stack's last pointer", atLastPointer, zero, "caller.dll", "00001A2F",
             "return address", ""},
            {"return address in no module either", CraftDump(*m, 0, 0x1234).bytes, zero, "", "", "",
             noModule + " or the return address at its stack pointer"},
            {"stack pointer below the stack", with(stackPointerField, m->stackStart - 1, m->pointerSize), zero, "",
             "", "", noModule + ", and holds no stack memory at the crashed thread's stack pointer"},
            {"stack pointer astride the stack's end", with(stackPointerField, lastPointer + 1, m->pointerSize), zero,
             "", "", "", noModule + ", and holds no stack memory at the crashed thread's stack pointer"},
            {"stack pointer at the top of the address space", with(stackPointerField, ~0ull, m->pointerSize), zero,
             "", "", "", noModule + ", and holds no stack memory at the crashed thread's stack pointer"},
            {"stack outside the file", with(null.crashedThread + 36, past - 8, 4), zero, "", "", "",
             noModule + ", and has the crashed thread's stack outside the file"},
            {"no thread list", with(null.directory + 24, 0xFFFF, 4), zero, "", "", "", noModule + ", and has no thread list"},
            {"crashed thread not listed", with(null.crashedThread, 99, 4), zero, "", "", "",
             noModule + ", and lists no thread with the crashed thread's id"},
            {"endless thread list", with(null.threads, 0x7FFFFFFF, 4), zero, "", "", "",
             noModule + ", and has a thread list longer than its stream"},
            {"thread list outside the file", with(null.directory + 24 + 8, past - 2, 4), zero, "", "", "",
             noModule + ", and has its thread list outside the file"},
            {"context cut short", with(null.exception + 160, m->stackPointerAt + m->pointerSize - 1, 4), zero, "", "",
             "", noModule + ", and has the crashed thread's context cut short or outside the file"},
            {"context outside the file", with(null.exception + 164, past - 16, 4), zero, "", "", "",
             noModule + ", and has the crashed thread's context cut short or outside the file"},
            {"exception stream of an older writer, without a context", with(null.directory + 4, 32, 4), zero, "", "",
             "", noModule + ", and holds no context of the crashed thread"},
            {"no system information", with(null.directory + 12, 0xFFFF, 4), PointerDigits(0, 4), "", "", "",
             noModule + ", and has no system information to tell its processor"},
            {"an arm64 dump", with(null.systemInfo, 12, 2), PointerDigits(0, 4), "", "", "",
             noModule + ", and is of a processor whose stack this reader does not know (architecture 12)"},
            {"caller's name outside the file", with(null.callerName, 0xFFFFFFF0, 4), zero, "", "", "",
             "has the calling module's name outside the file"},
        };
        for (const auto& c : cases) {
            SCrash crash;
            std::string error = "stale";
            ASSERT_TRUE(Read(c.bytes, &crash, &error)) << c.name << ": " << error;
            EXPECT_EQ("C0000005", crash.exceptionCode) << c.name;
            EXPECT_EQ(c.address, crash.address) << c.name;
            EXPECT_EQ(c.module, crash.module) << c.name;
            EXPECT_EQ(c.offset, crash.offset) << c.name;
            EXPECT_EQ(c.via, crash.via) << c.name;
            EXPECT_EQ(c.error, error) << c.name;
        }
    }
}

// A 32-bit process's stack above 2 GiB, its start written sign-extended as
// 64-bit writers do: the 32-bit stack pointer is still found in it.
TEST_F(Minidump, SignExtendedStackOfA32BitProcessIsFound) {
    SDumpMachine high = kDumpX86;
    high.stackStart = 0x8019F000;
    SCraftedDump dump = CraftDump(high, 0, high.callerBase + 0x10);
    PutLittle(&dump.bytes, dump.crashedThread + 24, 0xFFFFFFFF8019F000ull, 8);
    SCrash crash;
    std::string error;
    ASSERT_TRUE(Read(dump.bytes, &crash, &error)) << error;
    EXPECT_EQ("", error);
    EXPECT_EQ("caller.dll", crash.module);
    EXPECT_EQ("00000010", crash.offset);
    EXPECT_EQ("return address", crash.via);
}

// Cut anywhere, a dump of a call through a null pointer is refused or read
// as far as it goes: the module it names is the caller or none, never another.
TEST_F(Minidump, CutNullCallDumpsNeverNameAnotherModule) {
    for (const SDumpMachine* m : {&kDumpX86, &kDumpX64}) {
        const std::string dump = CraftDump(*m, 0, m->callerBase + 0x1A2F).bytes;
        for (size_t length = 0; length <= dump.size(); length += 7) {
            SCrash crash;
            std::string error;
            const bool read = Read(dump.substr(0, length), &crash, &error);
            if (!read) {
                EXPECT_NE("", error) << m->name << " " << length;
                continue;
            }
            EXPECT_EQ("C0000005", crash.exceptionCode) << m->name << " " << length;
            if (crash.module.empty()) {
                EXPECT_NE("", error) << m->name << " " << length;
            } else {
                EXPECT_EQ("caller.dll+00001A2F return address",
                          crash.module + "+" + crash.offset + " " + crash.via)
                    << m->name << " " << length;
            }
        }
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
        {"no modules", Changed(dump, list, 0),
         "lists no module that holds the faulting address or the return address at its stack pointer"},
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
