#pragma once

#include <string>

// Folder of the running benchmark program, with a trailing separator: the
// programs and plug-ins it measures are built beside it.
std::wstring ProgramFolder();
