#include "scanner/scan_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "scanner/plugin_entries.h"
#include "scanner/utf8_text.h"

namespace {

typedef std::map<std::wstring, std::vector<const SPluginEntry*>> TEntriesByPath;

// The entries a plan looks at, by folded path: those of the files found and
// those inside the searched folders. Entries elsewhere are left alone, and
// of a large database only those take memory.
TEntriesByPath EntriesByFoldedPath(const CPluginDatabase& database, const SPluginSearch& search) {
    std::set<std::wstring> found;
    for (const SPluginFile& file : search.files) {
        found.insert(FoldedPath(file.path));
    }
    TEntriesByPath byPath;
    database.ForEach([&](const SPluginEntry& entry) {
        std::wstring path = FoldedPath(WideFromUtf8(entry.path));
        const bool inFolder = std::any_of(search.folders.begin(), search.folders.end(),
                                          [&](const std::wstring& folder) {
                                              // A bundle given whole was recorded by its own path when it held no binary.
                                              return PathIsInFolder(path, folder) || path == FoldedPath(folder);
                                          });
        if (inFolder || found.count(path)) {
            byPath[std::move(path)].push_back(&entry);
        }
    });
    return byPath;
}

// A bundle's moduleinfo.json is part of its entries: a changed one is read again.
bool IsUnchanged(const SPluginEntry& entry, const SPluginFile& file) {
    return entry.fileSize == file.size && entry.fileTime == file.fileTime && entry.format == file.format &&
           entry.moduleInfoSize == file.moduleInfoStamp.size && entry.moduleInfoTime == file.moduleInfoStamp.time;
}

bool HasFailed(const SPluginEntry& entry) {
    return entry.status == EStatus::Crashed || entry.status == EStatus::Timeout;
}

std::vector<std::string> ListedShellIds(const SPluginEntry& entry) {
    std::vector<std::string> ids;
    const auto shells = entry.report.is_object() ? entry.report.find("shells") : entry.report.end();
    if (entry.report.is_object() && shells != entry.report.end() && shells->is_object()) {
        for (auto shell = shells->begin(); shell != shells->end(); ++shell) {
            ids.push_back(shell.key());
        }
    }
    return ids;
}

class CPlanner {
public:
    CPlanner(const CPluginDatabase& database, const SPluginSearch& search, const SPlanRules& rules)
        : m_rules(rules), m_byPath(EntriesByFoldedPath(database, search)) {}

    void PlanFile(const SPluginFile& file, SScanPlan* plan) {
        const std::wstring path = FoldedPath(file.path);
        m_planned.insert(path);
        const std::vector<const SPluginEntry*>& entries = m_byPath[path];
        const SPluginEntry* main = nullptr;
        std::map<std::string, const SPluginEntry*> subEntries;
        for (const SPluginEntry* entry : entries) {
            if (entry->shellId.empty()) {
                main = entry;
            } else {
                subEntries[entry->shellId] = entry;
            }
        }
        SWorkItem item;
        item.file = file;
        if (!main || !IsReusable(*main, file)) {
            plan->work.push_back(item);
            return;
        }
        item.wholeFile = false;
        item.machine = main->machine;
        for (const std::string& id : ListedShellIds(*main)) {
            const auto sub = subEntries.find(id);
            if (sub == subEntries.end() || !IsReusable(*sub->second, file)) {
                item.shellIds.push_back(id);
            }
            if (sub != subEntries.end()) {
                subEntries.erase(sub);
            }
        }
        for (const auto& unlisted : subEntries) {
            plan->staleRequests.push_back(unlisted.second->request);
        }
        if (item.shellIds.empty()) {
            ++plan->reusedFiles;
        } else {
            plan->work.push_back(item);
        }
    }

    // Every path left unplanned lies in a searched folder: its file is gone.
    void PlanGoneFiles(SScanPlan* plan) {
        for (const auto& path : m_byPath) {
            if (m_planned.count(path.first)) {
                continue;
            }
            for (const SPluginEntry* entry : path.second) {
                plan->staleRequests.push_back(entry->request);
            }
        }
    }

private:
    bool IsReusable(const SPluginEntry& entry, const SPluginFile& file) const {
        if (m_rules.rescan || !IsUnchanged(entry, file) || (m_rules.retryFailed && HasFailed(entry))) {
            return false;
        }
        // A DLL skipped for want of a server is scanned once its server exists.
        return !(entry.status == EStatus::Skipped && entry.error == NoServerReason(entry.machine) &&
                 m_rules.hasServer && m_rules.hasServer(entry.machine));
    }

    const SPlanRules& m_rules;
    TEntriesByPath m_byPath;
    std::set<std::wstring> m_planned;  // folded paths of the files found
};

}  // namespace

SScanPlan PlanScan(const SPluginSearch& search, const CPluginDatabase& database, const SPlanRules& rules) {
    SScanPlan plan;
    CPlanner planner(database, search, rules);
    for (const SPluginFile& file : search.files) {
        planner.PlanFile(file, &plan);
    }
    planner.PlanGoneFiles(&plan);
    return plan;
}
