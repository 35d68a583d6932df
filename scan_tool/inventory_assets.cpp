#include "scan_tool/inventory_assets.h"

const char kInventoryStyle[] = R"css(
:root { color-scheme: light; --line: #d0d4da; --soft: #f3f5f8; --ink: #1d232b; --muted: #5b6572; --bad: #b42318; }
[hidden] { display: none !important; }
body { margin: 0; font: 15px/1.45 system-ui, "Segoe UI", sans-serif; color: var(--ink); background: #fff; }
header, main { max-width: 1400px; margin: 0 auto; padding: 0 24px; }
h1 { font-size: 1.7em; margin: 20px 0 8px; }
h2 { font-size: 1.3em; margin: 28px 0 10px; }
h3 { font-size: 1.05em; margin: 16px 0 4px; }
.about { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; margin: 0; color: var(--muted); }
.about dt { font-weight: 600; }
.about dd { margin: 0; }
.searched { margin: 0; padding: 0; list-style: none; }
.file { font-family: ui-monospace, Consolas, monospace; font-size: 0.9em; word-break: break-all; }
.hint { margin: 0 0 8px; color: var(--muted); }
.unknown { color: var(--muted); font-style: italic; }
.tile-groups { display: flex; flex-wrap: wrap; gap: 12px 40px; }
.tiles { display: flex; flex-wrap: wrap; gap: 8px; margin: 0; padding: 0; list-style: none; }
.tile { min-width: 84px; padding: 8px 12px; border: 1px solid var(--line); border-radius: 8px; background: var(--soft); }
.tile-count { display: block; font-size: 1.6em; font-weight: 700; }
.tile-label { color: var(--muted); }
#problems { margin-top: 28px; padding: 4px 18px 12px; border: 2px solid var(--bad); border-radius: 8px; background: #fff8f7; }
#problems h2 { color: var(--bad); }
.count::before { content: "("; }
.count::after { content: ")"; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 5px 8px; border-bottom: 1px solid var(--line); text-align: left; vertical-align: top; }
thead th { background: var(--soft); }
#plugin-table thead th { position: sticky; top: 0; white-space: nowrap; }
td.number, th[data-type="number"] { text-align: right; }
#plugin-table td.file { min-width: 16em; }
#plugin-table td.name { min-width: 9em; }
td.plugin .name { display: block; font-weight: 600; }
td.module, td.exception, td.offset { font-family: ui-monospace, Consolas, monospace; }
.details .key { color: var(--muted); }
#plugin-search { margin: 0 0 6px; }
#plugin-filter { width: min(420px, 70vw); padding: 6px 8px; font: inherit; border: 1px solid var(--line); border-radius: 6px; }
#plugin-shown { margin: 0 0 8px; color: var(--muted); }
th button { all: inherit; padding: 0; cursor: pointer; }
th button::after { content: " \2195"; color: var(--muted); }
th[aria-sort="ascending"] button::after { content: " \2191"; color: var(--ink); }
th[aria-sort="descending"] button::after { content: " \2193"; color: var(--ink); }
th button:focus-visible { outline: 2px solid #2563eb; outline-offset: 2px; }
#plugin-table tbody tr:nth-child(even) { background: #fafbfc; }
)css";

// Search and sorting: added to a page that shows every row without them.
const char kInventoryScript[] = R"js(
(function () {
  "use strict";
  var table = document.getElementById("plugin-table");
  var form = document.getElementById("plugin-search");
  var filter = document.getElementById("plugin-filter");
  var shown = document.getElementById("plugin-shown");
  if (!table || !form || !filter || !shown) {
    return;
  }
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var texts = rows.map(function (row) {
    return (row.textContent + " " + (row.getAttribute("data-format") || "")).toLowerCase();
  });
  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

  function plural(count) {
    return count + (count === 1 ? " plug-in" : " plug-ins");
  }

  function applyFilter() {
    var words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    var count = 0;
    rows.forEach(function (row, index) {
      var matches = words.every(function (word) { return texts[index].indexOf(word) !== -1; });
      row.hidden = !matches;
      count += matches ? 1 : 0;
    });
    shown.textContent = words.length ? count + " of " + plural(rows.length) + " match" : plural(rows.length);
  }

  function sortBy(header, column) {
    var ascending = header.getAttribute("aria-sort") !== "ascending";
    var numeric = header.getAttribute("data-type") === "number";
    Array.prototype.forEach.call(header.parentNode.cells, function (cell) { cell.removeAttribute("aria-sort"); });
    header.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    var keyed = rows.map(function (row, index) {
      var text = row.cells[column].textContent;
      return { row: row, index: index, key: numeric ? Number(text) || 0 : text };
    });
    keyed.sort(function (a, b) {
      var order = numeric ? a.key - b.key : collator.compare(a.key, b.key);
      if (!ascending) {
        order = -order;
      }
      return order || a.index - b.index;
    });
    keyed.forEach(function (item) { body.appendChild(item.row); });
  }

  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (header, column) {
    var button = document.createElement("button");
    button.type = "button";
    while (header.firstChild) {
      button.appendChild(header.firstChild);
    }
    header.appendChild(button);
    button.addEventListener("click", function () { sortBy(header, column); });
  });
  form.addEventListener("submit", function (event) { event.preventDefault(); });
  filter.addEventListener("input", applyFilter);
  form.hidden = false;
  applyFilter();
})();
)js";
