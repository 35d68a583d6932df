#include "scan/vendor_version.h"

#include "simple/format.h"

namespace {

// Below this, bits 16 to 23 read at most 100: 101 times 65536.
const int32_t kDecimalGroupsFrom = 0x650000;

Simple::CStringW DottedText(int32_t a, int32_t b, int32_t c, int32_t d) {
    return Simple::Format(L"%i.%i.%i.%i", a, b, c, d);
}

}  // namespace

Simple::CStringW VendorVersionToText(int32_t v) {
    if (v == 0) {
        return Simple::CStringW();
    }
    if (v < 10) {
        return DottedText(v, 0, 0, 0);
    }
    if (v < 10000) {
        return DottedText(v / 1000 % 10, v / 100 % 10, v / 10 % 10, v % 10);
    }
    if (v < 0x10000) {
        return DottedText(v / 10000 % 10, v / 1000 % 10, v / 100 % 10, v / 10 % 10);
    }
    if (v < kDecimalGroupsFrom) {
        return DottedText((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 0);
    }
    return DottedText(v / 10000000, v / 100000 % 100, v / 1000 % 100, v % 1000);
}
