#pragma once

#include <windows.h>

#include <string>

// Points the channel's output handle at a temporary file for the life of the
// object, so a test can read back exactly what the writers wrote. A file, not
// a pipe: flushing a pipe waits for a reader.
class COutputCapture {
public:
    COutputCapture();
    ~COutputCapture();
    COutputCapture(const COutputCapture&) = delete;
    COutputCapture& operator=(const COutputCapture&) = delete;

    // Everything written since the last call.
    std::string Take();

private:
    HANDLE m_file;
    HANDLE m_previous;
    wchar_t m_path[MAX_PATH];
    long m_consumed;
};
