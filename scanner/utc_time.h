#pragma once

#include <windows.h>

#include <string>

// A file time as the database writes it: UTC, "2026-12-12T10:11:12.1234567Z"
// (the seven digits are the file time's 100-nanosecond units).
std::string UtcTimeText(const FILETIME& time);

// The current time in the same form.
std::string UtcNowText();
