#include "scanner/minidump_file.h"

#include "scanner/little_endian.h"

namespace {

const uint32_t kSignature = 0x504D444D;  // "MDMP"
const uint32_t kHeaderSize = 32;
const uint32_t kDirectoryEntrySize = 12;  // stream type, data size, RVA

// Directory entries and records are read this many at a time, so that a
// hostile count costs time in proportion to the file, never a huge buffer.
const uint32_t kRecordsPerRead = 64;

}  // namespace

CMinidumpFile::CMinidumpFile(HANDLE file) : m_file(file) {
    LARGE_INTEGER size;
    m_size = GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool CMinidumpFile::ReadDirectory(std::string* error) {
    std::vector<unsigned char> header;
    if (!Read(0, kHeaderSize, &header)) {
        *error = "ends inside its header";
        return false;
    }
    if (ReadLittle32(header.data()) != kSignature) {
        *error = "is not a minidump (no MDMP signature)";
        return false;
    }
    const uint32_t count = ReadLittle32(header.data() + 8);
    const uint32_t directory = ReadLittle32(header.data() + 12);
    size_t found = 0;
    const bool fits = ForEachRecord(directory, count, kDirectoryEntrySize, [&](const unsigned char* entry) {
        const uint32_t type = ReadLittle32(entry);
        for (size_t i = 0; i < kStreamCount; ++i) {
            if (kStreamTypes[i] == type && !m_streams[i].present) {
                m_streams[i].size = ReadLittle32(entry + 4);
                m_streams[i].rva = ReadLittle32(entry + 8);
                m_streams[i].present = true;
                ++found;
            }
        }
        return found < kStreamCount;
    });
    if (!fits) {
        *error = "has its stream directory outside the file";
        return false;
    }
    return true;
}

const SDumpLocation& CMinidumpFile::Stream(uint32_t type) const {
    for (size_t i = 0; i < kStreamCount; ++i) {
        if (kStreamTypes[i] == type) {
            return m_streams[i];
        }
    }
    return m_none;
}

bool CMinidumpFile::Read(uint64_t offset, uint32_t size, std::vector<unsigned char>* bytes) const {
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

bool CMinidumpFile::ForEachRecord(uint64_t offset, uint32_t count, uint32_t recordSize,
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
