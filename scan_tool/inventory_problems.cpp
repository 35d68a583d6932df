#include "scan_tool/inventory_problems.h"

#include <map>

#include "scan_tool/html_text.h"
#include "scan_tool/inventory_counts.h"

namespace {

std::string TextMember(const nlohmann::ordered_json& object, const char* key) {
    if (!object.is_object()) {
        return std::string();
    }
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a user knows the entry by: its report's, else the one the shell
// listed it under, else its file's.
std::string EntryName(const SPluginEntry& entry, const std::map<std::string, const SPluginEntry*>& byRequest) {
    const std::string reported = TextMember(entry.report, "name");
    if (!reported.empty()) {
        return reported;
    }
    if (!entry.shellId.empty()) {
        const auto shell = byRequest.find(entry.path);
        if (shell != byRequest.end() && shell->second->report.is_object()) {
            const auto shells = shell->second->report.find("shells");
            const std::string listed =
                shells != shell->second->report.end() ? TextMember(*shells, entry.shellId.c_str()) : std::string();
            if (!listed.empty()) {
                return listed;
            }
        }
        return FileName(entry.path) + ">" + entry.shellId;
    }
    return FileName(entry.path);
}

// A JSON value as a line of text: texts as they are, lists and objects spelled out.
std::string ValueText(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    std::string text;
    if (value.is_array()) {
        for (const auto& item : value) {
            text += (text.empty() ? "" : "; ") + ValueText(item);
        }
        return text;
    }
    if (value.is_object()) {
        for (const auto& member : value.items()) {
            text += (text.empty() ? "" : ", ") + member.key() + ": " + ValueText(member.value());
        }
        return text;
    }
    return value.dump();
}

// What the scan said of the crash, then whatever the crash record holds
// beyond the columns of its own: the call that led into the module, an
// absolute address, an unusual exit code.
std::string CrashDetails(const SPluginEntry& entry) {
    std::string details = entry.error.empty() ? std::string() : "<div>" + HtmlEscaped(entry.error) + "</div>";
    const nlohmann::ordered_json crash = EntryToJson(entry)["crash"];
    if (!crash.is_object()) {
        return details;
    }
    for (const auto& member : crash.items()) {
        const std::string& key = member.key();
        // Members the dump could not fill say nothing.
        if (key == "dump" || key == "exceptionCode" || key == "module" || key == "offset" ||
            (key == "exitCode" && member.value() == 9) || member.value() == "") {
            continue;
        }
        details += "<div><span class=\"key\">" + HtmlEscaped(key) + ":</span> " +
                   HtmlEscaped(ValueText(member.value())) + "</div>";
    }
    return details;
}

std::string Cell(const std::string& html, const char* type = nullptr) {
    return std::string("<td") + (type ? std::string(" class=\"") + type + "\"" : std::string()) + ">" + html + "</td>";
}

// What the crash record could not tell shows as such.
std::string KnownText(const std::string& text) {
    return text.empty() ? std::string("<span class=\"unknown\">not known</span>") : HtmlEscaped(text);
}

std::string PluginCell(const SProblem& problem) {
    return Cell("<span class=\"name\">" + HtmlEscaped(problem.name) + "</span> <span class=\"file\">" +
                    HtmlEscaped(problem.entry->request) + "</span>",
                "plugin");
}

std::string ProblemRow(const SProblem& problem) {
    const SPluginEntry& entry = *problem.entry;
    std::string row = "<tr>" + PluginCell(problem) + Cell(HtmlEscaped(FormatTitle(problem.format))) +
                      Cell(MachineName(entry.machine));
    if (problem.status == EStatus::Crashed) {
        const SCrash& crash = entry.crash;
        row +=
            Cell(crash.exceptionCode.empty() ? KnownText("") : HtmlEscaped(ExceptionText(crash.exceptionCode)),
                 "exception") +
            Cell(KnownText(crash.module), "module") + Cell(KnownText(crash.offset), "offset") +
            Cell(crash.dump.empty() ? "none" : "<span class=\"file\">" + HtmlEscaped(crash.dump) + "</span>", "dump") +
            Cell(CrashDetails(entry), "details");
    } else {
        row += Cell(HtmlEscaped(problem.reason), "reason");
    }
    return row + "</tr>\n";
}

struct SProblemKind {
    EStatus status;
    const char* id;
    const char* title;
    const char* hint;
};

const SProblemKind kKinds[] = {
    {EStatus::Crashed, "crashed", "Crashed",
     "The scan server crashed while it asked these plug-ins. The crash dump tells the plug-in's maker where."},
    {EStatus::Timeout, "hung", "Hung", "These plug-ins stopped answering and their scan server was stopped."},
    {EStatus::Error, "failed", "Failed", "These files could not be loaded or asked, or a plug-in in them could not."},
    {EStatus::Skipped, "skipped", "Skipped", "These files were not given to a scan server."},
};

std::string KindTable(const SProblemKind& kind, const std::vector<SProblem>& problems) {
    std::string rows;
    size_t count = 0;
    for (const SProblem& problem : problems) {
        if (problem.status == kind.status) {
            rows += ProblemRow(problem);
            ++count;
        }
    }
    if (count == 0) {
        return std::string();
    }
    const std::string id = std::string("problems-") + kind.id;
    std::string html = "<section id=\"" + id + "\" class=\"problem-kind\" aria-labelledby=\"" + id +
                       "-title\">\n<h3 id=\"" + id + "-title\">" + kind.title + " <span class=\"count\">" +
                       std::to_string(count) + "</span></h3>\n<p class=\"hint\">" + kind.hint +
                       "</p>\n<table>\n<thead><tr>" +
                       "<th scope=\"col\">Plug-in</th><th scope=\"col\">Format</th><th scope=\"col\">Machine</th>";
    if (kind.status == EStatus::Crashed) {
        html +=
            "<th scope=\"col\">Exception</th><th scope=\"col\">Module</th><th scope=\"col\">Offset</th>"
            "<th scope=\"col\">Crash dump</th><th scope=\"col\">Details</th>";
    } else {
        html += std::string("<th scope=\"col\">") + (kind.status == EStatus::Skipped ? "Why" : "Reason") + "</th>";
    }
    return html + "</tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n</section>\n";
}

}  // namespace

std::vector<SProblem> FindProblems(const std::vector<const SPluginEntry*>& entries,
                                   const std::vector<SPluginView>& plugins) {
    std::map<std::string, const SPluginEntry*> byRequest;
    for (const SPluginEntry* entry : entries) {
        byRequest[entry->request] = entry;
    }
    std::vector<SProblem> problems;
    size_t plugin = 0;
    for (const SPluginEntry* entry : entries) {
        if (entry->status != EStatus::Ok) {
            problems.push_back(
                {entry->status, entry, EntryName(*entry, byRequest), FormatName(entry->format), entry->error});
        }
        // The plug-ins come in the entries' order.
        for (; plugin < plugins.size() && plugins[plugin].entry == entry; ++plugin) {
            if (!plugins[plugin].error.empty()) {
                const SPluginView& view = plugins[plugin];
                problems.push_back({EStatus::Error, entry, view.name.empty() ? EntryName(*entry, byRequest) : view.name,
                                    view.format, view.error});
            }
        }
    }
    return problems;
}

std::string ProblemsSection(const std::vector<SProblem>& problems) {
    std::string html =
        "<section id=\"problems\" aria-labelledby=\"problems-title\">\n<h2 id=\"problems-title\">Problems "
        "<span class=\"count\">" +
        std::to_string(problems.size()) + "</span></h2>\n";
    if (problems.empty()) {
        return html + "<p class=\"none\">None: every file was scanned, and every plug-in answered.</p>\n</section>\n";
    }
    for (const SProblemKind& kind : kKinds) {
        html += KindTable(kind, problems);
    }
    return html + "</section>\n";
}

std::string ExceptionText(const std::string& code) {
    static const std::map<std::string, const char*> kNames = {
        {"C0000005", "access violation"},
        {"C00000FD", "stack overflow"},
        {"C000001D", "illegal instruction"},
        {"C0000096", "privileged instruction"},
        {"C0000094", "integer division by zero"},
        {"C0000095", "integer overflow"},
        {"C000008C", "array bounds exceeded"},
        {"C000008E", "floating-point division by zero"},
        {"80000003", "breakpoint"},
        {"C0000374", "heap corruption"},
        {"C0000409", "stack buffer overrun"},
        {"C0000006", "in-page error"},
    };
    const auto name = kNames.find(code);
    return name == kNames.end() ? code : code + " (" + name->second + ")";
}
