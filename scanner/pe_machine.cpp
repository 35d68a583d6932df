#include "scanner/pe_machine.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "scanner/little_endian.h"
#include "scanner/system_error.h"

namespace {

// What the MZ header, the PE file header and the optional header hold where
// this reader looks.
const size_t kMzHeaderSize = 64;
const size_t kNewHeaderOffsetAt = 0x3C;
const size_t kPeHeaderSize = 4 + 20;  // "PE\0\0" and the file header
const size_t kMachineAt = 4;
const size_t kSectionCountAt = 4 + 2;
const size_t kOptionalHeaderSizeAt = 4 + 16;
const size_t kCharacteristicsAt = 4 + 18;
const size_t kSectionHeaderSize = 40;
const uint16_t kMachineX86 = 0x014C;
const uint16_t kMachineX64 = 0x8664;
const uint16_t kMachineArm64 = 0xAA64;
const uint16_t kCharacteristicExecutable = 0x0002;
const uint16_t kCharacteristicDll = 0x2000;

// The optional header's kinds, by its first two bytes, and the length of each
// up to its data directories: what every image of that kind has.
const uint16_t kMagicPe32 = 0x010B;
const uint16_t kMagicPe32Plus = 0x020B;
const uint16_t kFixedPartPe32 = 96;
const uint16_t kFixedPartPe32Plus = 112;

// Legitimate PE headers lie within the first KiB; one read of this size finds
// them, and headers further in cost one more small read.
const DWORD kFirstReadSize = 4096;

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

// The file's first bytes, read once, and small reads beyond them.
struct SHeaderBytes {
    HANDLE file;
    uint64_t fileSize;
    unsigned char first[kFirstReadSize];
    DWORD firstSize;

    // `size` bytes at `offset`, from the first read when they lie there.
    bool Read(uint64_t offset, DWORD size, unsigned char* bytes) const {
        if (offset + size <= firstSize) {
            CopyMemory(bytes, first + offset, size);
            return true;
        }
        DWORD read = 0;
        return ReadAt(file, offset, bytes, size, &read) && read == size;
    }
};

SPeFile Problem(const std::string& problem) {
    SPeFile result;
    result.problem = problem;
    return result;
}

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>(value));
    return text;
}

// What keeps the optional header at `offset`, of its declared size, from being
// one that the loader takes for an image of this machine; empty when nothing.
std::string OptionalHeaderProblem(const SHeaderBytes& bytes, uint64_t offset, uint16_t size, EMachine machine) {
    if (offset + size > bytes.fileSize) {
        return "ends inside its PE optional header";
    }
    unsigned char magicBytes[2];
    if (size < sizeof(magicBytes)) {
        return "has no PE optional header";
    }
    if (!bytes.Read(offset, sizeof(magicBytes), magicBytes)) {
        return "cannot be read at its PE optional header";
    }
    const uint16_t magic = ReadLittle16(magicBytes);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) {
        return "has a PE optional header of unknown kind (magic 0x" + Hex4(magic) + ")";
    }
    const char* kind = magic == kMagicPe32 ? "PE32" : "PE32+";
    const uint16_t fixedPart = magic == kMagicPe32 ? kFixedPartPe32 : kFixedPartPe32Plus;
    if (size < fixedPart) {
        return "has a PE optional header of " + std::to_string(size) + " bytes, too short for " + kind;
    }
    // The 64-bit machines take PE32+ images only, x86 PE32 ones only.
    const bool wide = machine == EMachine::X64 || machine == EMachine::Arm64;
    if ((machine == EMachine::X86 && magic != kMagicPe32) || (wide && magic != kMagicPe32Plus)) {
        return std::string("has a ") + kind + " optional header, which its machine type " + MachineName(machine) +
               " does not take";
    }
    return std::string();
}

// What the file header at e_lfanew and the headers after it tell.
SPeFile ReadPeHeaders(const SHeaderBytes& bytes, uint32_t newHeader) {
    unsigned char header[kPeHeaderSize];
    if (!bytes.Read(newHeader, kPeHeaderSize, header)) {
        return Problem("cannot be read at its PE header");
    }
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) {
        return Problem("is a DOS program, not a PE image (no PE signature)");
    }
    SPeFile result;
    result.machine = MachineOf(ReadLittle16(header + kMachineAt));
    const uint64_t optionalHeader = uint64_t(newHeader) + kPeHeaderSize;
    const uint16_t optionalSize = ReadLittle16(header + kOptionalHeaderSizeAt);
    const uint16_t characteristics = ReadLittle16(header + kCharacteristicsAt);
    result.problem = OptionalHeaderProblem(bytes, optionalHeader, optionalSize, result.machine);
    if (!result.problem.empty()) {
        return result;
    }
    const uint64_t sectionTableEnd =
        optionalHeader + optionalSize + uint64_t(ReadLittle16(header + kSectionCountAt)) * kSectionHeaderSize;
    if (sectionTableEnd > bytes.fileSize) {
        result.problem = "ends inside its PE section table";
    } else if (!(characteristics & kCharacteristicDll)) {
        result.problem = "is a program, not a DLL";
    } else if (!(characteristics & kCharacteristicExecutable)) {
        // The linker leaves this flag off an image it could not finish.
        result.problem = "is not marked as runnable (its linker left it unfinished)";
    } else {
        result.isDll = true;
    }
    return result;
}

SPeFile ReadOpenedFile(HANDLE file) {
    // The standard information, not GetFileInformationByHandle: that one also
    // asks for the volume's serial number, a round trip to the mount manager
    // under Wine for every file scanned.
    FILE_STANDARD_INFO information;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &information, sizeof(information))) {
        return Problem("cannot be read: " + SystemErrorText(GetLastError()));
    }
    if (information.Directory) {
        return Problem("is a folder, not a file");
    }
    SHeaderBytes bytes;
    bytes.file = file;
    bytes.fileSize = static_cast<uint64_t>(information.EndOfFile.QuadPart);
    if (bytes.fileSize == 0) {
        return Problem("is empty");
    }
    bytes.firstSize = 0;
    if (!ReadFile(file, bytes.first, kFirstReadSize, &bytes.firstSize, nullptr)) {
        return Problem("cannot be read: " + SystemErrorText(GetLastError()));
    }
    if (bytes.firstSize < 2 || bytes.first[0] != 'M' || bytes.first[1] != 'Z') {
        return Problem("is not a Windows program (no MZ header)");
    }
    if (bytes.firstSize < kMzHeaderSize) {
        return Problem("ends inside its MZ header");
    }
    const int32_t newHeader = static_cast<int32_t>(ReadLittle32(bytes.first + kNewHeaderOffsetAt));
    if (newHeader < 0 || static_cast<uint64_t>(newHeader) + kPeHeaderSize > bytes.fileSize) {
        char text[96];
        std::snprintf(text, sizeof(text), "has its PE header offset %ld outside the file",
                      static_cast<long>(newHeader));
        return Problem(text);
    }
    return ReadPeHeaders(bytes, static_cast<uint32_t>(newHeader));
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
