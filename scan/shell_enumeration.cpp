#include "scan/shell_enumeration.h"

#include <new>

#include "scan/plugin_probe.h"
#include "server/channel.h"
#include "simple/map.h"
#include "simple/text_conversion.h"

namespace {

typedef Simple::CMap<int, bool, Simple::SValue, Simple::SValue, int> CTakenIds;

void TakeShellPlugin(int id, const char* name, CTakenIds& taken, CPluginInfo& info) {
    Simple::CStringA escapedName;
    LogInfo(L"Found shell: %.8X - %S\n", id, OneLineText(name, escapedName));
    bool value = false;
    if (taken.Lookup(id, value)) {
        LogInfo(L"   - duplicate, ignoring\n");
        return;
    }
    // Without memory for the entry, or for its place among the taken ids, the
    // sub-plugin is left out rather than risk listing an id twice.
    const bool isTaken = true;
    CShellInfo* shell = new (std::nothrow) CShellInfo();
    if (!shell || !taken.SetAt(id, isTaken)) {
        delete shell;
        return;
    }
    shell->id = id;
    shell->name = Simple::WidenBytes(name);
    info.shells.Add(shell);
}

}  // namespace

void EnumerateShellPlugins(AEffect* effect, CPluginInfo& info) {
    CTakenIds taken;
    char name[kEffectTextSize + kEffectTextSlack];
    // One question more than the bound: a shell whose last sub-plugin is the
    // bound's own names its end with that answer 0.
    for (int question = 0; question <= kMaxShellQuestions; ++question) {
        name[0] = 0;
        const int id = static_cast<int32_t>(effect->dispatcher(effect, effShellGetNextPlugin, 0, 0, name, 0.0f));
        if (id == 0) {
            return;
        }
        if (question == kMaxShellQuestions) {
            break;
        }
        // A name that filled the buffer is cut at its end.
        name[kEffectTextSize] = 0;
        TakeShellPlugin(id, name, taken, info);
    }
    LogWarn(L"Shell plugin named no end after %i questions, stopping\n", kMaxShellQuestions);
}
