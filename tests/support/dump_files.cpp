#include "tests/support/dump_files.h"

#include <dbghelp.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/file_bytes.h"
#include "tests/support/platform_texts.h"

namespace {

std::vector<std::wstring> FilesMatching(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

std::vector<std::wstring> DumpFiles(const std::wstring& folder) {
    return FilesMatching(folder + L"\\" + DumpNamePrefix() + L"*.mdmp");
}

std::string ReadDumpExceptionCode(const std::wstring& path, DWORD* code) {
    const std::string dump = ReadFileBytes(path);
    MINIDUMP_HEADER header;
    if (dump.size() < sizeof(header) || dump.compare(0, 4, "MDMP") != 0) {
        return "not a minidump";
    }
    std::memcpy(&header, dump.data(), sizeof(header));
    if (header.StreamDirectoryRva + static_cast<unsigned long long>(header.NumberOfStreams) *
                                        sizeof(MINIDUMP_DIRECTORY) > dump.size()) {
        return "the stream directory lies outside the file: the dump is cut short";
    }
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry;
        std::memcpy(&entry, dump.data() + header.StreamDirectoryRva + i * sizeof(entry), sizeof(entry));
        if (static_cast<unsigned long long>(entry.Location.Rva) + entry.Location.DataSize > dump.size()) {
            return "a stream lies outside the file";
        }
        if (entry.StreamType == ExceptionStream && entry.Location.DataSize >= sizeof(MINIDUMP_EXCEPTION_STREAM)) {
            MINIDUMP_EXCEPTION_STREAM exception;
            std::memcpy(&exception, dump.data() + entry.Location.Rva, sizeof(exception));
            *code = exception.ExceptionRecord.ExceptionCode;
            return std::string();
        }
    }
    return "the dump carries no exception";
}

std::wstring ExpectOneCrashDump(const std::wstring& folder, DWORD exceptionCode) {
    const std::vector<std::wstring> dumps = DumpFiles(folder);
    EXPECT_EQ(1u, dumps.size());
    if (dumps.size() != 1) {
        return std::wstring();
    }
    const std::wstring path = folder + L"\\" + dumps[0];
    DWORD code = 0;
    EXPECT_EQ("", ReadDumpExceptionCode(path, &code));
    EXPECT_EQ(exceptionCode, code) << std::hex << code;
    return path;
}
