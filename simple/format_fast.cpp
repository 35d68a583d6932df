#include "simple/format_fast.h"

#include <cstdint>

namespace Simple {

namespace {

class CWideOutput {
public:
    CWideOutput(wchar_t* buffer, int size) : m_at(buffer), m_start(buffer), m_end(buffer + size - 1) {}

    bool Put(wchar_t unit) {
        if (m_at == m_end) {
            return false;
        }
        *m_at++ = unit;
        return true;
    }

    // Terminates the text and answers its length.
    int Finish() {
        *m_at = 0;
        return static_cast<int>(m_at - m_start);
    }

private:
    wchar_t* m_at;
    wchar_t* m_start;
    wchar_t* m_end;  // the terminator's place
};

const wchar_t kNull[] = L"(null)";
// The widest number the fast path writes: 64 bits in hexadecimal.
const int kMostDigits = 16;

bool PutWide(CWideOutput& out, const wchar_t* text) {
    for (const wchar_t* unit = text ? text : kNull; *unit; ++unit) {
        if (!out.Put(*unit)) {
            return false;
        }
    }
    return true;
}

// Each byte becomes the code unit of the same value, as in the "C" locale.
bool PutBytes(CWideOutput& out, const char* text) {
    if (!text) {
        return PutWide(out, kNull);
    }
    for (const char* byte = text; *byte; ++byte) {
        if (!out.Put(static_cast<unsigned char>(*byte))) {
            return false;
        }
    }
    return true;
}

// Writes the digits kept in reversed order, zero-filled on the left to at
// least minDigits, after the sign.
bool PutDigits(CWideOutput& out, const wchar_t* reversed, int count, bool negative, int minDigits) {
    if (negative && !out.Put(L'-')) {
        return false;
    }
    for (int zeros = minDigits - count; zeros > 0; --zeros) {
        if (!out.Put(L'0')) {
            return false;
        }
    }
    while (count > 0) {
        if (!out.Put(reversed[--count])) {
            return false;
        }
    }
    return true;
}

// Hexadecimal digits come from shifts: a 64-bit division is a library call on
// x86, and pointers and ids are printed in every line that names a module or
// a sub-plugin.
bool PutHex(CWideOutput& out, unsigned long long value, bool upper, int minDigits) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    wchar_t reversed[kMostDigits];
    int count = 0;
    for (; value != 0; value >>= 4) {
        reversed[count++] = digits[value & 0xF];
    }
    return PutDigits(out, reversed, count, false, minDigits);
}

bool PutDecimal(CWideOutput& out, int value, int minDigits) {
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    wchar_t reversed[kMostDigits];
    int count = 0;
    for (; magnitude != 0; magnitude /= 10) {
        reversed[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    }
    return PutDigits(out, reversed, count, value < 0, minDigits);
}

// Reads ".N" (1 to 16) after a percent sign; 0 when absent, -1 when it is
// not one the fast path takes.
int ReadPrecision(const wchar_t*& at) {
    if (*at != L'.') {
        return 0;
    }
    ++at;
    int precision = 0;
    int digits = 0;
    while (*at >= L'0' && *at <= L'9' && digits < 3) {
        precision = precision * 10 + (*at++ - L'0');
        ++digits;
    }
    return digits == 0 || digits > 2 || precision == 0 || precision > kMostDigits ? -1 : precision;
}

enum class EConversion { Written, NotFast, NoRoom };

EConversion PutConversion(CWideOutput& out, wchar_t conversion, int precision, va_list& args) {
    bool written = true;
    switch (conversion) {
        case L'%':
            if (precision) {
                return EConversion::NotFast;
            }
            written = out.Put(L'%');
            break;
        case L's':
            if (precision) {
                return EConversion::NotFast;
            }
            written = PutWide(out, va_arg(args, const wchar_t*));
            break;
        case L'S':
            if (precision) {
                return EConversion::NotFast;
            }
            written = PutBytes(out, va_arg(args, const char*));
            break;
        case L'i':
        case L'd':
            written = PutDecimal(out, va_arg(args, int), precision ? precision : 1);
            break;
        case L'x':
        case L'X':
            written = PutHex(out, va_arg(args, unsigned), conversion == L'X', precision ? precision : 1);
            break;
        case L'p':
            if (precision) {
                return EConversion::NotFast;
            }
            written = PutHex(out, reinterpret_cast<uintptr_t>(va_arg(args, void*)), true,
                             static_cast<int>(2 * sizeof(void*)));
            break;
        default:
            return EConversion::NotFast;
    }
    return written ? EConversion::Written : EConversion::NoRoom;
}

}  // namespace

int FormatFast(wchar_t* buffer, int size, const wchar_t* format, va_list args) {
    if (!buffer || size <= 0 || !format) {
        return kNotFormattedFast;
    }
    CWideOutput out(buffer, size);
    va_list rest;
    va_copy(rest, args);
    int result = kNotFormattedFast;
    for (const wchar_t* at = format;; ++at) {
        if (*at == 0) {
            result = out.Finish();
            break;
        }
        if (*at != L'%') {
            if (!out.Put(*at)) {
                break;
            }
            continue;
        }
        ++at;
        const int precision = ReadPrecision(at);
        if (precision < 0 || PutConversion(out, *at, precision, rest) != EConversion::Written) {
            break;
        }
    }
    va_end(rest);
    return result;
}

}  // namespace Simple
