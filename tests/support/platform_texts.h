#pragma once

#include <string>

// The texts by which the server under test (PlatformName(), test_paths.h)
// shows its machine type, written out for tests to expect.

// "info:Devoradir Plugin Scan Server (x86)\n", the server's first line.
std::string BannerLine();

// "VuziRoduzo-x86-", how every dump file's name begins.
std::wstring DumpNamePrefix();
