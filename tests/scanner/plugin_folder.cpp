#include "tests/scanner/plugin_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/pe_bytes.h"
#include "tests/support/test_paths.h"

namespace {

void MakeFolders(const std::wstring& file) {
    for (size_t slash = file.find(L'\\', 3); slash != std::wstring::npos; slash = file.find(L'\\', slash + 1)) {
        CreateDirectoryW(file.substr(0, slash).c_str(), nullptr);
    }
}

}  // namespace

void CopyFixture(const std::wstring& fixture, const std::wstring& path, const std::string& platform) {
    MakeFolders(path);
    ASSERT_TRUE(CopyFileW(FixturePath(fixture, platform).c_str(), path.c_str(), FALSE)) << GetLastError();
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    MakeFolders(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string X64DllHeader() {
    return DllHeaderBytes(0x8664);
}

SPluginFolder MakePluginFolder() {
    SPluginFolder folder;
    folder.root = MakeTemporaryFolder() + L"\\Plug-ins";
    folder.nested = folder.root + L"\\Nested \u00FC\\Deeper";
    folder.effect = folder.root + L"\\effect.dll";
    folder.synth = folder.nested + L"\\synth.DLL";
    folder.shell = folder.root + L"\\\u00DCn\u00EFc\u00F6d\u00E9 \u65E5\u672C\\shell.dll";
    folder.refused = folder.root + L"\\Refused\\no_entry.dll";
    folder.text = folder.root + L"\\notes.dll";
    folder.x64 = folder.root + L"\\x64\\amd64.dll";
    folder.crash = folder.root + L"\\Crash\\crash_entry.dll";
    folder.faultyShell = folder.root + L"\\faulty_shell.dll";
    folder.hangs = folder.root + L"\\hangs.dll";
    CopyFixture(L"effect.dll", folder.effect);
    CopyFixture(L"synth.dll", folder.synth);
    CopyFixture(L"shell.dll", folder.shell);
    CopyFixture(L"no_entry.dll", folder.refused);
    WriteFileBytes(folder.text, "Not a plug-in: a text file with a .dll name.\r\n");
    WriteFileBytes(folder.x64, X64DllHeader());
    CopyFixture(L"crash_entry.dll", folder.crash);
    CopyFixture(L"faulty_shell.dll", folder.faultyShell);
    CopyFixture(L"hangs.dll", folder.hangs);
    WriteFileBytes(folder.root + L"\\readme.txt", "Not searched: not a .dll.\r\n");
    // A folder loop: searched naively, the files below would come again and again.
    EXPECT_TRUE(CreateSymbolicLinkW((folder.nested + L"\\Loop").c_str(), folder.root.c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY))
        << GetLastError();
    return folder;
}
