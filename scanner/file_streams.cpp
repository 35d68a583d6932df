#include "scanner/file_streams.h"

namespace {

const size_t kWriteSize = 256 * 1024;

bool WriteAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

CFileInput::int_type CFileInput::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    DWORD read = 0;
    if (!ReadFile(m_file, m_buffer, sizeof(m_buffer), &read, nullptr)) {
        m_failure = GetLastError();
        return traits_type::eof();
    }
    if (read == 0) {
        return traits_type::eof();
    }
    setg(m_buffer, m_buffer, m_buffer + read);
    return traits_type::to_int_type(*gptr());
}

bool CFileOutput::Write(const std::string& text) {
    m_pending += text;
    return m_pending.size() < kWriteSize || WritePending();
}

bool CFileOutput::Flush() {
    if (!WritePending()) {
        return false;
    }
    if (!FlushFileBuffers(m_file)) {
        m_failure = GetLastError();
        return false;
    }
    return true;
}

bool CFileOutput::WritePending() {
    if (!WriteAll(m_file, m_pending.data(), m_pending.size())) {
        m_failure = GetLastError();
        return false;
    }
    m_pending.clear();
    return true;
}

bool WriteWhole(HANDLE file, const std::string& text) {
    return WriteAll(file, text.data(), text.size());
}
