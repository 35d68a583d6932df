#include "scan_tool/database_table.h"

namespace {

std::string ReportText(const SPluginEntry& entry, const char* member) {
    if (!entry.report.is_object()) {
        return std::string();
    }
    const auto value = entry.report.find(member);
    return value != entry.report.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// UTF-8 texts are padded by characters, not bytes.
std::string Padded(const std::string& text, size_t width) {
    size_t characters = 0;
    for (unsigned char byte : text) {
        characters += (byte & 0xC0) != 0x80;
    }
    return characters < width ? text + std::string(width - characters, ' ') : text + " ";
}

}  // namespace

std::string DatabaseTable(const std::vector<const SPluginEntry*>& entries) {
    std::string table = Padded("STATUS", 8) + Padded("MACHINE", 8) + Padded("ID", 9) + Padded("NAME", 28) +
                        Padded("VENDOR", 20) + "REQUEST\n";
    for (const SPluginEntry* entry : entries) {
        table += Padded(StatusName(entry->status), 8) + Padded(MachineName(entry->machine), 8) +
                 Padded(ReportText(*entry, "id"), 9) + Padded(ReportText(*entry, "name"), 28) +
                 Padded(ReportText(*entry, "vendor"), 20) + entry->request +
                 (entry->status == EStatus::Ok ? std::string() : "  (" + entry->error + ")") + "\n";
    }
    table += std::to_string(entries.size()) + " entries\n";
    return table;
}
