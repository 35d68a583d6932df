#include "scan_tool/scan_summary.h"

#include <cstdio>

#include "scan_tool/plugin_lines.h"
#include "scan_tool/progress_view.h"

namespace {

const EStatus kStatuses[] = {EStatus::Ok, EStatus::Error, EStatus::Crashed, EStatus::Timeout, EStatus::Skipped};

std::string ListOf(const char* heading, EStatus status, const std::vector<SPluginLine>& lines) {
    std::string list;
    for (const SPluginLine& line : lines) {
        if (line.status == status) {
            const SPluginEntry& entry = *line.entry;
            list += "  " + entry.request + (line.isPlugin ? ": " + line.name : std::string()) + "\n      " +
                    line.reason + (entry.crash.dump.empty() ? std::string() : "\n      dump: " + entry.crash.dump) +
                    "\n";
        }
    }
    return list.empty() ? list : std::string(heading) + ":\n" + list;
}

}  // namespace

bool AnyCrashedOrHung(const std::vector<const SPluginEntry*>& entries) {
    for (const SPluginEntry* entry : entries) {
        if (entry->status == EStatus::Crashed || entry->status == EStatus::Timeout) {
            return true;
        }
    }
    return false;
}

std::string ScanSummary(const SScanResult& result, const std::vector<const SPluginEntry*>& entries,
                        const std::string& databaseFile, double seconds) {
    std::string summary = "Scanned " + std::to_string(result.filesScanned) + " of " +
                          std::to_string(result.filesFound) + " files in " + DurationText(seconds) +
                          " (unchanged: " + std::to_string(result.filesReused) +
                          ", servers started: " + std::to_string(result.serversStarted) +
                          ", entries of removed files dropped: " + std::to_string(result.entriesRemoved) + ")\n";
    const std::vector<SPluginLine> lines = PluginLines(entries);
    summary += "Plug-ins:";
    for (EStatus status : kStatuses) {
        size_t count = 0;
        for (const SPluginLine& line : lines) {
            count += line.status == status;
        }
        summary += std::string(" ") + StatusName(status) + " " + std::to_string(count);
    }
    summary += "\n";
    summary += ListOf("Crashed", EStatus::Crashed, lines);
    summary += ListOf("Hung (timeout)", EStatus::Timeout, lines);
    summary += ListOf("Failed (error)", EStatus::Error, lines);
    summary += "Database: " + databaseFile + "\n";
    return summary;
}
