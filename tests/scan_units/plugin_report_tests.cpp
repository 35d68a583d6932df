#include "scan/plugin_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel_capture.h"
#include "scan/plugin_info.h"
#include "scan/scan_request.h"
#include "server/platform.h"
#include "simple/heap.h"

namespace {

// The bytes of report lines as they leave the channel.
std::string ReportLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += ">:" + line;
    }
    return bytes;
}

CShellInfo* NewShell(int id, const wchar_t* name) {
    CShellInfo* shell = new CShellInfo;
    shell->id = id;
    shell->name = name;
    return shell;
}

struct SHeapDelta {
    Simple::SHeapCounters start = Simple::GetHeapCounters();
    long Allocations() const { return Simple::GetHeapCounters().allocations - start.allocations; }
    long Releases() const { return Simple::GetHeapCounters().releases - start.releases; }
};

TEST(PluginReport, FailedLoadReportsInitialValuesAndTheErrorByteForByte) {
    CChannelCapture capture;
    ASSERT_TRUE(capture.IsOpen());
    CPluginInfo info;
    info.error = L"Failed to load C:\\Plug-ins\\gone.dll";
    WritePluginReport(info);
    EXPECT_EQ(
        ">:{\n"
        ">:  \"id\":        \"00000000\",\n"
        ">:  \"name\":      \"\",\n"
        ">:  \"vendor\":    \"\",\n"
        ">:  \"product\":   \"\",\n"
        ">:  \"version\":   \"\",\n"
        ">:  \"error\":     \"Failed to load C:\\\\Plug-ins\\\\gone.dll\",\n"
        ">:  \"numInputs\": 0,\n"
        ">:  \"numOutputs\":0,\n"
        ">:  \"wantsMidi\":  false,\n"
        ">:  \"sendsMidi\": false,\n"
        ">:  \"platform\":  \"" VUZI_PLATFORM "\",\n"
        ">:  \"audio64\":   false,\n"
        ">:  \"category\":  -1,\n"
        ">:  \"synthEdit\": false,\n"
        ">:}\n",
        capture.Take());
}

// A request that could not be scanned is answered like a failed scan; when
// even its reason cannot be allocated, the error line and the report's error
// member are both empty, never "(null)".
TEST(PluginReport, DroppedRequestGetsTheErrorLineAndAReportWithTheSameText) {
    CChannelCapture capture;
    ASSERT_TRUE(capture.IsOpen());
    const std::string untouched =
        ">:  \"numInputs\": 0,\n"
        ">:  \"numOutputs\":0,\n"
        ">:  \"wantsMidi\":  false,\n"
        ">:  \"sendsMidi\": false,\n"
        ">:  \"platform\":  \"" VUZI_PLATFORM "\",\n"
        ">:  \"audio64\":   false,\n"
        ">:  \"category\":  -1,\n"
        ">:  \"synthEdit\": false,\n"
        ">:}\n";
    const std::string head =
        ">:{\n"
        ">:  \"id\":        \"00000000\",\n"
        ">:  \"name\":      \"\",\n"
        ">:  \"vendor\":    \"\",\n"
        ">:  \"product\":   \"\",\n"
        ">:  \"version\":   \"\",\n";
    ReportDroppedRequest(L"Out of memory, request dropped");
    EXPECT_EQ("error:Out of memory, request dropped\n" + head +
                  ">:  \"error\":     \"Out of memory, request dropped\",\n" + untouched,
              capture.Take());

    Simple::FailHeapAfter(0);
    ReportDroppedRequest(L"Out of memory, request dropped");
    Simple::FailHeapAfter(-1);
    EXPECT_EQ("error:\n" + head + ">:  \"error\":     \"\",\n" + untouched, capture.Take());
}

