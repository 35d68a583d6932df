// VuziRoduzo-scan: scans plug-in folders into the plug-in database, a thin
// command line over the scanner library.
#include <windows.h>

#include <chrono>
#include <set>

#include "host/command_line_words.h"
#include "host/scan_client.h"
#include "scan_tool/console_output.h"
#include "scan_tool/database_table.h"
#include "scan_tool/folder_list.h"
#include "scan_tool/inventory_page.h"
#include "scan_tool/progress_view.h"
#include "scan_tool/scan_summary.h"
#include "scan_tool/tool_options.h"
#include "scanner/file_streams.h"
#include "scanner/installed_folders.h"
#include "scanner/plugin_files.h"
#include "scanner/scan_plugins.h"
#include "scanner/system_error.h"
#include "scanner/utc_time.h"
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

// The machine types whose server is there: the standard folders of the others are not searched.
std::vector<EMachine> ServedMachines(const std::vector<SServerRoute>& servers) {
    std::vector<EMachine> served;
    for (const SServerRoute& server : servers) {
        const DWORD attributes = GetFileAttributesW(server.serverPath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            served.push_back(server.machine);
        }
    }
    return served;
}

// Counts with the scan's own search, so that the numbers are what a scan would find.
int PrintFolders(const SToolOptions& options) {
    const std::vector<SPluginFolder> folders = StandardPluginFolders();
    std::vector<size_t> counts;
    for (const SPluginFolder& folder : folders) {
        SPluginSearch search;
        std::string error;
        counts.push_back(folder.exists && FindPluginFiles({folder.path}, &search, &error) ? search.files.size() : 0);
    }
    std::string text = FolderTable(folders, counts, ServedMachines(options.scan.servers));
    if (!options.paths.empty() && !options.installed) {
        text += "Paths on the command line replace these folders; --installed searches both.\n";
    }
    WriteOutput(text);
    return kScanDone;
}

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &length) ? WideToUtf8String(std::wstring(name, length)) : std::string();
}

// The page goes to a temporary file first: a page cut short never replaces a whole one.
bool WritePage(const std::wstring& file, const std::string& page, std::string* error) {
    const std::wstring temporary = file + L".tmp";
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    bool written = handle != INVALID_HANDLE_VALUE && WriteWhole(handle, page);
    DWORD failure = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    if (written && !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        written = false;
        failure = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        *error = "cannot write the page '" + WideToUtf8String(file) + "': " + SystemErrorText(failure);
    }
    return written;
}

int WriteInventoryPage(const SToolOptions& options, const CPluginDatabase& database, SInventoryContext context) {
    context.writtenAt = UtcNowText();
    context.computer = ComputerName();
    context.database = WideToUtf8String(database.File());
    std::string error;
    if (!WritePage(options.html, InventoryPage(database.Ordered(), context), &error)) {
        return Fail(error);
    }
    WriteOutput("Inventory page: " + WideToUtf8String(options.html) + "\n");
    return kScanDone;
}

int Scan(const SToolOptions& options, CPluginDatabase& database) {
    std::vector<std::wstring> paths = options.paths;
    if (options.installed) {
        const std::vector<SPluginFolder> folders = InstalledPluginFolders(ServedMachines(options.scan.servers));
        if (!options.quiet) {
            WriteOutput(SearchedFoldersText(folders));
        }
        for (const std::wstring& folder : FolderPaths(folders)) {
            paths.push_back(folder);
        }
    }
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
    const SScanResult result = ScanPlugins(paths, options.scan, database, callbacks);
    view.Finish();
    if (!result.completed) {
        return Fail(result.error + ". Entries finished so far are kept in the database's journal; fix the "
                                   "cause and run again to scan the rest.");
    }
    const std::vector<const SPluginEntry*> entries = EntriesOfFiles(database, result.files);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    WriteOutput(ScanSummary(result, entries, WideToUtf8String(database.File()), seconds));
    if (!options.html.empty()) {
        SInventoryContext context;
        context.afterScan = true;
        context.scanSeconds = seconds;
        for (const std::wstring& path : paths) {
            context.scannedPaths.push_back(WideToUtf8String(FullPath(path)));
        }
        if (WriteInventoryPage(options, database, context) != kScanDone) {
            return kCannotScan;
        }
    }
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
    if (options.folders) {
        return PrintFolders(options);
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
        return options.html.empty() ? kScanDone : WriteInventoryPage(options, database, SInventoryContext());
    }
    return Scan(options, database);
}
