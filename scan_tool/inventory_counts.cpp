#include "scan_tool/inventory_counts.h"

namespace {

const EStatus kStatuses[] = {EStatus::Ok, EStatus::Error, EStatus::Crashed, EStatus::Timeout, EStatus::Skipped};

void CountOne(std::vector<std::pair<std::string, size_t>>* counts, const std::string& name) {
    for (auto& count : *counts) {
        if (count.first == name) {
            ++count.second;
            return;
        }
    }
    counts->emplace_back(name, 1);
}

}  // namespace

SInventoryCounts CountInventory(const std::vector<const SPluginEntry*>& entries,
                                const std::vector<SPluginView>& plugins) {
    SInventoryCounts counts;
    counts.entries = entries.size();
    counts.plugins = plugins.size();
    for (EStatus status : kStatuses) {
        size_t count = 0;
        for (const SPluginEntry* entry : entries) {
            count += entry->status == status;
        }
        counts.statuses.emplace_back(status, count);
    }
    counts.formats = {{"vst2", 0}, {"clap", 0}, {"vst3", 0}};
    counts.machines = {{MachineName(EMachine::X86), 0}, {MachineName(EMachine::X64), 0}};
    for (const SPluginView& plugin : plugins) {
        CountOne(&counts.formats, plugin.format);
        CountOne(&counts.machines, MachineName(plugin.entry->machine));
    }
    return counts;
}

std::string FormatTitle(const std::string& format) {
    if (format == "vst2") {
        return "VST 2.x";
    }
    if (format == "clap") {
        return "CLAP";
    }
    if (format == "vst3") {
        return "VST3";
    }
    return format;
}

const char* StatusTitle(EStatus status) {
    switch (status) {
    case EStatus::Ok:
        return "ok";
    case EStatus::Error:
        return "failed";
    case EStatus::Crashed:
        return "crashed";
    case EStatus::Timeout:
        return "hung";
    case EStatus::Skipped:
        break;
    }
    return "skipped";
}
