#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

// A Windows file read through a std::istream, in chunks: a large database is
// parsed without holding its whole text in memory.
class CFileInput : public std::streambuf {
public:
    explicit CFileInput(HANDLE file) : m_file(file) {}
    // The system error when a read failed (the stream then saw its end).
    DWORD Failure() const { return m_failure; }

protected:
    int_type underflow() override;

private:
    HANDLE m_file;
    DWORD m_failure = 0;
    char m_buffer[64 * 1024];
};

// Collects text and writes it to a Windows file in large writes.
class CFileOutput {
public:
    explicit CFileOutput(HANDLE file) : m_file(file) {}
    bool Write(const std::string& text);
    // Writes what is collected and asks the system to put it on the disk.
    bool Flush();
    DWORD Failure() const { return m_failure; }

private:
    bool WritePending();

    HANDLE m_file;
    std::string m_pending;
    DWORD m_failure = 0;
};

// The whole text written.
bool WriteWhole(HANDLE file, const std::string& text);
