#include "scan/vst3/vst3_bundle.h"

#include <windows.h>

#include <cwchar>

#include "server/channel.h"
#include "server/platform.h"
#include "simple/format.h"

namespace {

bool IsFolder(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The last part of a path, after its last separator.
const wchar_t* LastPart(const wchar_t* path) {
    const wchar_t* part = path;
    for (const wchar_t* at = path; *at; ++at) {
        if (*at == L'\\' || *at == L'/') {
            part = at + 1;
        }
    }
    return part;
}

}  // namespace

bool ResolveVst3Binary(const Simple::CStringW& path, Simple::CStringW& binary, Simple::CStringW& error) {
    const wchar_t* text = path.HasStorage() ? path.GetString() : L"";
    if (!IsFolder(text)) {
        binary = path;
        return true;
    }
    const wchar_t* name = LastPart(text);
    const Simple::CStringW folder = Simple::Format(L"%s\\Contents\\%s", text, kVst3BinaryFolder);
    const Simple::CStringW file = Simple::Format(L"%s\\%s", folder.GetString(), name);
    if (!IsFile(file)) {
        binary = L"";
        error = Simple::Format(L"Bundle has no %s binary: no file '%s' in '%s'", kVst3BinaryFolder, name,
                               folder.GetString());
        return false;
    }
    LogInfo(L"Bundle: using its %s binary '%s'\n", kVst3BinaryFolder, file.GetString());
    binary = file;
    return true;
}
