#include "scan_tool/plugin_lines.h"

#include "scanner/plugin_walk.h"

namespace {

std::string ReportText(const SPluginEntry& entry, const char* member) {
    if (!entry.report.is_object()) {
        return std::string();
    }
    const auto value = entry.report.find(member);
    return value != entry.report.end() && value->is_string() ? value->get<std::string>() : std::string();
}

SPluginLine EntryLine(const SPluginEntry& entry) {
    SPluginLine line;
    line.entry = &entry;
    line.status = entry.status;
    line.id = ReportText(entry, "id");
    line.name = ReportText(entry, "name");
    line.vendor = ReportText(entry, "vendor");
    line.reason = entry.status == EStatus::Ok ? std::string() : entry.error;
    return line;
}

SPluginLine PluginLine(const SPluginView& plugin) {
    SPluginLine line;
    line.entry = plugin.entry;
    line.isPlugin = true;
    line.status = plugin.error.empty() ? EStatus::Ok : EStatus::Error;
    line.id = plugin.id;
    line.name = plugin.name;
    line.vendor = plugin.vendor;
    line.reason = plugin.error;
    return line;
}

}  // namespace

std::vector<SPluginLine> PluginLines(const SPluginEntry& entry) {
    std::vector<SPluginLine> lines;
    for (const SPluginView& plugin : PluginsOfEntry(entry)) {
        lines.push_back(PluginLine(plugin));
    }
    if (lines.empty()) {
        lines.push_back(EntryLine(entry));
    }
    return lines;
}

std::vector<SPluginLine> PluginLines(const std::vector<const SPluginEntry*>& entries) {
    std::vector<SPluginLine> lines;
    for (const SPluginEntry* entry : entries) {
        const std::vector<SPluginLine> ofEntry = PluginLines(*entry);
        lines.insert(lines.end(), ofEntry.begin(), ofEntry.end());
    }
    return lines;
}
