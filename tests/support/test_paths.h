#pragma once

#include <string>

// Folder of the running test program, with a trailing backslash; the server,
// the host driver and the fixtures are found relative to it.
std::wstring TestProgramFolder();

// The server executable beside the test program.
std::wstring ServerPath();

// A fixture plug-in in the fixtures folder beside the test program.
std::wstring FixturePath(const std::wstring& name);

// A new empty folder under the temporary folder.
std::wstring MakeTemporaryFolder();
