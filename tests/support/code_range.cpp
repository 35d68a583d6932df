#include "tests/support/code_range.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "tests/support/file_bytes.h"

SCodeRange CodeRangeOf(const std::wstring& dll) {
    SCodeRange range;
    const std::string bytes = ReadFileBytes(dll);
    IMAGE_DOS_HEADER mz;
    if (bytes.size() < sizeof(mz)) {
        return range;
    }
    std::memcpy(&mz, bytes.data(), sizeof(mz));
    IMAGE_FILE_HEADER header;
    const size_t headerAt = static_cast<size_t>(mz.e_lfanew) + 4;
    if (mz.e_lfanew < 0 || headerAt + sizeof(header) > bytes.size()) {
        return range;
    }
    std::memcpy(&header, bytes.data() + headerAt, sizeof(header));
    const size_t sections = headerAt + sizeof(header) + header.SizeOfOptionalHeader;
    for (size_t i = 0; i < header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (sections + (i + 1) * sizeof(section) > bytes.size()) {
            return SCodeRange();
        }
        std::memcpy(&section, bytes.data() + sections + i * sizeof(section), sizeof(section));
        if (!(section.Characteristics & IMAGE_SCN_MEM_EXECUTE)) {
            continue;
        }
        const uint32_t begin = section.VirtualAddress;
        const uint32_t end = begin + section.Misc.VirtualSize;
        range.begin = range.end == 0 ? begin : std::min(range.begin, begin);
        range.end = std::max(range.end, end);
    }
    return range;
}
