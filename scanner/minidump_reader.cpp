#include "scanner/minidump_reader.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "host/scan_client.h"
#include "scanner/system_error.h"

namespace {

// The documented minidump layout, little-endian, as far as this reader needs it.
const uint32_t kSignature = 0x504D444D;  // "MDMP"
const uint32_t kHeaderSize = 32;
const uint32_t kDirectoryEntrySize = 12;  // stream type, data size, RVA
const uint32_t kModuleListStream = 4;
const uint32_t kExceptionStream = 6;
const uint32_t kExceptionCodeAt = 8;      // after the thread id and its alignment
const uint32_t kExceptionAddressAt = 24;  // after the code, the flags and the nested record
const uint32_t kModuleSize = 108;
const uint32_t kModuleNameRvaAt = 20;
const uint32_t kLongestModuleName = 32768 * 2;  // bytes: the longest Windows path

// Directory entries and module records are read this many at a time, so that
// a hostile count costs time in proportion to the file, never a huge buffer.
const uint32_t kRecordsPerRead = 64;

uint32_t Read32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint64_t Read64(const unsigned char* at) {
    return static_cast<uint64_t>(Read32(at)) | (static_cast<uint64_t>(Read32(at + 4)) << 32);
}

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

struct SLocation {
    uint32_t size = 0;
    uint32_t rva = 0;
};

// Reads ranges of an open file, each one checked against the file's size.
class CBoundedFile {
public:
    explicit CBoundedFile(HANDLE file) : m_file(file) {
        LARGE_INTEGER size;
        m_size = GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }

    bool Contains(uint64_t offset, uint64_t size) const { return offset <= m_size && size <= m_size - offset; }

    bool Read(uint64_t offset, uint32_t size, std::vector<unsigned char>* bytes) const {
        if (!Contains(offset, size)) {
            return false;
        }
        bytes->resize(size);
        if (size == 0) {
            return true;
        }
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        return SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN) &&
               ReadFile(m_file, bytes->data(), size, &read, nullptr) && read == size;
    }

    // Calls `record` for each of `count` records of `recordSize` bytes from
    // `offset` until it answers false; false when they do not fit the file.
    bool ForEachRecord(uint64_t offset, uint32_t count, uint32_t recordSize,
                       const std::function<bool(const unsigned char*)>& record) const {
        if (!Contains(offset, static_cast<uint64_t>(count) * recordSize)) {
            return false;
        }
        std::vector<unsigned char> chunk;
        for (uint32_t first = 0; first < count; first += kRecordsPerRead) {
            const uint32_t records = count - first < kRecordsPerRead ? count - first : kRecordsPerRead;
            if (!Read(offset + static_cast<uint64_t>(first) * recordSize, records * recordSize, &chunk)) {
                return false;
            }
            for (uint32_t i = 0; i < records; ++i) {
                if (!record(chunk.data() + i * recordSize)) {
                    return true;
                }
            }
        }
        return true;
    }

private:
    HANDLE m_file;
    uint64_t m_size = 0;
};

struct SStreams {
    SLocation exception;
    SLocation modules;
    bool hasException = false;
    bool hasModules = false;
};

bool ReadStreamDirectory(const CBoundedFile& file, SStreams* streams, std::string* error) {
    std::vector<unsigned char> header;
    if (!file.Read(0, kHeaderSize, &header)) {
        *error = "ends inside its header";
        return false;
    }
    if (Read32(header.data()) != kSignature) {
        *error = "is not a minidump (no MDMP signature)";
        return false;
    }
    const uint32_t count = Read32(header.data() + 8);
    const uint32_t directory = Read32(header.data() + 12);
    const bool fits = file.ForEachRecord(directory, count, kDirectoryEntrySize, [&](const unsigned char* entry) {
        const uint32_t type = Read32(entry);
        SLocation location;
        location.size = Read32(entry + 4);
        location.rva = Read32(entry + 8);
        if (type == kExceptionStream && !streams->hasException) {
            streams->exception = location;
            streams->hasException = true;
        } else if (type == kModuleListStream && !streams->hasModules) {
            streams->modules = location;
            streams->hasModules = true;
        }
        return !(streams->hasException && streams->hasModules);
    });
    if (!fits) {
        *error = "has its stream directory outside the file";
        return false;
    }
    return true;
}

