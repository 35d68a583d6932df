#pragma once

#include <cstdint>
#include <string>

// Where a DLL's code lies once it is loaded: from the lowest start to the
// highest end of its executable sections, as offsets from the module's base,
// read from the file's section table. Empty (0, 0) when the file has none.
struct SCodeRange {
    uint32_t begin = 0;
    uint32_t end = 0;

    bool Holds(uint64_t offset) const { return offset >= begin && offset < end; }
};

SCodeRange CodeRangeOf(const std::wstring& dll);
