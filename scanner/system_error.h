#pragma once

#include <windows.h>

#include <string>

// The system's message for an error code, with the code: "Access denied (error 5)".
std::string SystemErrorText(DWORD code);
