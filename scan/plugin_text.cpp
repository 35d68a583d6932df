#include "scan/plugin_text.h"

#include <windows.h>

#include <cstring>

#include "simple/text_conversion.h"

namespace {

const wchar_t kReplacement = 0xFFFD;

// How many bytes from `address` on are readable, up to `wanted`: committed
// memory whose protection allows reading, region by region.
size_t ReadableBytes(const char* address, size_t wanted) {
    size_t readable = 0;
    while (readable < wanted) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(address + readable, &region, sizeof(region)) != sizeof(region)) {
            break;
        }
        const DWORD readableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (region.State != MEM_COMMIT || !(region.Protect & readableProtection) ||
            (region.Protect & (PAGE_GUARD | PAGE_NOACCESS))) {
            break;
        }
        const char* regionEnd = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        readable = static_cast<size_t>(regionEnd - address);
    }
    return readable < wanted ? readable : wanted;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool IsReadableMemory(const void* address, size_t bytes) {
    return address && ReadableBytes(static_cast<const char*>(address), bytes) == bytes;
}

Simple::CStringA ReadPluginText(const char* text, bool* cut) {
    if (cut) {
        *cut = false;
    }
    Simple::CStringA result;
    if (!text) {
        return result;
    }
    // One byte past the bound tells a cut text from one that ends right there.
    const size_t readable = ReadableBytes(text, kPluginTextBytes + 1);
    const void* zero = std::memchr(text, 0, readable);
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : readable;
    if (length > static_cast<size_t>(kPluginTextBytes)) {
        length = kPluginTextBytes;
        if (cut) {
            *cut = true;
        }
    }
    char* buffer = result.Reserve(static_cast<int>(length));
    if (!buffer) {
        return result;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    result.SetLength(static_cast<int>(length));
    return result;
}

Simple::CStringW Utf8ArrayToWide(const char* units, int size) {
    Simple::CStringA bytes;
    const void* zero = std::memchr(units, 0, static_cast<size_t>(size));
    const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - units) : size;
    char* buffer = bytes.Reserve(length);
    if (!buffer) {
        return Simple::CStringW();
    }
    std::memcpy(buffer, units, static_cast<size_t>(length));
    buffer[length] = 0;
    bytes.SetLength(length);
    return Simple::Utf8ToWide(bytes);
}

Simple::CStringW Utf16ArrayToWide(const char16_t* units, int size) {
    int length = 0;
    while (length < size && units[length] != 0) {
        ++length;
    }
    Simple::CStringW result;
    wchar_t* buffer = result.Reserve(length);
    if (!buffer) {
        return result;
    }
    for (int i = 0; i < length; ++i) {
        const char16_t unit = units[i];
        if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(units[i + 1])) {
            buffer[i] = static_cast<wchar_t>(unit);
            buffer[i + 1] = static_cast<wchar_t>(units[i + 1]);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            buffer[i] = kReplacement;
        } else {
            buffer[i] = static_cast<wchar_t>(unit);
        }
    }
    buffer[length] = 0;
    result.SetLength(length);
    return result;
}
