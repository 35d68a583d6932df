#include "scanner/pe_machine.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "scanner/system_error.h"

namespace {

// What the MZ header and the PE file header hold where this reader looks.
const size_t kMzHeaderSize = 64;
const size_t kNewHeaderOffsetAt = 0x3C;
const size_t kPeHeaderSize = 4 + 20;  // "PE\0\0" and the file header
const size_t kMachineAt = 4;
const size_t kCharacteristicsAt = 4 + 18;
const uint16_t kMachineX86 = 0x014C;
const uint16_t kMachineX64 = 0x8664;
const uint16_t kMachineArm64 = 0xAA64;
const uint16_t kCharacteristicDll = 0x2000;

// Legitimate PE headers lie within the first KiB; one read of this size finds
// them, and a header further in costs one more small read.
const DWORD kFirstReadSize = 4096;

uint16_t Read16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t Read32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

EMachine MachineOf(uint16_t machine) {
    switch (machine) {
        case kMachineX86:
            return EMachine::X86;
        case kMachineX64:
            return EMachine::X64;
        case kMachineArm64:
            return EMachine::Arm64;
        default:
            return EMachine::Unknown;
    }
}

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size, DWORD* read) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ReadFile(file, buffer, size, read, nullptr);
}

// The file header at e_lfanew, from the first read when it lies there.
bool ReadPeHeader(HANDLE file, const unsigned char* first, DWORD firstSize, uint32_t offset,
                  unsigned char (&header)[kPeHeaderSize]) {
    if (offset + kPeHeaderSize <= firstSize) {
        CopyMemory(header, first + offset, kPeHeaderSize);
        return true;
    }
    DWORD read = 0;
    return ReadAt(file, offset, header, kPeHeaderSize, &read) && read == kPeHeaderSize;
}

SPeFile Problem(const std::string& problem) {
    SPeFile result;
    result.problem = problem;
    return result;
}

SPeFile ReadOpenedFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return Problem("cannot be read: " + SystemErrorText(GetLastError()));
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Problem("is a folder, not a file");
    }
    const uint64_t fileSize =
        (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (fileSize == 0) {
        return Problem("is empty");
    }

    unsigned char first[kFirstReadSize];
    DWORD firstSize = 0;
    if (!ReadFile(file, first, kFirstReadSize, &firstSize, nullptr)) {
        return Problem("cannot be read: " + SystemErrorText(GetLastError()));
    }
    if (firstSize < 2 || first[0] != 'M' || first[1] != 'Z') {
        return Problem("is not a Windows program (no MZ header)");
    }
    if (firstSize < kMzHeaderSize) {
        return Problem("ends inside its MZ header");
    }
    const int32_t newHeader = static_cast<int32_t>(Read32(first + kNewHeaderOffsetAt));
    if (newHeader < 0 || static_cast<uint64_t>(newHeader) + kPeHeaderSize > fileSize) {
        char text[96];
        std::snprintf(text, sizeof(text), "has its PE header offset %ld outside the file",
                      static_cast<long>(newHeader));
        return Problem(text);
    }
    unsigned char header[kPeHeaderSize];
    if (!ReadPeHeader(file, first, firstSize, static_cast<uint32_t>(newHeader), header)) {
        return Problem("cannot be read at its PE header");
    }
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) {
        return Problem("is a DOS program, not a PE image (no PE signature)");
    }
    SPeFile result;
    result.machine = MachineOf(Read16(header + kMachineAt));
    result.isDll = (Read16(header + kCharacteristicsAt) & kCharacteristicDll) != 0;
    if (!result.isDll) {
        result.problem = "is a program, not a DLL";
    }
    return result;
}

}  // namespace

SPeFile ReadPeFile(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is named as one.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Problem("cannot be opened: " + SystemErrorText(GetLastError()));
    }
    SPeFile result = ReadOpenedFile(file);
    CloseHandle(file);
    return result;
}
