#include "scan/plugin_format.h"

#include <cwchar>
#include <cwctype>

namespace {

bool PathEndsWith(const wchar_t* path, size_t length, const wchar_t* extension) {
    const size_t extensionLength = std::wcslen(extension);
    if (length < extensionLength) {
        return false;
    }
    const wchar_t* tail = path + length - extensionLength;
    for (size_t i = 0; i < extensionLength; ++i) {
        if (std::towlower(tail[i]) != extension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

EPluginFormat FormatOfRequest(const wchar_t* request) {
    const wchar_t* marker = std::wcschr(request, L'>');
    const size_t length = marker ? static_cast<size_t>(marker - request) : std::wcslen(request);
    if (PathEndsWith(request, length, L".clap")) {
        return EPluginFormat::Clap;
    }
    if (PathEndsWith(request, length, L".vst3")) {
        return EPluginFormat::Vst3;
    }
    return EPluginFormat::Vst2;
}
