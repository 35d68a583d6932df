#include "scan/escape_json.h"

#include <climits>

namespace {

// The two-character escapes; null for a unit that has none.
const wchar_t* ShortEscape(wchar_t unit) {
    switch (unit) {
        case L'\b': return L"\\b";
        case L'\t': return L"\\t";
        case L'\n': return L"\\n";
        case L'\f': return L"\\f";
        case L'\r': return L"\\r";
        case L'"': return L"\\\"";
        case L'/': return L"\\/";
        case L'\\': return L"\\\\";
        default: return nullptr;
    }
}

bool IsPlainAscii(wchar_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

// A backslash, u and four lower-case hexadecimal digits.
const size_t kUnicodeEscapeLength = 6;

size_t EscapedLength(wchar_t unit) {
    if (ShortEscape(unit)) {
        return 2;
    }
    return IsPlainAscii(unit) ? 1 : kUnicodeEscapeLength;
}

wchar_t* PutEscapedUnit(wchar_t* out, wchar_t unit) {
    if (const wchar_t* escape = ShortEscape(unit)) {
        *out++ = escape[0];
        *out++ = escape[1];
    } else if (IsPlainAscii(unit)) {
        *out++ = unit;
    } else {
        const wchar_t kDigits[] = L"0123456789abcdef";
        const unsigned value = static_cast<unsigned>(unit);
        *out++ = L'\\';
        *out++ = L'u';
        for (int shift = 12; shift >= 0; shift -= 4) {
            *out++ = kDigits[(value >> shift) & 0xF];
        }
    }
    return out;
}

size_t EscapedJsonLength(const wchar_t* text) {
    size_t length = 0;
    for (const wchar_t* unit = text; unit && *unit; ++unit) {
        length += EscapedLength(*unit);
    }
    return length;
}

void EscapeJsonInto(const wchar_t* text, wchar_t* out) {
    for (const wchar_t* unit = text; unit && *unit; ++unit) {
        out = PutEscapedUnit(out, *unit);
    }
    *out = 0;
}

}  // namespace

// Two passes, so that the result takes one allocation of the exact size.
Simple::CStringW EscapeJsonString(const wchar_t* text) {
    const size_t length = EscapedJsonLength(text);
    Simple::CStringW result;
    if (length > static_cast<size_t>(INT_MAX)) {
        result = L"";
        return result;
    }
    wchar_t* out = result.Reserve(static_cast<int>(length));
    if (!out) {
        return result;
    }
    EscapeJsonInto(text, out);
    result.SetLength(static_cast<int>(length));
    return result;
}

const wchar_t* EscapeJsonString(const wchar_t* text, CEscapedTextRoom& room) {
    wchar_t* out = room.Room(EscapedJsonLength(text) + 1);
    if (!out) {
        return L"";
    }
    EscapeJsonInto(text, out);
    return out;
}
