#pragma once

#include <string>

// UTF-8 to UTF-16 for paths and names; invalid input gives U+FFFD in place
// of what cannot be converted, never a failure. The other way is
// WideToUtf8String (host/scan_client.h).
std::wstring WideFromUtf8(const std::string& text);
