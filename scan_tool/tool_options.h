#pragma once

#include <string>
#include <vector>

#include "scanner/scan_plugins.h"

// The tool's command line, taken apart.
struct SToolOptions {
    std::vector<std::wstring> paths;
    std::wstring database;
    SScanOptions scan;
    bool verbose = false;
    bool quiet = false;
    bool list = false;
    bool folders = false;    // print the standard plug-in folders and scan nothing
    bool installed = false;  // search the standard plug-in folders too (always when no path is given)
    std::wstring html;       // the inventory page to write; empty: none
};

// `arguments` as CommandLineWords gives them, the program's name first. False
// with a message (usage included) when the command line is not one the tool
// can run; `helped` is set when the message is the help asked for.
bool ParseToolOptions(const std::vector<std::wstring>& arguments, SToolOptions* options, std::string* message,
                      bool* helped);
