#pragma once

#include <string>

// The whole file's bytes; empty when it cannot be opened. Opens the file for
// reading while others may still write, rename or delete it (a server writing
// its dump, a tool its database).
std::string ReadFileBytes(const std::wstring& path);
