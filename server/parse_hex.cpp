#include "server/parse_hex.h"

namespace {

int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

}  // namespace

const wchar_t* ParseHex(const wchar_t* text, unsigned int* out) {
    if (!text) {
        return nullptr;
    }
    unsigned int value = 0;
    const wchar_t* cursor = text;
    for (int digit; (digit = HexDigitValue(*cursor)) >= 0; ++cursor) {
        value = (value << 4) | static_cast<unsigned int>(digit);
    }
    *out = value;
    return cursor != text ? cursor : nullptr;
}
