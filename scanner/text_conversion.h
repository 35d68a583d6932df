#pragma once

#include <string>

// UTF-8 text (the database's) as wide text (the file system's); the way back
// is WideToUtf8String in host/scan_client.h.
std::wstring Utf8ToWideString(const std::string& text);
