#include "scan_tool/database_table.h"

#include <algorithm>

#include "scan_tool/plugin_lines.h"

namespace {

// UTF-8 texts are padded by characters, not bytes.
size_t Characters(const std::string& text) {
    size_t characters = 0;
    for (unsigned char byte : text) {
        characters += (byte & 0xC0) != 0x80;
    }
    return characters;
}

std::string Padded(const std::string& text, size_t width) {
    const size_t characters = Characters(text);
    return characters < width ? text + std::string(width - characters, ' ') : text + " ";
}

// VST 2.x ids are eight digits, VST3 class ids 32, CLAP ids as long as their
// makers write them: the column is as wide as its longest id.
size_t IdWidth(const std::vector<SPluginLine>& lines) {
    size_t width = 8;
    for (const SPluginLine& line : lines) {
        width = std::max(width, Characters(line.id));
    }
    return width + 1;
}

std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string DatabaseTable(const std::vector<const SPluginEntry*>& entries) {
    const std::vector<SPluginLine> lines = PluginLines(entries);
    const size_t idWidth = IdWidth(lines);
    std::string table = Padded("STATUS", 8) + Padded("FORMAT", 7) + Padded("MACHINE", 8) + Padded("ID", idWidth) +
                        Padded("NAME", 28) + Padded("VENDOR", 20) + "REQUEST\n";
    size_t plugins = 0;
    for (const SPluginLine& line : lines) {
        plugins += line.isPlugin;
        table += Padded(StatusName(line.status), 8) + Padded(FormatName(line.entry->format), 7) +
                 Padded(MachineName(line.entry->machine), 8) + Padded(line.id, idWidth) + Padded(line.name, 28) +
                 Padded(line.vendor, 20) + line.entry->request +
                 (line.reason.empty() ? std::string() : "  (" + line.reason + ")") + "\n";
    }
    table += Counted(entries.size(), "entry", "entries") + ", " + Counted(plugins, "plug-in", "plug-ins") + "\n";
    return table;
}
