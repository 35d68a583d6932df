// PE headers of real fixture libraries and of hand-made files that are cut
// short, point outside themselves, or are no programs at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scanner/pe_machine.h"
#include "scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

uint16_t Get16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

uint32_t Get32(const std::string& bytes, size_t at) {
    return Get16(bytes, at) | (static_cast<uint32_t>(Get16(bytes, at + 2)) << 16);
}

void Put16(std::string* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
    Put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Where the file header's fields lie after the PE signature.
const size_t kSectionCountAt = 6;
const size_t kOptionalSizeAt = 20;
const size_t kCharacteristicsAt = 22;
const size_t kOptionalHeaderAt = 24;

const uint16_t kX86 = 0x014C;
const uint16_t kX64 = 0x8664;

// An MZ header whose e_lfanew points at a PE file header with this machine
// and these characteristics, followed by a whole optional header of the kind
// that machine takes (PE32+ for the 64-bit ones, PE32 for the others) where it
// fits; `size` bytes in all.
std::string PeBytes(uint32_t newHeader, uint16_t machine, uint16_t characteristics, size_t size) {
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(&bytes, 0x3C, newHeader);
    if (uint64_t(newHeader) + 24 <= size) {
        bytes.replace(newHeader, 4, std::string("PE\0\0", 4));
        Put16(&bytes, newHeader + 4, machine);
        Put16(&bytes, newHeader + kCharacteristicsAt, characteristics);
        const bool wide = machine == kX64 || machine == 0xAA64;
        const uint16_t optionalSize = wide ? 240 : 224;
        Put16(&bytes, newHeader + kOptionalSizeAt, optionalSize);
        if (uint64_t(newHeader) + kOptionalHeaderAt + 2 <= size) {
            Put16(&bytes, newHeader + kOptionalHeaderAt, wide ? 0x020B : 0x010B);
        }
    }
    return bytes;
}

// A copy of the bytes with the 16-bit value at `at` replaced.
std::string With16(std::string bytes, size_t at, uint16_t value) {
    Put16(&bytes, at, value);
    return bytes;
}

const uint16_t kDll = 0x2102;  // executable image, 32-bit machine, DLL
const uint16_t kProgram = 0x0102;

TEST(PeFile, FixtureLibrariesAreDllsOfTheServersMachine) {
    const EMachine machine = PlatformName() == "x64" ? EMachine::X64 : EMachine::X86;
    for (const wchar_t* name : {L"effect.dll", L"shell.dll", L"crash_entry.dll"}) {
        const SPeFile pe = ReadPeFile(FixturePath(name));
        EXPECT_TRUE(pe.isDll) << pe.problem;
        EXPECT_EQ(machine, pe.machine);
        EXPECT_EQ("", pe.problem);
    }
    const SPeFile server = ReadPeFile(ServerPath());
    EXPECT_FALSE(server.isDll);
    EXPECT_EQ(machine, server.machine);
    EXPECT_EQ("is a program, not a DLL", server.problem);
}

// A real library cut anywhere inside its headers, as an interrupted copy
// leaves it, is never taken for a DLL; cut after them, it still is one.
TEST(PeFile, FixtureLibraryCutInsideItsHeadersIsNoDll) {
    const std::string dll = ReadFileBytes(FixturePath(L"effect.dll"));
    ASSERT_GT(dll.size(), 0x40u);
    const uint32_t newHeader = Get32(dll, 0x3C);
    const size_t optionalEnd = newHeader + kOptionalHeaderAt + Get16(dll, newHeader + kOptionalSizeAt);
    const size_t headersEnd = optionalEnd + 40 * Get16(dll, newHeader + kSectionCountAt);
    ASSERT_LT(headersEnd, dll.size());
    CScratchFolder folder;
    const std::wstring path = folder.Path(L"cut.dll");
    for (size_t length = 1; length < headersEnd; length += length + 9 < headersEnd ? 9 : 1) {
        WriteBytes(path, dll.substr(0, length));
        const SPeFile pe = ReadPeFile(path);
        EXPECT_FALSE(pe.isDll) << length;
        EXPECT_NE("", pe.problem) << length;
        if (length > newHeader + kOptionalHeaderAt && length < optionalEnd) {
            EXPECT_EQ("ends inside its PE optional header", pe.problem) << length;
        }
    }
    WriteBytes(path, dll.substr(0, headersEnd));
    EXPECT_EQ("", ReadPeFile(path).problem);
}

TEST(PeFile, HeadersOfEveryKindAreToldApart) {
    struct {
        const char* name;
        std::string bytes;
        bool isDll;
        EMachine machine;
        const char* problem;  // the start of it
    } cases[] = {
        {"x86 DLL", PeBytes(0x40, kX86, kDll, 512), true, EMachine::X86, ""},
        {"x64 DLL", PeBytes(0x80, kX64, kDll, 512), true, EMachine::X64, ""},
        {"arm64 DLL", PeBytes(0x80, 0xAA64, kDll, 512), true, EMachine::Arm64, ""},
        {"ARM thumb DLL", PeBytes(0x80, 0x01C4, kDll, 512), true, EMachine::Unknown, ""},
        {"x64 program", PeBytes(0x80, kX64, kProgram, 512), false, EMachine::X64, "is a program, not a DLL"},
        {"DLL not marked runnable", PeBytes(0x80, kX86, 0x2000, 512), false, EMachine::X86,
         "is not marked as runnable (its linker left it unfinished)"},
        // Past the first read: found by a second, small one.
        {"headers far in", PeBytes(9000, kX64, kDll, 9300), true, EMachine::X64, ""},
        {"headers end exactly at the end", PeBytes(512 - 24 - 224, kX86, kDll, 512), true, EMachine::X86, ""},
        {"empty", "", false, EMachine::Unknown, "is empty"},
        {"text", "This is not a plug-in.\r\n", false, EMachine::Unknown, "is not a Windows program"},
        {"one byte", "M", false, EMachine::Unknown, "is not a Windows program"},
        {"MZ only", "MZ", false, EMachine::Unknown, "ends inside its MZ header"},
        {"cut in the MZ header", PeBytes(0x40, kX86, kDll, 512).substr(0, 60), false, EMachine::Unknown,
         "ends inside its MZ header"},
        {"negative e_lfanew", PeBytes(0x80000000u, 0, 0, 512), false, EMachine::Unknown,
         "has its PE header offset -2147483648 outside the file"},
        {"e_lfanew -1", PeBytes(0xFFFFFFFFu, 0, 0, 512), false, EMachine::Unknown,
         "has its PE header offset -1 outside"},
        {"huge e_lfanew", PeBytes(0x7FFFFFF0u, 0, 0, 512), false, EMachine::Unknown,
         "has its PE header offset 2147483632 outside"},
        {"header cut by one byte", PeBytes(489, kX86, kDll, 512), false, EMachine::Unknown,
         "has its PE header offset 489 outside"},
        {"cut inside the header", PeBytes(0x40, kX86, kDll, 512).substr(0, 0x40 + 10), false,
         EMachine::Unknown, "has its PE header offset 64 outside"},
        {"DOS program", PeBytes(0x40, kX86, kDll, 512).replace(0x40, 2, "NE"), false, EMachine::Unknown,
         "is a DOS program"},
        // The optional header: all of it in the file, of a kind the machine takes.
        {"cut right after the file header", PeBytes(0x40, kX86, kDll, 512).substr(0, 0x40 + 24), false,
         EMachine::X86, "ends inside its PE optional header"},
        {"cut inside the optional header", PeBytes(0x80, kX64, kDll, 512).substr(0, 0x80 + 24 + 120), false,
         EMachine::X64, "ends inside its PE optional header"},
        {"cut one byte short of its end", PeBytes(0x40, kX86, kDll, 512).substr(0, 0x40 + 24 + 223), false,
         EMachine::X86, "ends inside its PE optional header"},
        {"optional header larger than the file", With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kOptionalSizeAt, 0xFFFF),
         false, EMachine::X86, "ends inside its PE optional header"},
        {"no optional header", With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kOptionalSizeAt, 0), false,
         EMachine::X86, "has no PE optional header"},
        {"unknown kind", With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kOptionalHeaderAt, 0x0107), false,
         EMachine::X86, "has a PE optional header of unknown kind (magic 0x0107)"},
        {"too short for PE32", With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kOptionalSizeAt, 95), false,
         EMachine::X86, "has a PE optional header of 95 bytes, too short for PE32"},
        {"too short for PE32+", With16(PeBytes(0x80, kX64, kDll, 512), 0x80 + kOptionalSizeAt, 111), false,
         EMachine::X64, "has a PE optional header of 111 bytes, too short for PE32+"},
        {"without data directories", With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kOptionalSizeAt, 96), true,
         EMachine::X86, ""},
        {"x64 with a PE32 header", With16(PeBytes(0x80, kX64, kDll, 512), 0x80 + kOptionalHeaderAt, 0x010B), false,
         EMachine::X64, "has a PE32 optional header, which its machine type x64 does not take"},
        {"x86 with a PE32+ header",
         With16(With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kOptionalHeaderAt, 0x020B), 0x40 + kOptionalSizeAt, 240),
         false, EMachine::X86, "has a PE32+ optional header, which its machine type x86 does not take"},
        // The section table after it.
        {"three sections, table ends at the end",
         With16(PeBytes(0x40, kX86, kDll, 0x40 + 24 + 224 + 3 * 40), 0x40 + kSectionCountAt, 3), true, EMachine::X86,
         ""},
        {"three sections, table cut by one byte",
         With16(PeBytes(0x40, kX86, kDll, 0x40 + 24 + 224 + 3 * 40 - 1), 0x40 + kSectionCountAt, 3), false,
         EMachine::X86, "ends inside its PE section table"},
        {"endless section table", With16(PeBytes(0x40, kX86, kDll, 512), 0x40 + kSectionCountAt, 0xFFFF), false,
         EMachine::X86, "ends inside its PE section table"},
    };
    CScratchFolder folder;
    for (const auto& c : cases) {
        const std::wstring path = folder.Path(L"case.dll");
        WriteBytes(path, c.bytes);
        const SPeFile pe = ReadPeFile(path);
        EXPECT_EQ(c.isDll, pe.isDll) << c.name;
        EXPECT_EQ(c.machine, pe.machine) << c.name;
        EXPECT_EQ(0u, pe.problem.find(c.problem)) << c.name << ": " << pe.problem;
        EXPECT_EQ(std::string(c.problem).empty(), pe.problem.empty()) << c.name << ": " << pe.problem;
    }
}

TEST(PeFile, FoldersAndMissingFilesAreNamedAsSuch) {
    CScratchFolder folder;
    const std::wstring named = folder.Path(L"Looks Like.dll");
    ASSERT_TRUE(CreateDirectoryW(named.c_str(), nullptr));
    EXPECT_EQ("is a folder, not a file", ReadPeFile(named).problem);
    const SPeFile missing = ReadPeFile(folder.Path(L"missing.dll"));
    EXPECT_FALSE(missing.isDll);
    EXPECT_EQ(0u, missing.problem.find("cannot be opened: ")) << missing.problem;
    EXPECT_NE(std::string::npos, missing.problem.find("(error 2)")) << missing.problem;
}

}  // namespace
