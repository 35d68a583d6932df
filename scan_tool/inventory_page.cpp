#include "scan_tool/inventory_page.h"

#include <algorithm>
#include <cstdio>

#include "scan_tool/html_text.h"
#include "scan_tool/inventory_assets.h"
#include "scan_tool/inventory_counts.h"
#include "scan_tool/inventory_problems.h"
#include "scan_tool/progress_view.h"
#include "scanner/plugin_walk.h"

namespace {

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string TimeElement(const std::string& utcText) {
    return "<time datetime=\"" + HtmlEscaped(utcText) + "\">" + HtmlEscaped(PageTime(utcText)) + "</time>";
}

std::string ScannedBetween(const std::vector<const SPluginEntry*>& entries) {
    std::string first;
    std::string last;
    for (const SPluginEntry* entry : entries) {
        if (first.empty() || entry->scannedAt < first) {
            first = entry->scannedAt;
        }
        last = std::max(last, entry->scannedAt);
    }
    if (first.empty()) {
        return "nothing yet";
    }
    return first == last ? TimeElement(first) : TimeElement(first) + " to " + TimeElement(last);
}

std::string AboutSection(const std::vector<const SPluginEntry*>& entries, const SInventoryContext& context) {
    std::string written = TimeElement(context.writtenAt);
    written += context.afterScan ? ", right after a scan of " + DurationText(context.scanSeconds)
                                 : std::string(", from the database alone");
    std::string html = "<dl class=\"about\">\n"
                       "<dt>Entries scanned</dt><dd>" + ScannedBetween(entries) + "</dd>\n"
                       "<dt>Page written</dt><dd>" + written + "</dd>\n"
                       "<dt>Computer</dt><dd>" + HtmlEscaped(context.computer) + "</dd>\n"
                       "<dt>Database</dt><dd><span class=\"file\">" + HtmlEscaped(context.database) + "</span></dd>\n";
    if (context.afterScan) {
        html += "<dt>Searched</dt><dd>";
        if (context.scannedPaths.empty()) {
            html += "no folder or file";
        } else {
            html += "<ul class=\"searched\">";
            for (const std::string& path : context.scannedPaths) {
                html += "<li><span class=\"file\">" + HtmlEscaped(path) + "</span></li>";
            }
            html += "</ul>";
        }
        html += "</dd>\n";
    }
    return html + "</dl>\n";
}

std::string Tile(const std::string& key, size_t count, const std::string& label) {
    return "<li class=\"tile\" data-tile=\"" + HtmlEscaped(key) + "\"><span class=\"tile-count\">" +
           std::to_string(count) + "</span> <span class=\"tile-label\">" + HtmlEscaped(label) + "</span></li>\n";
}

std::string TileGroup(const char* id, const char* title, const std::string& hint, const std::string& tiles) {
    return std::string("<section class=\"tile-group\" aria-labelledby=\"") + id + "\">\n<h3 id=\"" + id + "\">" +
           title + "</h3>\n<p class=\"hint\">" + hint + "</p>\n<ul class=\"tiles\">\n" + tiles + "</ul>\n</section>\n";
}

std::string CountsSection(const SInventoryCounts& counts) {
    std::string formats;
    for (const auto& format : counts.formats) {
        formats += Tile("format:" + format.first, format.second, FormatTitle(format.first));
    }
    std::string machines;
    for (const auto& machine : counts.machines) {
        machines += Tile("machine:" + machine.first, machine.second, machine.first);
    }
    std::string statuses;
    for (const auto& status : counts.statuses) {
        statuses += Tile(std::string("status:") + StatusName(status.first), status.second, StatusTitle(status.first));
    }
    const std::string plugins = "<span data-total=\"plugins\">" + Plural(counts.plugins, "plug-in", "plug-ins") +
                                "</span> in all.";
    return "<section id=\"counts\" aria-labelledby=\"counts-title\">\n<h2 id=\"counts-title\">At a glance</h2>\n"
           "<div class=\"tile-groups\">\n" +
           TileGroup("tiles-format", "Plug-ins by format", plugins, formats) +
           TileGroup("tiles-machine", "Plug-ins by machine type", plugins, machines) +
           TileGroup("tiles-status", "Scan results",
                     "<span data-total=\"entries\">" + Plural(counts.entries, "entry", "entries") +
                         "</span>: one per plug-in file, and one per sub-plugin of a shell.",
                     statuses) +
           "</div>\n</section>\n";
}

std::string TextCell(const std::string& text, const char* type = nullptr) {
    const std::string content = text.empty() ? "<span class=\"unknown\">none</span>" : HtmlEscaped(text);
    return std::string("<td") + (type ? std::string(" class=\"") + type + "\"" : std::string()) + ">" + content +
           "</td>";
}

std::string NumberCell(int number) {
    return "<td class=\"number\">" + std::to_string(number) + "</td>";
}

std::string PluginRow(const SPluginView& plugin) {
    return "<tr data-format=\"" + HtmlEscaped(plugin.format) + "\">" + TextCell(plugin.name, "name") +
           TextCell(plugin.vendor) + TextCell(KindName(plugin.kind)) + TextCell(FormatTitle(plugin.format)) +
           TextCell(MachineName(plugin.entry->machine)) + NumberCell(plugin.inputs) + NumberCell(plugin.outputs) +
           NumberCell(plugin.midiInputs) + NumberCell(plugin.midiOutputs) + TextCell(plugin.version) +
           TextCell(plugin.entry->request, "file") + "</tr>\n";
}

std::string PluginsSection(const std::vector<SPluginView>& plugins) {
    std::string html =
        "<section id=\"plugins\" aria-labelledby=\"plugins-title\">\n"
        "<h2 id=\"plugins-title\">Plug-ins</h2>\n"
        "<form id=\"plugin-search\" role=\"search\" hidden>"
        "<label for=\"plugin-filter\">Search</label> "
        "<input type=\"search\" id=\"plugin-filter\" autocomplete=\"off\" spellcheck=\"false\" "
        "placeholder=\"name, vendor, kind, format, file\" aria-describedby=\"plugin-shown\">"
        "</form>\n"
        "<p id=\"plugin-shown\" aria-live=\"polite\">" +
        Plural(plugins.size(), "plug-in", "plug-ins") +
        "</p>\n"
        "<noscript><p>Searching and sorting need JavaScript; every plug-in is shown.</p></noscript>\n"
        "<table id=\"plugin-table\">\n<thead><tr>"
        "<th scope=\"col\">Name</th><th scope=\"col\">Vendor</th><th scope=\"col\">Kind</th>"
        "<th scope=\"col\">Format</th><th scope=\"col\">Machine</th>"
        "<th scope=\"col\" data-type=\"number\">In</th><th scope=\"col\" data-type=\"number\">Out</th>"
        "<th scope=\"col\" data-type=\"number\">MIDI in</th><th scope=\"col\" data-type=\"number\">MIDI out</th>"
        "<th scope=\"col\">Version</th><th scope=\"col\">File</th>"
        "</tr></thead>\n<tbody>\n";
    for (const SPluginView& plugin : plugins) {
        html += PluginRow(plugin);
    }
    return html + "</tbody>\n</table>\n</section>\n";
}

}  // namespace

