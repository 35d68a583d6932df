#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "scanner/plugin_entry.h"
#include "scanner/scan_plugins.h"

// What the user sees while the scan works: on a console one line updated in
// place, otherwise one line per finished plug-in (FinishedLines); nothing
// when quiet.
class CProgressView {
public:
    CProgressView(bool console, bool quiet, bool verbose);

    void EntryFinished(const SPluginEntry& entry);
    void Progress(const SScanProgress& progress);
    void ChannelLine(const std::string& request, const std::string& line);
    // Clears the progress line before the summary.
    void Finish();

private:
    void ShowLine(const std::string& line);
    void PrintAboveLine(const std::string& text);

    bool m_console;
    bool m_quiet;
    bool m_verbose;
    std::string m_shown;  // the progress line on the console now
    std::chrono::steady_clock::time_point m_lastShown;
};

// One line per plug-in of a finished entry, or one for an entry without
// plug-ins: "ok  C:\P\Synths.clap  Synth A", "crashed  C:\P\B.dll  (why)".
std::vector<std::string> FinishedLines(const SPluginEntry& entry);

// "12/40  30%  elapsed 0:12  left ~0:28  scanning: A.dll, B.dll", cut to `width`.
std::string ProgressLine(const SScanProgress& progress, unsigned width);

// "1:05" or "1:02:03".
std::string DurationText(double seconds);

// The file name of a request, with its sub-plugin id: "Bundle.dll>53684131".
std::string ShortRequestName(const std::string& request);
