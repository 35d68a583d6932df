#include "scan/file_version.h"

#include <cstring>

#include "simple/format.h"
#include "simple/heap.h"

namespace {

const UINT kShortestRootValue = 4;

// Copies the root value from a filled version buffer; false when it is too
// short. The value's claimed length is trusted only as far as the buffer goes.
bool CopyRootValue(const BYTE* buffer, DWORD size, VS_FIXEDFILEINFO& info) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(buffer, L"\\", &value, &length)) {
        return false;
    }
    const BYTE* start = static_cast<const BYTE*>(value);
    if (!start || start < buffer || start >= buffer + size) {
        return false;
    }
    const size_t available = static_cast<size_t>(buffer + size - start);
    size_t count = length < available ? length : available;
    if (count < kShortestRootValue) {
        return false;
    }
    if (count > sizeof(info)) {
        count = sizeof(info);
    }
    VS_FIXEDFILEINFO copy;
    std::memset(&copy, 0, sizeof(copy));
    std::memcpy(&copy, start, count);
    info = copy;
    return true;
}

Simple::CStringW VersionPairToText(DWORD ms, DWORD ls) {
    return Simple::Format(L"%i.%i.%i.%i", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
}

}  // namespace

bool ReadFileVersion(const wchar_t* path, VS_FIXEDFILEINFO& info) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) {
        return false;
    }
    BYTE* buffer = static_cast<BYTE*>(Simple::HeapAllocate(size));
    if (!buffer) {
        return false;
    }
    const bool read = GetFileVersionInfoW(path, handle, size, buffer) && CopyRootValue(buffer, size, info);
    Simple::HeapRelease(buffer);
    return read;
}

Simple::CStringW FileVersionToText(const VS_FIXEDFILEINFO& info) {
    if (info.dwProductVersionMS || info.dwProductVersionLS) {
        return VersionPairToText(info.dwProductVersionMS, info.dwProductVersionLS);
    }
    if (info.dwFileVersionMS || info.dwFileVersionLS) {
        return VersionPairToText(info.dwFileVersionMS, info.dwFileVersionLS);
    }
    return Simple::CStringW();
}

Simple::CStringW ReadFileVersionText(const wchar_t* path) {
    VS_FIXEDFILEINFO fileVersion;
    if (!ReadFileVersion(path, fileVersion)) {
        return Simple::CStringW();
    }
    return FileVersionToText(fileVersion);
}
