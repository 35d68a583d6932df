#include "tests/scanner/scanned_folder.h"

#include <gtest/gtest.h>

#include "host/scan_client.h"
#include "tests/scanner/saved_entries.h"

std::string SScannedFolder::Path(const std::wstring& relative) const {
    return WideToUtf8String(root + L"\\" + relative);
}

const SPluginEntry& SScannedFolder::Entry(const std::wstring& relative) const {
    static const SPluginEntry none;
    const auto found = entries.find(Path(relative));
    EXPECT_NE(entries.end(), found) << Path(relative) << "\n" << run.output;
    return found == entries.end() ? none : found->second;
}

SScannedFolder ScanFolder(const std::wstring& root, const std::wstring& options, const std::wstring& tool) {
    SScannedFolder scanned;
    scanned.root = root;
    scanned.database = root + L".json";
    scanned.run = RunTool(options + L" --db " + Quoted(scanned.database) + L" " + Quoted(root), tool);
    scanned.entries = SavedEntries(scanned.database);
    return scanned;
}