std::string PageTime(const std::string& utcText) {
    // "YYYY-MM-DDThh:mm:ss" and more
    if (utcText.size() < 19 || utcText[10] != 'T') {
        return utcText;
    }
    return utcText.substr(0, 10) + " " + utcText.substr(11, 8) + " UTC";
}

std::string InventoryPage(const std::vector<const SPluginEntry*>& entries, const SInventoryContext& context) {
    std::vector<SPluginView> plugins;
    ForEachPlugin(entries, [&](const SPluginView& plugin) { plugins.push_back(plugin); });
    const SInventoryCounts counts = CountInventory(entries, plugins);
    const std::vector<SProblem> problems = FindProblems(entries, plugins);
    const std::string title = "Plug-in inventory: " + Plural(plugins.size(), "plug-in", "plug-ins") + ", " +
                              Plural(problems.size(), "problem", "problems");
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" + HtmlEscaped(title) + "</title>\n<style>\n" + kInventoryStyle + "</style>\n</head>\n<body>\n"
           "<header>\n<h1>Plug-in inventory</h1>\n" + AboutSection(entries, context) + "</header>\n<main>\n" +
           CountsSection(counts) + ProblemsSection(problems) + PluginsSection(plugins) +
           "</main>\n<script>\n" + kInventoryScript + "</script>\n</body>\n</html>\n";
}
