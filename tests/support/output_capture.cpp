#include "tests/support/output_capture.h"

#include "server/globals.h"

COutputCapture::COutputCapture() : m_previous(g_outputHandle), m_consumed(0) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"out", 0, m_path);
    m_file = CreateFileW(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    g_outputHandle = m_file;
}

COutputCapture::~COutputCapture() {
    g_outputHandle = m_previous;
    CloseHandle(m_file);
}

std::string COutputCapture::Take() {
    HANDLE reader = CreateFileW(m_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    std::string content;
    if (reader == INVALID_HANDLE_VALUE) {
        return content;
    }
    SetFilePointer(reader, m_consumed, nullptr, FILE_BEGIN);
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(reader, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        content.append(chunk, read);
    }
    CloseHandle(reader);
    m_consumed += static_cast<long>(content.size());
    return content;
}
