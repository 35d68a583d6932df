#include "scan/plugin_report.h"

#include "scan/escape_json.h"
#include "scan/vst2.h"
#include "server/channel.h"
#include "server/platform.h"
#include "simple/inline_buffer.h"

namespace {

const wchar_t* BooleanText(bool value) {
    return value ? L"true" : L"false";
}

// Texts are escaped into room on the stack, so that a report takes no heap
// block per text: a shell's report has one line per sub-plugin.
typedef Simple::CInlineBuffer<wchar_t, 1024> CEscapedTextRoom;

// The escaped text, or an empty one when a long text finds no memory.
const wchar_t* EscapedText(const wchar_t* text, CEscapedTextRoom& room) {
    wchar_t* out = room.Room(EscapedJsonLength(text) + 1);
    if (!out) {
        return L"";
    }
    EscapeJsonInto(text, out);
    return out;
}

void WriteTextLine(const wchar_t* format, const Simple::CStringW& text) {
    CEscapedTextRoom room;
    LogReport(format, EscapedText(text, room));
}

void WriteShellsBlock(const CShellInfoVector& shells) {
    LogReport(L"  \"shells\": {\n");
    for (int i = 0; i < shells.GetCount(); ++i) {
        const CShellInfo* shell = shells.GetAt(i);
        if (shell) {
            CEscapedTextRoom room;
            LogReport(L"        \"%.8X\": \"%s\",\n", shell->id, EscapedText(shell->name, room));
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
