#pragma once

#include <cstdint>
#include <string>

// The first bytes of a Windows DLL for `machine` (0x014C x86, 0x8664 x64,
// 0xAA64 ARM64): enough for its PE header to say so, never loadable.
std::string DllHeaderBytes(uint16_t machine);