TEST(PluginReport, RecordsGiveTheirExactLines) {
    const struct {
        const char* what;
        std::function<void(CPluginInfo&)> fill;
        std::vector<std::string> lines;
    } cases[] = {
        {"ordinary plug-in, every flag set",
         [](CPluginInfo& info) {
             info.id = 1;
             info.name = L"Tin Drum";
             info.vendor = L"Acme";
             info.product = L"Drums";
             info.version = L"1.2.3.4";
             info.numInputs = 2;
             info.numOutputs = 8;
             info.wantsMidi = true;
             info.sendsMidi = true;
             info.audio64 = true;
             info.synthEdit = true;
             info.category = 2;
         },
         {"{\n",
          "  \"id\":        \"00000001\",\n",
          "  \"name\":      \"Tin Drum\",\n",
          "  \"vendor\":    \"Acme\",\n",
          "  \"product\":   \"Drums\",\n",
          "  \"version\":   \"1.2.3.4\",\n",
          "  \"error\":     \"\",\n",
          "  \"numInputs\": 2,\n",
          "  \"numOutputs\":8,\n",
          "  \"wantsMidi\":  true,\n",
          "  \"sendsMidi\": true,\n",
          "  \"platform\":  \"" VUZI_PLATFORM "\",\n",
          "  \"audio64\":   true,\n",
          "  \"category\":  2,\n",
          "  \"synthEdit\": true,\n",
          "}\n"}},
        {"negative numbers, texts needing escapes, empty texts with storage",
         [](CPluginInfo& info) {
             info.id = -1;
             info.name = L"Say \"hi\" a/b\\c";
             info.vendor = L"";
             info.product = L"Caf\u00e9 \U0001F3B9";
             info.numInputs = -3;
             info.numOutputs = -2147483647 - 1;
             info.category = -7;
         },
         {"{\n",
          "  \"id\":        \"FFFFFFFF\",\n",
          "  \"name\":      \"Say \\\"hi\\\" a\\/b\\\\c\",\n",
          "  \"vendor\":    \"\",\n",
          "  \"product\":   \"Caf\\u00e9 \\ud83c\\udfb9\",\n",
          "  \"version\":   \"\",\n",
          "  \"error\":     \"\",\n",
          "  \"numInputs\": -3,\n",
          "  \"numOutputs\":-2147483648,\n",
          "  \"wantsMidi\":  false,\n",
          "  \"sendsMidi\": false,\n",
          "  \"platform\":  \"" VUZI_PLATFORM "\",\n",
          "  \"audio64\":   false,\n",
          "  \"category\":  -7,\n",
          "  \"synthEdit\": false,\n",
          "}\n"}},
        {"shell without sub-plugins",
         [](CPluginInfo& info) {
             info.id = 0x5368656C;
             info.category = 10;
         },
         {"{\n",
          "  \"id\":        \"5368656C\",\n",
          "  \"name\":      \"\",\n",
          "  \"vendor\":    \"\",\n",
          "  \"product\":   \"\",\n",
          "  \"version\":   \"\",\n",
          "  \"error\":     \"\",\n",
          "  \"numInputs\": 0,\n",
          "  \"numOutputs\":0,\n",
          "  \"wantsMidi\":  false,\n",
          "  \"sendsMidi\": false,\n",
          "  \"platform\":  \"" VUZI_PLATFORM "\",\n",
          "  \"audio64\":   false,\n",
          "  \"category\":  10,\n",
          "  \"synthEdit\": false,\n",
          "  \"shells\": {\n",
          "  },\n",
          "}\n"}},
        {"shell with three sub-plugins, in vector order",
         [](CPluginInfo& info) {
             info.category = 10;
             info.shells.Add(NewShell(0x7A000001, L"Zeta"));
             info.shells.Add(NewShell(-2147483647 - 1, L"Bass \"Deep\""));
             info.shells.Add(NewShell(0x0000ABCD, nullptr));
         },
         {"{\n",
          "  \"id\":        \"00000000\",\n",
          "  \"name\":      \"\",\n",
          "  \"vendor\":    \"\",\n",
          "  \"product\":   \"\",\n",
          "  \"version\":   \"\",\n",
          "  \"error\":     \"\",\n",
          "  \"numInputs\": 0,\n",
          "  \"numOutputs\":0,\n",
          "  \"wantsMidi\":  false,\n",
          "  \"sendsMidi\": false,\n",
          "  \"platform\":  \"" VUZI_PLATFORM "\",\n",
          "  \"audio64\":   false,\n",
          "  \"category\":  10,\n",
          "  \"synthEdit\": false,\n",
          "  \"shells\": {\n",
          "        \"7A000001\": \"Zeta\",\n",
          "        \"80000000\": \"Bass \\\"Deep\\\"\",\n",
          "        \"0000ABCD\": \"\",\n",
          "  },\n",
          "}\n"}},
        {"shell entries without the shell category write no block",
         [](CPluginInfo& info) {
             info.category = 1;
             info.shells.Add(NewShell(5, L"Orphan"));
         },
         {"{\n",
          "  \"id\":        \"00000000\",\n",
          "  \"name\":      \"\",\n",
          "  \"vendor\":    \"\",\n",
          "  \"product\":   \"\",\n",
          "  \"version\":   \"\",\n",
          "  \"error\":     \"\",\n",
          "  \"numInputs\": 0,\n",
          "  \"numOutputs\":0,\n",
          "  \"wantsMidi\":  false,\n",
          "  \"sendsMidi\": false,\n",
          "  \"platform\":  \"" VUZI_PLATFORM "\",\n",
          "  \"audio64\":   false,\n",
          "  \"category\":  1,\n",
          "  \"synthEdit\": false,\n",
          "}\n"}},
    };
    CChannelCapture capture;
    ASSERT_TRUE(capture.IsOpen());
    for (const auto& c : cases) {
        CPluginInfo info;
        c.fill(info);
        WritePluginReport(info);
        EXPECT_EQ(ReportLines(c.lines), capture.Take()) << c.what;
    }
}

TEST(PluginReport, EmptySlotInTheShellListIsSkipped) {
    CChannelCapture capture;
    ASSERT_TRUE(capture.IsOpen());
    CPluginInfo info;
    info.category = 10;
    info.shells.Add(NewShell(1, L"One"));
    info.shells.Add(nullptr);
    info.shells.Add(NewShell(2, L"Two"));
    WritePluginReport(info);
    const std::string report = capture.Take();
    const std::string block = ReportLines({"  \"shells\": {\n", "        \"00000001\": \"One\",\n",
                                           "        \"00000002\": \"Two\",\n", "  },\n", "}\n"});
    ASSERT_GE(report.size(), block.size());
    EXPECT_EQ(block, report.substr(report.size() - block.size()));
}

TEST(PluginReport, RecordOwnsItsTextsAndShellsAndTheReportKeepsNothing) {
    SHeapDelta heap;
    {
        CPluginInfo info;
        info.name = L"Name";
        info.vendor = L"Vendor";
        info.product = L"Product";
        info.version = L"1.0.0.0";
        info.error = L"Error";
        info.category = 10;
        for (int i = 0; i < 20; ++i) {
            info.shells.Add(NewShell(i, L"Sub"));
        }
        const long before = heap.Allocations() - heap.Releases();
        CChannelCapture capture;
        WritePluginReport(info);
        EXPECT_EQ(before, heap.Allocations() - heap.Releases()) << "the report leaked its temporaries";
    }
    EXPECT_GT(heap.Allocations(), 25);
    EXPECT_EQ(heap.Allocations(), heap.Releases()) << "destroying the record left blocks behind";
}

}  // namespace
