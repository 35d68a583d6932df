#pragma once

#include <string>

#include "tests/support/program_folder.h"

// Where a test finds the server under test, its fixtures and the demo
// plug-ins. A build folder holds a server with its fixtures\ and demo\ folders
// beside it; the x86 build and the x64 build each have one. A test program
// learns from its command line which server it tests:
//
//   --platform=x86|x64       the machine type of the server under test
//   --build-x86=FOLDER       where the x86 build is
//   --build-x64=FOLDER       where the x64 build is
//
// Without them it tests the server of its own machine type in its own folder.
// CTest passes them (add_server_test in tests/CMakeLists.txt).

// The machine type of the server under test: "x86" or "x64", as the server
// writes it in its banner, its reports and its dump names.
std::string PlatformName();

// The build folder of a machine type, with a trailing backslash; empty when
// the test program was not told where it is.
std::wstring BuildFolder(const std::string& platform = PlatformName());

// The server executable of a build: VuziRoduzo-<platform>.exe.
std::wstring ServerPath(const std::string& platform = PlatformName());

// A fixture plug-in, or a demo plug-in, of a build.
std::wstring FixturePath(const std::wstring& name, const std::string& platform = PlatformName());
std::wstring DemoPath(const std::wstring& name, const std::string& platform = PlatformName());

// A new empty folder under the temporary folder.
std::wstring MakeTemporaryFolder();
