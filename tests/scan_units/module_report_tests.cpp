// The pieces every whole-module format shares: telling the format from the
// request, the report writer's lines, and reading plug-in texts safely.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scan/plugin_format.h"
#include "scan/plugin_text.h"
#include "scan/report_writer.h"
#include "tests/scan_units/channel_capture.h"

namespace {

TEST(FormatOfRequest, ExtensionOfThePathPartInAnyCase) {
    const struct {
        const wchar_t* request;
        EPluginFormat format;
    } cases[] = {
        {L"C:\\p\\Synth.clap", EPluginFormat::Clap},
        {L"C:\\p\\Synth.CLAP", EPluginFormat::Clap},
        {L"C:\\p\\Synth.clap>1F", EPluginFormat::Clap},
        {L"C:\\p\\Synth.Vst3", EPluginFormat::Vst3},
        {L"C:\\p\\Synth.vst3>", EPluginFormat::Vst3},
        {L"C:\\p\\Synth.dll", EPluginFormat::Vst2},
        {L"C:\\p\\Synth.dll>1.clap", EPluginFormat::Vst2},
        {L"C:\\p\\Synth.clap.dll", EPluginFormat::Vst2},
        {L".clap", EPluginFormat::Clap},
        {L"clap", EPluginFormat::Vst2},
        {L"", EPluginFormat::Vst2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format, FormatOfRequest(c.request)) << std::string(c.request, c.request + std::wcslen(c.request));
    }
}

std::string WriteReport(void (*write)(CReportWriter&)) {
    CChannelCapture capture;
    {
        CReportWriter report;
        write(report);
    }
    return capture.Take();
}

TEST(ReportWriter, NestedMembersWithCommasPlacedByTheWriter) {
    const std::string lines = WriteReport([](CReportWriter& report) {
        report.Text("format", L"clap");
        report.Number("count", -2);
        report.Unsigned("flags", 4294967295u);
        report.OpenList("plugins");
        report.OpenObject(nullptr);
        report.Text("name", L"A \"quoted\" \x00e9 name");
        const Simple::CStringW features[] = {L"instrument", L"stereo"};
        report.TextList("features", features, 2);
        report.Boolean("instrument", true);
        report.Close();
        report.OpenObject(nullptr);
        report.Boolean("instrument", false);
        report.Close();
        report.Close();
        report.OpenList("empty");
        report.Close();
        report.TextList("none", nullptr, 0);
        report.Text("error", nullptr);
    });
    EXPECT_EQ(
        ">:{\n"
        ">:  \"format\": \"clap\",\n"
        ">:  \"count\": -2,\n"
        ">:  \"flags\": 4294967295,\n"
        ">:  \"plugins\": [\n"
        ">:    {\n"
        ">:      \"name\": \"A \\\"quoted\\\" \\u00e9 name\",\n"
        ">:      \"features\": [\"instrument\", \"stereo\"],\n"
        ">:      \"instrument\": true\n"
        ">:    },\n"
        ">:    {\n"
        ">:      \"instrument\": false\n"
        ">:    }\n"
        ">:  ],\n"
        ">:  \"empty\": [],\n"
        ">:  \"none\": [],\n"
        ">:  \"error\": \"\"\n"
        ">:}\n",
        lines);
}

TEST(ReportWriter, FinishClosesWhatIsOpenAndWritesNothingAfter) {
    const std::string lines = WriteReport([](CReportWriter& report) {
        report.OpenList("plugins");
        report.OpenObject(nullptr);
        report.Number("a", 1);
        report.Finish();
        report.Number("late", 2);
    });
    EXPECT_EQ(">:{\n>:  \"plugins\": [\n>:    {\n>:      \"a\": 1\n>:    }\n>:  ]\n>:}\n", lines);
}

TEST(ReportWriter, EmptyReportIsAnEmptyObject) {
    EXPECT_EQ(">:{}\n", WriteReport([](CReportWriter&) {}));
}

// A page of text followed by a page that cannot be read.
class CTextBeforeNoAccess {
public:
    CTextBeforeNoAccess() {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        m_pageSize = system.dwPageSize;
        m_pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * m_pageSize, MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_pages + m_pageSize, m_pageSize, PAGE_NOACCESS, &old);
        std::memset(m_pages, 'x', m_pageSize);
    }
    ~CTextBeforeNoAccess() { VirtualFree(m_pages, 0, MEM_RELEASE); }
    // The last `bytes` bytes before the unreadable page, without a zero.
    const char* LastBytes(size_t bytes) const { return m_pages + m_pageSize - bytes; }

private:
    size_t m_pageSize = 0;
    char* m_pages = nullptr;
};

TEST(ReadPluginText, BoundedByItsZeroTheLimitAndReadableMemory) {
    bool cut = true;
    EXPECT_TRUE(ReadPluginText(nullptr, &cut).IsEmpty());
    EXPECT_FALSE(cut);

    EXPECT_STREQ("Name", ReadPluginText("Name", &cut).GetString());
    EXPECT_FALSE(cut);

    const std::string exact(kPluginTextBytes, 'e');
    EXPECT_EQ(exact, ReadPluginText(exact.c_str(), &cut).GetString());
    EXPECT_FALSE(cut);

    const std::string longer(kPluginTextBytes + 100, 'l');
    EXPECT_EQ(std::string(kPluginTextBytes, 'l'), ReadPluginText(longer.c_str(), &cut).GetString());
    EXPECT_TRUE(cut);

    CTextBeforeNoAccess pages;
    EXPECT_EQ(std::string(7, 'x'), ReadPluginText(pages.LastBytes(7), &cut).GetString());
    EXPECT_FALSE(cut);
    EXPECT_EQ(std::string(kPluginTextBytes, 'x'), ReadPluginText(pages.LastBytes(4000), &cut).GetString());
    EXPECT_TRUE(cut);

    const char* unmapped = reinterpret_cast<const char*>(static_cast<uintptr_t>(0x10));
    EXPECT_TRUE(ReadPluginText(unmapped, &cut).IsEmpty());
    EXPECT_FALSE(cut);
}

TEST(FixedArrayTexts, ReadToTheirZeroOrSizeWithBadSequencesReplaced) {
    const char utf8[8] = {'A', '\xC3', '\xA9', '\xFF', 'B', 0, 'C', 'D'};
    EXPECT_STREQ(L"A\x00e9\xfffd" L"B", Utf8ArrayToWide(utf8, 8).GetString());
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_STREQ(L"abc", Utf8ArrayToWide(full, 3).GetString());

    const char16_t utf16[8] = {u'x', 0xD83C, 0xDFB9, 0xD800, u'y', 0xDC00, 0, u'z'};
    EXPECT_STREQ(L"x\xD83C\xDFB9\xFFFDy\xFFFD", Utf16ArrayToWide(utf16, 8).GetString());
    const char16_t cutPair[3] = {u'a', u'b', 0xD83C};
    EXPECT_STREQ(L"ab\xFFFD", Utf16ArrayToWide(cutPair, 3).GetString());
    EXPECT_STREQ(L"", Utf16ArrayToWide(cutPair, 0).GetString());
}

}  // namespace
