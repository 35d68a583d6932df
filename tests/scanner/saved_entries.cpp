#include "tests/scanner/saved_entries.h"

#include <gtest/gtest.h>

#include "scanner/plugin_database.h"

std::map<std::string, SPluginEntry> SavedEntries(const std::wstring& databaseFile) {
    CPluginDatabase database(databaseFile);
    std::string error;
    EXPECT_TRUE(database.Load(&error)) << error;
    std::map<std::string, SPluginEntry> entries;
    for (const SPluginEntry* entry : database.Ordered()) {
        entries[entry->request] = *entry;
    }
    return entries;
}
