#include "scan/file_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "simple/heap.h"

namespace {

std::wstring FixturePath(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    path.erase(path.find_last_of(L'\\') + 1);
    return path + L"fixtures\\" + name;
}

// A record full of a byte the version API never produces, to see what was
// written.
VS_FIXEDFILEINFO GuardedInfo() {
    VS_FIXEDFILEINFO info;
    std::memset(&info, 0xCD, sizeof(info));
    return info;
}

bool IsUntouched(const VS_FIXEDFILEINFO& info) {
    const VS_FIXEDFILEINFO guard = GuardedInfo();
    return std::memcmp(&info, &guard, sizeof(info)) == 0;
}

std::wstring Text(const Simple::CStringW& text) {
    return text.GetString() ? text.GetString() : L"";
}

struct SHeapDelta {
    Simple::SHeapCounters start = Simple::GetHeapCounters();
    long Allocations() const { return Simple::GetHeapCounters().allocations - start.allocations; }
    long Releases() const { return Simple::GetHeapCounters().releases - start.releases; }
};

class ReadFileVersionTest : public ::testing::Test {
protected:
    void TearDown() override { Simple::FailHeapAfter(-1); }
};

TEST_F(ReadFileVersionTest, VersionResourcesOfRealModules) {
    const struct {
        const wchar_t* file;
        bool read;
        const wchar_t* text;
    } cases[] = {
        {L"scan_units_version_product.dll", true, L"1.2.3.4"},
        {L"scan_units_version_file_only.dll", true, L"1.2.3.4"},
        {L"scan_units_version_zero.dll", true, L""},
        {L"scan_units_version_65535.dll", true, L"65535.0.65535.1"},
        {L"scan_units_version_none.dll", false, nullptr},
        {L"scan_units_version_tiny_root.dll", false, nullptr},
        {L"no_such_module.dll", false, nullptr},
    };
    for (const auto& c : cases) {
        SHeapDelta heap;
        VS_FIXEDFILEINFO info = GuardedInfo();
        const std::wstring path = FixturePath(c.file);
        ASSERT_EQ(c.read, ReadFileVersion(path.c_str(), info)) << path;
        EXPECT_EQ(heap.Allocations(), heap.Releases()) << path;
        if (c.read) {
            EXPECT_EQ(VS_FFI_SIGNATURE, info.dwSignature) << path;
            EXPECT_EQ(c.text, Text(FileVersionToText(info))) << path;
        } else {
            EXPECT_TRUE(IsUntouched(info)) << path;
        }
    }
}

TEST_F(ReadFileVersionTest, CopiesTheWholeFixedRecord) {
    VS_FIXEDFILEINFO info = GuardedInfo();
    ASSERT_TRUE(ReadFileVersion(FixturePath(L"scan_units_version_product.dll").c_str(), info));
    EXPECT_EQ(0x00090008u, info.dwFileVersionMS);
    EXPECT_EQ(0x00070006u, info.dwFileVersionLS);
    EXPECT_EQ(0x00010002u, info.dwProductVersionMS);
    EXPECT_EQ(0x00030004u, info.dwProductVersionLS);
    EXPECT_NE(0xCDCDCDCDu, info.dwFileDateLS) << "the last word was not copied";
}

TEST_F(ReadFileVersionTest, ShortRootValueFillsWhatItHoldsAndZeroesTheRest) {
    VS_FIXEDFILEINFO info = GuardedInfo();
    ASSERT_TRUE(ReadFileVersion(FixturePath(L"scan_units_version_short_root.dll").c_str(), info));
    EXPECT_EQ(VS_FFI_SIGNATURE, info.dwSignature);
    EXPECT_EQ(0x00010000u, info.dwStrucVersion);
    EXPECT_EQ(0x00010002u, info.dwFileVersionMS);
    EXPECT_EQ(0x00030004u, info.dwFileVersionLS);
    const DWORD rest[] = {info.dwProductVersionMS, info.dwProductVersionLS, info.dwFileFlagsMask,
                          info.dwFileFlags,        info.dwFileOS,           info.dwFileType,
                          info.dwFileSubtype,      info.dwFileDateMS,       info.dwFileDateLS};
    for (DWORD word : rest) {
        EXPECT_EQ(0u, word);
    }
    EXPECT_EQ(L"1.2.3.4", Text(FileVersionToText(info)));
}

TEST_F(ReadFileVersionTest, NoMemoryForTheBufferIsFalse) {
    VS_FIXEDFILEINFO info = GuardedInfo();
    Simple::FailHeapAfter(0);
    EXPECT_FALSE(ReadFileVersion(FixturePath(L"scan_units_version_product.dll").c_str(), info));
    EXPECT_TRUE(IsUntouched(info));
}

}  // namespace
