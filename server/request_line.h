#pragma once

#include <windows.h>

// One read fills at most this many bytes, so the terminator always fits the
// 1024-byte request buffer.
const int kRequestBufferSize = 1024;
const int kMaxRequestRead = kRequestBufferSize - 1;

enum class ERequestRead {
    Line,     // buffer holds one request, cut at its line feed
    TooLong,  // the line did not fit; its rest has been read and dropped
    Closed,   // the host closed the pipe, or the read failed
};

ERequestRead ReadRequestLine(HANDLE input, char (&buffer)[kRequestBufferSize]);
