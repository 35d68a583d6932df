#pragma once

#include <windows.h>

#include <string>

// A file time as the database writes it: UTC, "2026-12-12T10:11:12.1234567Z".
std::string UtcTimeText(const FILETIME& time);

// The present moment in the same form.
std::string UtcNowText();
