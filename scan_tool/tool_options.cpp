#include "scan_tool/tool_options.h"

#include <windows.h>

#include <CLI/CLI.hpp>

#include "host/scan_client.h"
#include "scanner/plugin_files.h"
#include "scanner/utf8_text.h"

namespace {

std::wstring ToolFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring FolderOf(const std::wstring& file) {
    const size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : file.substr(0, slash);
}

const char kDescription[] =
    "Scans plug-in files (VST 2.x *.dll, CLAP *.clap, VST3 *.vst3 files and bundles), and folders\n"
    "searched recursively for them, into a plug-in database. Each plug-in is loaded in a scan\n"
    "server of its own machine type; a plug-in that crashes or hangs a server costs only its own\n"
    "entry. Unchanged files are taken from the database.\n"
    "Without a path, the standard plug-in folders of every format (--folders lists them).\n"
    "Exit code: 0 scan done, 1 scan done and some plug-ins crashed or hung, 2 could not scan.";

void AddOptions(CLI::App& app, SToolOptions* options, std::vector<std::string>* paths, std::string* database,
                std::string* dumps, std::string* window, std::string* serverX86, std::string* serverX64,
                std::string* html) {
    app.add_option("PATH", *paths, "plug-in file, bundle or folder (default: the standard plug-in folders)");
    app.add_option("--db", *database, "the database (default: VuziRoduzo-plugins.json in the current folder)");
    app.add_option("--jobs", options->scan.jobs, "servers in parallel (default: the number of logical processors)")
        ->check(CLI::Range(1u, 256u));
    app.add_option("--timeout", options->scan.timeoutSeconds,
                   "seconds of silence after which a plug-in counts as hung (default 30)")
        ->check(CLI::Range(1u, 86400u));
    app.add_option("--dumps", *dumps, "folder for crash dumps (default: dumps beside the database)");
    app.add_flag("--rescan", options->scan.rescan, "scan every file again");
    app.add_flag("--retry-failed", options->scan.retryFailed,
                 "scan again the unchanged files whose entries crashed or timed out");
    app.add_option("--window", *window, "hexadecimal handle of the window whose monitor places the splash")
        ->check([](const std::string& text) {
            return !text.empty() && text.size() <= 16 &&
                           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos
                       ? std::string()
                       : std::string("a hexadecimal number without prefix, e.g. 1A04C2");
        });
    app.add_option("--server-x86", *serverX86, "the x86 scan server (default: VuziRoduzo-x86.exe beside this tool)");
    app.add_option("--server-x64", *serverX64,
                   "the x64 scan server (default: VuziRoduzo-x64.exe beside this tool; without it x64 plug-ins "
                   "are skipped)");
    auto verbose = app.add_flag("--verbose", options->verbose, "print every channel line of the servers");
    app.add_flag("--quiet", options->quiet, "print only the summary")->excludes(verbose);
    auto listFlag = app.add_flag("--list", options->list, "print the database as a table and scan nothing");
    app.add_flag("--installed", options->installed, "search the standard plug-in folders as well as the paths given");
    auto htmlOption = app.add_option("--html", *html,
                   "write the inventory page, one self-contained HTML file, after the scan (with --list: from the "
                   "database alone)");
    app.add_flag("--folders", options->folders,
                 "print the standard plug-in folders, which exist and how many plug-in files each holds, and scan "
                 "nothing")
        ->excludes(listFlag)
        ->excludes(htmlOption);
}

}  // namespace

bool ParseToolOptions(const std::vector<std::wstring>& arguments, SToolOptions* options, std::string* message,
                      bool* helped) {
    CLI::App app(kDescription, "VuziRoduzo-scan");
    std::vector<std::string> paths;
    std::string database = "VuziRoduzo-plugins.json";
    std::string dumps;
    std::string window;
    std::string serverX86 = WideToUtf8String(ToolFolder() + L"VuziRoduzo-x86.exe");
    std::string serverX64 = WideToUtf8String(ToolFolder() + L"VuziRoduzo-x64.exe");
    std::string html;
    AddOptions(app, options, &paths, &database, &dumps, &window, &serverX86, &serverX64, &html);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed;
    for (size_t i = arguments.size(); i > 1; --i) {
        reversed.push_back(WideToUtf8String(arguments[i - 1]));
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        *helped = true;
        *message = app.help();
        return false;
    } catch (const CLI::ParseError& error) {
        *message = std::string(error.what()) + "\nRun VuziRoduzo-scan --help for the options.";
        return false;
    }
    options->installed = options->installed || paths.empty();
    for (const std::string& path : paths) {
        options->paths.push_back(WideFromUtf8(path));
    }
    options->database = FullPath(WideFromUtf8(database));
    options->scan.dumpFolder =
        dumps.empty() ? FolderOf(options->database) + L"\\dumps" : FullPath(WideFromUtf8(dumps));
    options->scan.placementWindow = WideFromUtf8(window);
    options->html = html.empty() ? std::wstring() : FullPath(WideFromUtf8(html));
    options->scan.servers = {{EMachine::X86, FullPath(WideFromUtf8(serverX86)), true},
                             {EMachine::X64, FullPath(WideFromUtf8(serverX64)), false}};
    return true;
}
