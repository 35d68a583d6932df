#include "scratch_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/remove_folder.h"
#include "tests/support/test_paths.h"

CScratchFolder::CScratchFolder() : m_folder(MakeTemporaryFolder()) {}

CScratchFolder::~CScratchFolder() {
    RemoveFolder(m_folder);
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    EXPECT_TRUE(bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(bytes.size(), written);
    CloseHandle(file);
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
