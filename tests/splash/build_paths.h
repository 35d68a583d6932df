#pragma once

#include <string>

// The folder that holds the test programs and the server, with a trailing backslash.
std::wstring BuildFolder();

// The scan server beside the test program.
std::wstring ServerPath();
