#include "scan_tool/folder_list.h"

#include "host/scan_client.h"

namespace {

std::string Padded(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

std::string ServedText(const std::vector<EMachine>& served) {
    std::string text;
    for (EMachine machine : served) {
        text += (text.empty() ? "" : ", ") + std::string(MachineName(machine));
    }
    return text.empty() ? "none" : text;
}

}  // namespace

std::string FolderTable(const std::vector<SPluginFolder>& folders, const std::vector<size_t>& fileCounts,
                        const std::vector<EMachine>& served) {
    std::string table = "Standard plug-in folders (servers for: " + ServedText(served) + ")\n" + Padded("FORMAT", 7) +
                        Padded("MACHINE", 9) + Padded("FILES", 8) + "FOLDER\n";
    for (size_t i = 0; i < folders.size(); ++i) {
        const SPluginFolder& folder = folders[i];
        const std::string files = !folder.exists          ? "missing"
                                  : i < fileCounts.size() ? std::to_string(fileCounts[i])
                                                          : "?";
        table += Padded(folder.format, 7) + Padded(FolderMachinesText(folder), 9) + Padded(files, 8) +
                 WideToUtf8String(folder.path) + "  (from " + folder.origin + ")" +
                 (FolderIsFor(folder, served) ? "" : "  not scanned: no " + FolderMachinesText(folder) + " server") +
                 "\n";
    }
    return table;
}

std::string SearchedFoldersText(const std::vector<SPluginFolder>& folders) {
    if (folders.empty()) {
        return "None of the standard plug-in folders exists here (--folders shows where the tool looked).\n";
    }
    std::string text = "Searching the standard plug-in folders (--folders lists them all):\n";
    for (const SPluginFolder& folder : folders) {
        text += "  " + Padded(folder.format, 5) + Padded(FolderMachinesText(folder), 8) +
                WideToUtf8String(folder.path) + "\n";
    }
    return text;
}
