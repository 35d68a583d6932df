#include "scan/plugin_report.h"

#include "scan/escape_json.h"
#include "scan/vst2.h"
#include "server/channel.h"
#include "server/platform.h"

namespace {

const wchar_t* BooleanText(bool value) {
    return value ? L"true" : L"false";
}

void WriteTextLine(const wchar_t* format, const Simple::CStringW& text) {
    CEscapedTextRoom room;
    LogReport(format, EscapeJsonString(text, room));
}

void WriteShellsBlock(const CShellInfoVector& shells) {
    LogReport(L"  \"shells\": {\n");
    for (int i = 0; i < shells.GetCount(); ++i) {
        const CShellInfo* shell = shells.GetAt(i);
        if (shell) {
            CEscapedTextRoom room;
            LogReport(L"        \"%.8X\": \"%s\",\n", shell->id, EscapeJsonString(shell->name, room));
        }
    }
    LogReport(L"  },\n");
}

}  // namespace

void WritePluginReport(const CPluginInfo& info) {
    LogReport(L"{\n");
    LogReport(L"  \"id\":        \"%.8X\",\n", info.id);
    WriteTextLine(L"  \"name\":      \"%s\",\n", info.name);
    WriteTextLine(L"  \"vendor\":    \"%s\",\n", info.vendor);
    WriteTextLine(L"  \"product\":   \"%s\",\n", info.product);
    WriteTextLine(L"  \"version\":   \"%s\",\n", info.version);
    WriteTextLine(L"  \"error\":     \"%s\",\n", info.error);
    LogReport(L"  \"numInputs\": %i,\n", info.numInputs);
    LogReport(L"  \"numOutputs\":%i,\n", info.numOutputs);
    LogReport(L"  \"wantsMidi\":  %s,\n", BooleanText(info.wantsMidi));
    LogReport(L"  \"sendsMidi\": %s,\n", BooleanText(info.sendsMidi));
    LogReport(L"  \"platform\":  \"%s\",\n", kPlatformName);
    LogReport(L"  \"audio64\":   %s,\n", BooleanText(info.audio64));
    LogReport(L"  \"category\":  %i,\n", info.category);
    LogReport(L"  \"synthEdit\": %s,\n", BooleanText(info.synthEdit));
    if (info.category == kPlugCategShell) {
        WriteShellsBlock(info.shells);
    }
    LogReport(L"}\n");
}
