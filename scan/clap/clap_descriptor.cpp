#include "scan/clap/clap_descriptor.h"

#include <cstring>

#include "scan/clap/clap_text.h"
#include "scan/plugin_text.h"
#include "server/channel.h"
#include "simple/text_conversion.h"

namespace {

const char kInstrumentFeature[] = "instrument";

class CDescriptorReader {
public:
    CDescriptorReader(uint32_t index, CClapTextBudget& budget) : m_index(index), m_budget(budget) {}

    // The text's bytes, bounded; empty when the module's budget is spent.
    // `feature` numbers a feature's text, -1 for the descriptor's own.
    Simple::CStringA Bytes(const char* text, const wchar_t* member, int feature = -1) {
        bool cut = false;
        Simple::CStringA bytes = ReadPluginText(text, &cut);
        if (cut && feature < 0) {
            LogWarn(L"Plugin %u: %s longer than %i bytes, cut\n", m_index, member, kPluginTextBytes);
        } else if (cut) {
            LogWarn(L"Plugin %u: feature %i longer than %i bytes, cut\n", m_index, feature, kPluginTextBytes);
        }
        if (!m_budget.Take(static_cast<size_t>(bytes.Length()))) {
            return Simple::CStringA();
        }
        return bytes;
    }

    Simple::CStringW Text(const char* text, const wchar_t* member) { return Simple::Utf8ToWide(Bytes(text, member)); }

    // How many entries the list holds before its null, at most
    // kMaxClapFeatures, and only as far as its memory can be read.
    int CountFeatures(const char* const* list) {
        const size_t pointerBytes = sizeof(const char*);
        // One entry past the bound tells a list that ends right there from a
        // longer one.
        const size_t wanted = (static_cast<size_t>(kMaxClapFeatures) + 1) * pointerBytes;
        const int readable = static_cast<int>(ReadableBytes(list, wanted) / pointerBytes);
        int count = 0;
        while (count < readable && count < kMaxClapFeatures && list[count]) {
            ++count;
        }
        if (count == readable && readable <= kMaxClapFeatures) {
            LogWarn(L"Plugin %u: features run into unreadable memory after %i entries, cut there\n", m_index, count);
        } else if (count == kMaxClapFeatures && list[count]) {
            LogWarn(L"Plugin %u: more than %i features, reading the first %i\n", m_index, kMaxClapFeatures,
                    kMaxClapFeatures);
        }
        return count;
    }

    void ReadFeatures(const char* const* list, CClapPluginInfo& plugin) {
        const int count = list ? CountFeatures(list) : 0;
        if (count == 0 || !plugin.MakeFeatures(count)) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            const Simple::CStringA bytes = Bytes(list[i], nullptr, i);
            plugin.instrument = plugin.instrument || (bytes.HasStorage() && std::strcmp(bytes, kInstrumentFeature) == 0);
            plugin.features[i] = Simple::Utf8ToWide(bytes);
        }
    }

private:
    uint32_t m_index;
    CClapTextBudget& m_budget;
};

}  // namespace

bool CClapTextBudget::Take(size_t bytes) {
    if (bytes <= m_left) {
        m_left -= bytes;
        return true;
    }
    if (!m_spent) {
        LogWarn(L"Plugin texts exceed %i MiB in all, further texts left empty\n",
                static_cast<int>(kMaxClapModuleTextBytes >> 20));
        m_spent = true;
    }
    m_left = 0;
    return false;
}

void ReadClapDescriptor(const SClapPluginDescriptor& descriptor, uint32_t index, CClapTextBudget& budget,
                        CClapPluginInfo& plugin) {
    CDescriptorReader reader(index, budget);
    plugin.hasDescriptor = true;
    plugin.idBytes = reader.Bytes(descriptor.id, L"id");
    plugin.id = Simple::Utf8ToWide(plugin.idBytes);
    const Simple::CStringA name = reader.Bytes(descriptor.name, L"name");
    plugin.name = Simple::Utf8ToWide(name);
    plugin.vendor = reader.Text(descriptor.vendor, L"vendor");
    plugin.url = reader.Text(descriptor.url, L"url");
    plugin.manualUrl = reader.Text(descriptor.manualUrl, L"manual_url");
    plugin.supportUrl = reader.Text(descriptor.supportUrl, L"support_url");
    plugin.version = reader.Text(descriptor.version, L"version");
    plugin.description = reader.Text(descriptor.description, L"description");
    reader.ReadFeatures(descriptor.features, plugin);
    LogInfo(L"Found plugin: %s - %s\n", Shown(ClapLogText(plugin.idBytes)), Shown(ClapLogText(name)));
}
