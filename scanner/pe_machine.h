#pragma once

#include <string>

#include "scanner/plugin_entry.h"

// What a file's PE headers say (the file header, the optional header's kind
// and size, the extent of the section table), read with every offset checked
// against the file's size: truncated and hostile files are told apart, never
// trusted, and never sent to a server that would only fail to load them.
struct SPeFile {
    bool isDll = false;  // whole headers of a runnable DLL: a file worth sending to a server
    EMachine machine = EMachine::Unknown;
    std::string problem;  // why the file is not a Windows DLL (or cannot be read); empty when it is one
};

SPeFile ReadPeFile(const std::wstring& path);
