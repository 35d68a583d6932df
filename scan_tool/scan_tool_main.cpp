// VuziRoduzo-scan: scans plug-in folders into the plug-in database, a thin
// command line over the scanner library.
#include <windows.h>

#include <chrono>
#include <set>

#include "host/command_line_words.h"
#include "host/scan_client.h"
#include "scan_tool/console_output.h"
#include "scan_tool/database_table.h"
#include "scan_tool/progress_view.h"
#include "scan_tool/scan_summary.h"
#include "scan_tool/tool_options.h"
#include "scanner/plugin_files.h"
#include "scanner/scan_plugins.h"
#include "scanner/utf8_text.h"

namespace {

const int kScanDone = 0;
const int kSomeCrashedOrHung = 1;
const int kCannotScan = 2;

int Fail(const std::string& message) {
    WriteErrorOutput("VuziRoduzo-scan: " + message + "\n");
    return kCannotScan;
}

// The entries of the files this scan found, in the database's order.
std::vector<const SPluginEntry*> EntriesOfFiles(const CPluginDatabase& database,
                                                const std::vector<std::wstring>& files) {
    std::set<std::wstring> found;
    for (const std::wstring& file : files) {
        found.insert(FoldedPath(file));
    }
    std::vector<const SPluginEntry*> entries;
    for (const SPluginEntry* entry : database.Ordered()) {
        if (found.count(FoldedPath(WideFromUtf8(entry->path)))) {
            entries.push_back(entry);
        }
    }
    return entries;
}

int Scan(const SToolOptions& options, CPluginDatabase& database) {
    CProgressView view(OutputIsConsole(), options.quiet, options.verbose);
    SScanCallbacks callbacks;
    callbacks.entryFinished = [&](const SPluginEntry& entry) { view.EntryFinished(entry); };
    callbacks.progress = [&](const SScanProgress& progress) { view.Progress(progress); };
    if (options.verbose) {
        callbacks.channelLine = [&](const std::string& request, const std::string& line) {
            view.ChannelLine(request, line);
        };
    }
    const auto started = std::chrono::steady_clock::now();
    const SScanResult result = ScanPlugins(options.paths, options.scan, database, callbacks);
    view.Finish();
    if (!result.completed) {
        return Fail(result.error + ". Entries finished so far are kept in the database's journal; fix the "
                                   "cause and run again to scan the rest.");
    }
    const std::vector<const SPluginEntry*> entries = EntriesOfFiles(database, result.files);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    WriteOutput(ScanSummary(result, entries, WideToUtf8String(database.File()), seconds));
    return AnyCrashedOrHung(entries) ? kSomeCrashedOrHung : kScanDone;
}

}  // namespace

int main() {
    SToolOptions options;
    std::string message;
    bool helped = false;
    if (!ParseToolOptions(CommandLineWords(GetCommandLineW()), &options, &message, &helped)) {
        if (helped) {
            WriteOutput(message);
            return kScanDone;
        }
        return Fail(message);
    }
    const std::wstring folder = options.database.substr(0, options.database.find_last_of(L"\\/"));
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Fail("the database's folder '" + WideToUtf8String(folder) +
                    "' does not exist: create it, or give another --db.");
    }
    CPluginDatabase database(options.database);
    std::string error;
    if (!database.Load(&error)) {
        return Fail(error + "\nThe database was left as it is: repair it, or move it away to start a new one.");
    }
    if (options.list) {
        WriteOutput(DatabaseTable(database.Ordered()));
        return kScanDone;
    }
    return Scan(options, database);
}
