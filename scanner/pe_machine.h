#pragma once

#include <string>

#include "scanner/plugin_entry.h"

// What a file's PE header says, read with every offset checked against the
// file's size: truncated and hostile files are told apart, never trusted.
struct SPeFile {
    bool isDll = false;  // a PE image with the DLL characteristic
    EMachine machine = EMachine::Unknown;
    std::string problem;  // why the file is not a Windows DLL (or cannot be read); empty when it is one
};

SPeFile ReadPeFile(const std::wstring& path);
