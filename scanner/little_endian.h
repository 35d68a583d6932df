#pragma once

#include <cstdint>

// Fields of the file formats the scanner reads (PE headers, minidumps): all
// little-endian, whatever the machine reading them.
inline uint16_t ReadLittle16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

inline uint32_t ReadLittle32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

inline uint64_t ReadLittle64(const unsigned char* at) {
    return static_cast<uint64_t>(ReadLittle32(at)) | (static_cast<uint64_t>(ReadLittle32(at + 4)) << 32);
}
