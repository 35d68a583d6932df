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

void Put16(std::string* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
    Put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// An MZ header whose e_lfanew points at a PE file header with this machine
// and these characteristics; `size` bytes in all.
std::string PeBytes(uint32_t newHeader, uint16_t machine, uint16_t characteristics, size_t size) {
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(&bytes, 0x3C, newHeader);
    if (uint64_t(newHeader) + 24 <= size) {
        bytes.replace(newHeader, 4, std::string("PE\0\0", 4));
        Put16(&bytes, newHeader + 4, machine);
        Put16(&bytes, newHeader + 22, characteristics);
    }
    return bytes;
}

const uint16_t kDll = 0x2102;  // executable image, 32-bit machine, DLL
const uint16_t kProgram = 0x0102;

TEST(PeFile, FixtureLibrariesAreX86Dlls) {
    for (const wchar_t* name : {L"effect.dll", L"shell.dll", L"crash_entry.dll"}) {
        const SPeFile pe = ReadPeFile(FixturePath(name));
        EXPECT_TRUE(pe.isDll) << pe.problem;
        EXPECT_EQ(EMachine::X86, pe.machine);
        EXPECT_EQ("", pe.problem);
    }
    const SPeFile server = ReadPeFile(ServerPath());
    EXPECT_FALSE(server.isDll);
    EXPECT_EQ(EMachine::X86, server.machine);
    EXPECT_EQ("is a program, not a DLL", server.problem);
}

TEST(PeFile, HeadersOfEveryKindAreToldApart) {
    struct {
        const char* name;
        std::string bytes;
        bool isDll;
        EMachine machine;
        const char* problem;  // the start of it
    } cases[] = {
        {"x86 DLL", PeBytes(0x40, 0x014C, kDll, 512), true, EMachine::X86, ""},
        {"x64 DLL", PeBytes(0x80, 0x8664, kDll, 512), true, EMachine::X64, ""},
        {"arm64 DLL", PeBytes(0x80, 0xAA64, kDll, 512), true, EMachine::Arm64, ""},
        {"ARM thumb DLL", PeBytes(0x80, 0x01C4, kDll, 512), true, EMachine::Unknown, ""},
        {"x64 program", PeBytes(0x80, 0x8664, kProgram, 512), false, EMachine::X64, "is a program, not a DLL"},
        // Past the first read: found by a second, small one.
        {"header far in", PeBytes(9000, 0x8664, kDll, 9100), true, EMachine::X64, ""},
        {"header ends exactly at the end", PeBytes(488, 0x014C, kDll, 512), true, EMachine::X86, ""},
        {"empty", "", false, EMachine::Unknown, "is empty"},
        {"text", "This is not a plug-in.\r\n", false, EMachine::Unknown, "is not a Windows program"},
        {"one byte", "M", false, EMachine::Unknown, "is not a Windows program"},
        {"MZ only", "MZ", false, EMachine::Unknown, "ends inside its MZ header"},
        {"cut in the MZ header", PeBytes(0x40, 0x014C, kDll, 512).substr(0, 60), false, EMachine::Unknown,
         "ends inside its MZ header"},
        {"negative e_lfanew", PeBytes(0x80000000u, 0, 0, 512), false, EMachine::Unknown,
         "has its PE header offset -2147483648 outside the file"},
        {"e_lfanew -1", PeBytes(0xFFFFFFFFu, 0, 0, 512), false, EMachine::Unknown,
         "has its PE header offset -1 outside"},
        {"huge e_lfanew", PeBytes(0x7FFFFFF0u, 0, 0, 512), false, EMachine::Unknown,
         "has its PE header offset 2147483632 outside"},
        {"header cut by one byte", PeBytes(489, 0x014C, kDll, 512), false, EMachine::Unknown,
         "has its PE header offset 489 outside"},
        {"cut inside the header", PeBytes(0x40, 0x014C, kDll, 512).substr(0, 0x40 + 10), false,
         EMachine::Unknown, "has its PE header offset 64 outside"},
        {"DOS program", PeBytes(0x40, 0x014C, kDll, 512).replace(0x40, 2, "NE"), false, EMachine::Unknown,
         "is a DOS program"},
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
