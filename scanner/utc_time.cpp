#include "scanner/utc_time.h"

#include <cstdio>

std::string UtcTimeText(const FILETIME& time) {
    SYSTEMTIME utc;
    if (!FileTimeToSystemTime(&time, &utc)) {
        return std::string();
    }
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u.%07uZ", utc.wYear, utc.wMonth, utc.wDay,
                  utc.wHour, utc.wMinute, utc.wSecond, static_cast<unsigned>(ticks % 10000000));
    return text;
}

std::string UtcNowText() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return UtcTimeText(now);
}
