#pragma once

#include <string>

// UTF-8 and UTF-16 conversions for paths and names; invalid input gives
// U+FFFD in place of what cannot be converted, never a failure.
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
