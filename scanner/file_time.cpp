#include "scanner/file_time.h"

#include <cstdio>

std::string UtcTimeText(const FILETIME& time) {
    SYSTEMTIME parts = {};
    FileTimeToSystemTime(&time, &parts);
    // The file time counts 100 ns steps; the system time keeps only milliseconds.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%07uZ", parts.wYear, parts.wMonth, parts.wDay,
                  parts.wHour, parts.wMinute, parts.wSecond, static_cast<unsigned>(ticks % 10000000));
    return text;
}

std::string UtcNowText() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return UtcTimeText(now);
}
