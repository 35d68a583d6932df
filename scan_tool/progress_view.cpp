#include "scan_tool/progress_view.h"

#include <cstdio>

#include "scan_tool/console_output.h"
#include "scan_tool/plugin_lines.h"

namespace {

// The console line is redrawn at most this often, except when a file is done.
const std::chrono::milliseconds kRedrawInterval(100);

}  // namespace

std::string DurationText(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string ShortRequestName(const std::string& request) {
    const size_t slash = request.find_last_of("\\/");
    return slash == std::string::npos ? request : request.substr(slash + 1);
}

std::string ProgressLine(const SScanProgress& progress, unsigned width) {
    const unsigned percent =
        progress.total ? static_cast<unsigned>(progress.done * 100 / progress.total) : 100;
    std::string line = std::to_string(progress.done) + "/" + std::to_string(progress.total) + "  " +
                       std::to_string(percent) + "%  elapsed " + DurationText(progress.elapsedSeconds);
    if (progress.done > 0 && progress.done < progress.total) {
        const double left = progress.elapsedSeconds / progress.done * (progress.total - progress.done);
        line += "  left ~" + DurationText(left);
    }
    if (!progress.inFlight.empty()) {
        line += "  scanning:";
        for (size_t i = 0; i < progress.inFlight.size(); ++i) {
            line += (i ? ", " : " ") + ShortRequestName(progress.inFlight[i]);
        }
    }
    // Cut on a character boundary: a UTF-8 continuation byte never starts one.
    if (width > 1 && line.size() > width - 1) {
        size_t cut = width - 1;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        line.resize(cut);
    }
    return line;
}

std::vector<std::string> FinishedLines(const SPluginEntry& entry) {
    std::vector<std::string> lines;
    for (const SPluginLine& line : PluginLines(entry)) {
        lines.push_back(std::string(StatusName(line.status)) + "  " + entry.request +
                        (line.isPlugin ? "  " + line.name : std::string()) +
                        (line.reason.empty() ? std::string() : "  (" + line.reason + ")"));
    }
    return lines;
}

CProgressView::CProgressView(bool console, bool quiet, bool verbose)
    : m_console(console), m_quiet(quiet), m_verbose(verbose) {}

void CProgressView::ShowLine(const std::string& line) {
    // Spaces cover what is left of a longer line before.
    std::string text = "\r" + line;
    if (line.size() < m_shown.size()) {
        text += std::string(m_shown.size() - line.size(), ' ') + "\r" + line;
    }
    WriteOutput(text);
    m_shown = line;
    m_lastShown = std::chrono::steady_clock::now();
}

void CProgressView::PrintAboveLine(const std::string& text) {
    const std::string shown = m_shown;
    if (!shown.empty()) {
        ShowLine(std::string());
        WriteOutput("\r");
    }
    WriteOutput(text + "\n");
    if (!shown.empty()) {
        ShowLine(shown);
    }
}

void CProgressView::EntryFinished(const SPluginEntry& entry) {
    if (m_quiet || (m_console && entry.status != EStatus::Crashed && entry.status != EStatus::Timeout && !m_verbose)) {
        return;
    }
    for (const std::string& line : FinishedLines(entry)) {
        PrintAboveLine(line);
    }
}

void CProgressView::Progress(const SScanProgress& progress) {
    if (m_quiet || !m_console) {
        return;
    }
    const bool fileDone = progress.inFlight.empty() || progress.done == progress.total;
    if (fileDone || std::chrono::steady_clock::now() - m_lastShown >= kRedrawInterval) {
        ShowLine(ProgressLine(progress, ConsoleWidth()));
    }
}

void CProgressView::ChannelLine(const std::string& request, const std::string& line) {
    if (m_verbose) {
        // Before its first request a server writes its banner.
        PrintAboveLine((request.empty() ? std::string("server start") : ShortRequestName(request)) + " | " + line);
    }
}

void CProgressView::Finish() {
    if (!m_shown.empty()) {
        ShowLine(std::string());
        WriteOutput("\r");
        m_shown.clear();
    }
}
