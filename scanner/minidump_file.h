#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The stream types of the documented minidump layout that the scanner reads.
const uint32_t kThreadListStream = 3;
const uint32_t kModuleListStream = 4;
const uint32_t kExceptionStream = 6;
const uint32_t kSystemInfoStream = 7;

// Where a stream or a block of a minidump lies: its size and its offset (RVA).
struct SDumpLocation {
    uint32_t size = 0;
    uint32_t rva = 0;
    bool present = false;
};

// A minidump opened for reading: ranges of it, each one checked against the
// file's size, so that a hostile or cut dump costs a refusal, never a read
// outside it or a huge buffer; and where its streams lie.
class CMinidumpFile {
public:
    explicit CMinidumpFile(HANDLE file);

    // Reads the header and the stream directory; false, with the reason, when
    // the file is no minidump or its directory lies outside it.
    bool ReadDirectory(std::string* error);

    // The first stream of a type the scanner reads; not present when none.
    const SDumpLocation& Stream(uint32_t type) const;

    bool Read(uint64_t offset, uint32_t size, std::vector<unsigned char>* bytes) const;

    // Calls `record` for each of `count` records of `recordSize` bytes from
    // `offset` until it answers false; false when they do not fit the file.
    bool ForEachRecord(uint64_t offset, uint32_t count, uint32_t recordSize,
                       const std::function<bool(const unsigned char*)>& record) const;

private:
    static constexpr size_t kStreamCount = 4;
    static constexpr uint32_t kStreamTypes[kStreamCount] = {kThreadListStream, kModuleListStream, kExceptionStream,
                                                            kSystemInfoStream};

    bool Contains(uint64_t offset, uint64_t size) const { return offset <= m_size && size <= m_size - offset; }

    HANDLE m_file;
    uint64_t m_size = 0;
    SDumpLocation m_streams[kStreamCount];  // by the index of their type in kStreamTypes
    SDumpLocation m_none;
};
