#pragma once

#include <string>

#include "tests/support/file_bytes.h"

// A new empty folder under the temporary folder, removed with everything in
// it when the object goes.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::wstring& Folder() const { return m_folder; }
    // The full path of a file in the folder.
    std::wstring Path(const std::wstring& name) const { return m_folder + L"\\" + name; }

private:
    std::wstring m_folder;
};

void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
