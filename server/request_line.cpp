#include "server/request_line.h"

#include <cstring>

namespace {

bool MoreBytesWaiting(HANDLE input) {
    DWORD available = 0;
    return PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

// Reads and drops the bytes that are waiting, up to and including the next
// line feed; what follows it in the same read is dropped too, as after any
// request. A line without a line feed ends with the bytes that are there: a
// host that sent it waits for an answer, not for us. False when the pipe ends.
bool DiscardRestOfLine(HANDLE input) {
    char scratch[kRequestBufferSize];
    while (MoreBytesWaiting(input)) {
        DWORD read = 0;
        if (!ReadFile(input, scratch, sizeof(scratch), &read, nullptr) || read == 0) {
            return false;
        }
        if (std::memchr(scratch, '\n', read)) {
            return true;
        }
    }
    return true;
}

}  // namespace

ERequestRead ReadRequestLine(HANDLE input, char (&buffer)[kRequestBufferSize]) {
    DWORD read = 0;
    if (!ReadFile(input, buffer, kMaxRequestRead, &read, nullptr) || read == 0) {
        return ERequestRead::Closed;
    }
    buffer[read] = 0;
    char* lineFeed = static_cast<char*>(std::memchr(buffer, '\n', read));
    if (lineFeed) {
        *lineFeed = 0;
        return ERequestRead::Line;
    }
    // A full read without a line feed, with more of the line still waiting, is
    // a line longer than the buffer: its tail must not become a request.
    if (read == static_cast<DWORD>(kMaxRequestRead) && MoreBytesWaiting(input)) {
        return DiscardRestOfLine(input) ? ERequestRead::TooLong : ERequestRead::Closed;
    }
    return ERequestRead::Line;
}
