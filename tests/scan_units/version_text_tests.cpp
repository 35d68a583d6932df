#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "scan/file_version.h"
#include "scan/vendor_version.h"

namespace {

TEST(VendorVersionToText, EveryRowAndBoundary) {
    const struct {
        int32_t version;
        const wchar_t* expected;
    } cases[] = {
        {0, L""},
        {7, L"7.0.0.0"},
        {9, L"9.0.0.0"},
        {-1, L"-1.0.0.0"},
        {INT_MIN, L"-2147483648.0.0.0"},
        {10, L"0.0.1.0"},
        {1234, L"1.2.3.4"},
        {9999, L"9.9.9.9"},
        {10000, L"1.0.0.0"},
        {12345, L"1.2.3.4"},
        {65535, L"6.5.5.3"},
        {0x10000, L"1.0.0.0"},
        {0x010203, L"1.2.3.0"},
        {0x64FFFF, L"100.255.255.0"},
        {0x650000, L"0.66.19.136"},
        {123456789, L"12.34.56.789"},
        {2147483647, L"214.74.83.647"},
    };
    for (const auto& c : cases) {
        const Simple::CStringW text = VendorVersionToText(c.version);
        EXPECT_STREQ(c.expected, text.GetString() ? text.GetString() : L"") << c.version;
    }
    EXPECT_EQ(0, VendorVersionToText(0).Length());
}

VS_FIXEDFILEINFO FixedInfo(DWORD fileMS, DWORD fileLS, DWORD productMS, DWORD productLS) {
    VS_FIXEDFILEINFO info;
    std::memset(&info, 0, sizeof(info));
    info.dwFileVersionMS = fileMS;
    info.dwFileVersionLS = fileLS;
    info.dwProductVersionMS = productMS;
    info.dwProductVersionLS = productLS;
    return info;
}

TEST(FileVersionToText, ProductWinsWhenAnyOfItIsSet) {
    const struct {
        VS_FIXEDFILEINFO info;
        const wchar_t* expected;
    } cases[] = {
        {FixedInfo(0x00010002, 0x00030004, 0, 0), L"1.2.3.4"},
        {FixedInfo(0x00010002, 0x00030004, 0x00020000, 0), L"2.0.0.0"},
        {FixedInfo(0x00010002, 0x00030004, 0, 1), L"0.0.0.1"},
        {FixedInfo(0, 5, 0, 0), L"0.0.0.5"},
        {FixedInfo(0, 0, 0xFFFF0000, 0xFFFF0001), L"65535.0.65535.1"},
        {FixedInfo(0xFFFFFFFF, 0xFFFFFFFF, 0, 0), L"65535.65535.65535.65535"},
        {FixedInfo(0, 0, 0, 0), L""},
    };
    for (const auto& c : cases) {
        const Simple::CStringW text = FileVersionToText(c.info);
        EXPECT_STREQ(c.expected, text.GetString() ? text.GetString() : L"") << c.expected;
    }
}

}  // namespace
