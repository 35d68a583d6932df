#include "tests/support/pe_bytes.h"

namespace {

void PutUint16(std::string* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

}  // namespace

std::string DllHeaderBytes(uint16_t machine) {
    std::string bytes(512, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x40;  // e_lfanew
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    PutUint16(&bytes, 0x44, machine);
    PutUint16(&bytes, 0x54, 0xF0);    // SizeOfOptionalHeader
    PutUint16(&bytes, 0x56, 0x2022);  // Characteristics: executable, large addresses, DLL
    PutUint16(&bytes, 0x58, 0x20B);   // optional header magic: PE32+
    return bytes;
}
