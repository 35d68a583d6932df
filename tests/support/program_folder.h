#pragma once

#include <string>

// Folder of the running program, with a trailing backslash: tests and
// benchmarks find the programs and plug-ins of their own build there.
std::wstring ProgramFolder();
