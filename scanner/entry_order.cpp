#include "scanner/entry_order.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "scanner/utf8_text.h"

namespace {

struct STopEntry {
    std::wstring path;  // converted once, compared many times
    const SPluginEntry* entry;
};

int CompareIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE);
}

bool ComesFirst(const STopEntry& a, const STopEntry& b) {
    const int folded = CompareIgnoringCase(a.path, b.path);
    if (folded != CSTR_EQUAL) {
        return folded == CSTR_LESS_THAN;
    }
    if (a.entry->path != b.entry->path) {
        return a.entry->path < b.entry->path;
    }
    return a.entry->request < b.entry->request;
}

// Sub-plugins in the order the shell's report lists them.
void SortSubPlugins(const SPluginEntry& shell, std::vector<const SPluginEntry*>* subPlugins) {
    std::unordered_map<std::string, size_t> rank;
    const auto shells = shell.report.is_object() ? shell.report.find("shells") : shell.report.end();
    if (shells != shell.report.end() && shells->is_object()) {
        for (const auto& item : shells->items()) {
            rank.emplace(item.key(), rank.size());
        }
    }
    const auto rankOf = [&rank](const SPluginEntry* entry) {
        const auto found = rank.find(entry->shellId);
        return found == rank.end() ? std::numeric_limits<size_t>::max() : found->second;
    };
    std::sort(subPlugins->begin(), subPlugins->end(), [&rankOf](const SPluginEntry* a, const SPluginEntry* b) {
        const size_t rankA = rankOf(a);
        const size_t rankB = rankOf(b);
        return rankA != rankB ? rankA < rankB : a->request < b->request;
    });
}

}  // namespace

std::vector<const SPluginEntry*> OrderEntries(const std::map<std::string, SPluginEntry>& entries) {
    std::vector<STopEntry> tops;
    std::unordered_map<const SPluginEntry*, std::vector<const SPluginEntry*>> subPlugins;
    for (const auto& item : entries) {
        const SPluginEntry& entry = item.second;
        if (!entry.shellId.empty()) {
            // A shell's own request is its path.
            const auto shell = entries.find(entry.path);
            if (shell != entries.end() && shell->second.shellId.empty()) {
                subPlugins[&shell->second].push_back(&entry);
                continue;
            }
        }
        tops.push_back({WideFromUtf8(entry.path), &entry});
    }
    std::sort(tops.begin(), tops.end(), ComesFirst);

    std::vector<const SPluginEntry*> ordered;
    ordered.reserve(entries.size());
    for (const STopEntry& top : tops) {
        ordered.push_back(top.entry);
        const auto children = subPlugins.find(top.entry);
        if (children != subPlugins.end()) {
            SortSubPlugins(*top.entry, &children->second);
            ordered.insert(ordered.end(), children->second.begin(), children->second.end());
        }
    }
    return ordered;
}
