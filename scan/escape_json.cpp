#include "scan/escape_json.h"

#include "simple/format.h"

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

void AppendEscapedUnit(Simple::CStringW& result, wchar_t unit) {
    if (const wchar_t* escape = ShortEscape(unit)) {
        result.Insert(-1, escape);
    } else if (IsPlainAscii(unit)) {
        result.Insert(-1, &unit, 1);
    } else {
        result.Insert(-1, Simple::Format(L"\\u%.4x", static_cast<unsigned>(unit)));
    }
}

}  // namespace

Simple::CStringW EscapeJsonString(const wchar_t* text) {
    Simple::CStringW result(L"");
    if (text) {
        for (const wchar_t* unit = text; *unit; ++unit) {
            AppendEscapedUnit(result, *unit);
        }
    }
    return result;
}
