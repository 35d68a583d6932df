#pragma once

#include <windows.h>

#include <string>

#include "server/globals.h"

// Points the output channel at a temporary file for its lifetime, so that a
// test can read back the exact bytes that were written. A pipe would block in
// FlushFileBuffers until someone drained it.
class CChannelCapture {
public:
    CChannelCapture() : m_file(INVALID_HANDLE_VALUE), m_savedOutput(g_outputHandle) {
        wchar_t folder[MAX_PATH];
        wchar_t path[MAX_PATH];
        if (GetTempPathW(MAX_PATH, folder) && GetTempFileNameW(folder, L"chn", 0, path)) {
            m_file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        }
        g_outputHandle = m_file;
    }
    CChannelCapture(const CChannelCapture&) = delete;
    CChannelCapture& operator=(const CChannelCapture&) = delete;

    ~CChannelCapture() {
        g_outputHandle = m_savedOutput;
        if (IsOpen()) {
            CloseHandle(m_file);
        }
    }

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    // Everything written since the last call, which empties the file again.
    std::string Take() {
        std::string bytes;
        const DWORD size = GetFileSize(m_file, nullptr);
        if (size == INVALID_FILE_SIZE || size == 0) {
            return bytes;
        }
        bytes.resize(size);
        DWORD read = 0;
        SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
        ReadFile(m_file, &bytes[0], size, &read, nullptr);
        bytes.resize(read);
        SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(m_file);
        return bytes;
    }

private:
    HANDLE m_file;
    HANDLE m_savedOutput;
};