bool ReadException(const CBoundedFile& file, const SLocation& stream, uint32_t* code, uint64_t* address,
                   std::string* error) {
    std::vector<unsigned char> bytes;
    if (stream.size < kExceptionAddressAt + 8 || !file.Read(stream.rva, kExceptionAddressAt + 8, &bytes)) {
        *error = "has its exception stream cut short or outside the file";
        return false;
    }
    *code = Read32(bytes.data() + kExceptionCodeAt);
    *address = Read64(bytes.data() + kExceptionAddressAt);
    return true;
}

// A module's name as a MINIDUMP_STRING: its length in bytes, then UTF-16.
bool ReadModuleName(const CBoundedFile& file, uint32_t rva, std::string* name) {
    std::vector<unsigned char> bytes;
    if (!file.Read(rva, 4, &bytes)) {
        return false;
    }
    const uint32_t length = Read32(bytes.data());
    if (length > kLongestModuleName || length % 2 != 0 || !file.Read(uint64_t(rva) + 4, length, &bytes)) {
        return false;
    }
    std::wstring wide(length / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    const size_t separator = wide.find_last_of(L"\\/");
    *name = WideToUtf8String(separator == std::wstring::npos ? wide : wide.substr(separator + 1));
    return true;
}

bool Holds(uint64_t base, uint32_t size, uint64_t address) {
    return address >= base && address - base < size;
}

// A 32-bit process's addresses may be written sign-extended: a module above
// 2 GiB is then found by the low half of the address.
uint64_t LowHalfIfSignExtended(uint64_t address) {
    return (address >> 32) == 0xFFFFFFFFu ? (address & 0xFFFFFFFFu) : address;
}

bool FindModule(const CBoundedFile& file, const SLocation& stream, uint64_t address, SCrash* crash,
                std::string* error) {
    std::vector<unsigned char> countBytes;
    if (stream.size < 4 || !file.Read(stream.rva, 4, &countBytes)) {
        *error = "has its module list outside the file";
        return false;
    }
    const uint32_t count = Read32(countBytes.data());
    if (static_cast<uint64_t>(count) * kModuleSize > stream.size - 4) {
        *error = "has a module list longer than its stream";
        return false;
    }
    bool found = false;
    bool nameRead = true;
    const bool fits = file.ForEachRecord(uint64_t(stream.rva) + 4, count, kModuleSize, [&](const unsigned char* module) {
        const uint64_t base = Read64(module);
        const uint32_t size = Read32(module + 8);
        uint64_t offset = 0;
        if (Holds(base, size, address)) {
            offset = address - base;
        } else if (Holds(LowHalfIfSignExtended(base), size, LowHalfIfSignExtended(address))) {
            offset = LowHalfIfSignExtended(address) - LowHalfIfSignExtended(base);
        } else {
            return true;
        }
        found = true;
        nameRead = ReadModuleName(file, Read32(module + kModuleNameRvaAt), &crash->module);
        crash->offset = Hex(offset, offset > 0xFFFFFFFFu ? 16 : 8);
        return false;
    });
    if (!fits) {
        *error = "has its module list outside the file";
        return false;
    }
    if (found && !nameRead) {
        crash->module.clear();
        crash->offset.clear();
        *error = "has the faulting module's name outside the file";
        return false;
    }
    if (!found) {
        *error = "lists no module that holds the faulting address";
    }
    return found;
}

}  // namespace

bool ReadMinidumpCrash(const std::wstring& dumpPath, SCrash* crash, std::string* error) {
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    crash->exceptionCode.clear();
    crash->module.clear();
    crash->offset.clear();
    HANDLE handle = CreateFileW(dumpPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = "cannot be opened: " + SystemErrorText(GetLastError());
        return false;
    }
    const CBoundedFile file(handle);
    SStreams streams;
    uint32_t code = 0;
    uint64_t address = 0;
    bool read = ReadStreamDirectory(file, &streams, &reason);
    if (read && !streams.hasException) {
        reason = "has no exception stream";
        read = false;
    }
    read = read && ReadException(file, streams.exception, &code, &address, &reason);
    if (read) {
        crash->exceptionCode = Hex(code, 8);
        reason.clear();
        if (!streams.hasModules) {
            reason = "has no module list";
        } else {
            FindModule(file, streams.modules, address, crash, &reason);
        }
    }
    CloseHandle(handle);
    return read;
}
