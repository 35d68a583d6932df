// The inventory page in a real browser: VuziRoduzo-scan.exe writes it with
// --list --html from a database of known entries, and headless Chromium
// loads it, with and without JavaScript. Leaves a screenshot of the page.
//
//   node inventory_page_browser.mjs --wine LOADER --tool SCAN_EXE --work FOLDER --screenshot PNG
//
// Exit code 77 (a skip to CTest) with the reason when the machine has no
// Chromium or no driver.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";

const kSkip = 77;
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`usage: node inventory_page_browser.mjs --wine LOADER --tool SCAN_EXE --work FOLDER --screenshot PNG (missing ${name})`);
    process.exit(2);
  }
  return process.argv[at + 1];
}

const wine = argument("--wine");  // a path, or a command the PATH finds
const tool = resolve(argument("--tool"));
const work = resolve(argument("--work"));
const screenshot = resolve(argument("--screenshot"));

if (!existsSync(chromiumPath)) {
  console.log(`SKIPPED: no Chromium at ${chromiumPath} (scripts/setup.sh installs Debian's chromium package)`);
  process.exit(kSkip);
}
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (error) {
  console.log(`SKIPPED: the browser driver playwright-core is not installed (scripts/setup.sh installs it): ${error.message}`);
  process.exit(kSkip);
}

// Wine shows the Linux file system as drive Z:.
const windowsPath = (path) => "Z:" + path.replaceAll("/", "\\");

const hostileName = "<script>window.hostileRan = true</script>";
const hostileVendor = '<img src=x onerror="window.hostileRan = true">';

function report(name, vendor, category, inputs, outputs, wantsMidi, version, extra = {}) {
  return {
    id: "4F6E6531", name, vendor, product: name, version, error: "", numInputs: inputs, numOutputs: outputs,
    wantsMidi, sendsMidi: false, platform: "x86", audio64: false, category, synthEdit: false, ...extra,
  };
}

function entry(path, machine, status, more = {}) {
  return {
    request: path, format: "vst2", path, fileSize: 4096, fileTime: "2026-05-01T08:00:00.0000000Z", machine, status,
    ...(status === "ok" ? {} : { error: more.error || "" }),
    ...more,
    scannedAt: more.scannedAt || "2026-05-02T09:30:00.0000000Z", seconds: 0.25, warnings: [],
  };
}

// A plug-in of a CLAP module or a VST3 audio module, with the members the page reads.
function modulePlugin(name, vendor, inputs, outputs, midiInputs, instrument, more = {}) {
  return { name, vendor, version: "3.0", inputs, outputs, mainInputs: inputs, mainOutputs: outputs, midiInputs,
           midiOutputs: 0, instrument, error: "", ...more };
}

const clapPath = "C:\\Plugins\\Duo.clap";
const clapReport = {
  format: "clap", platform: "x64", clapVersion: "1.2.2", error: "",
  plugins: [
    modulePlugin("Duo Comp", "Duo", 3, 2, 0, false, { id: "org.duo.comp", features: ["audio-effect", "stereo"] }),
    modulePlugin("Duo Keys", "Duo", 0, 2, 1, true, { id: "org.duo.keys", features: ["instrument"] }),
  ],
};
const vst3Bundle = "C:\\Plugins\\Tri.vst3";
const vst3Path = vst3Bundle + "\\Contents\\x86_64-win\\Tri.vst3";
const vst3Report = {
  format: "vst3", platform: "x64", binary: vst3Path, factory: { vendor: "Tri Audio", url: "", email: "", flags: 16 },
  error: "",
  classes: [
    modulePlugin("Tri Synth", "Tri Audio", 0, 2, 1, true, {
      id: "5452492053594E54482D434C41535331", category: "Audio Module Class", subCategories: ["Instrument", "Synth"],
    }),
    { id: "5452492053594E54482D434F4E545231", category: "Component Controller Class", name: "Tri Synth Controller",
      vendor: "Tri Audio", version: "3.0", sdkVersion: "VST 3.7", subCategories: [], classFlags: 0, cardinality: 2147483647 },
  ],
};

// Five VST 2.x plug-ins (a shell holds one of them), two of a CLAP module, one
// VST3 audio module beside its controller, and one entry of every other status.
const database = {
  formatVersion: 2,
  plugins: [
    entry("C:\\Plugins\\Alpha Reverb.dll", "x64", "ok",
          { report: report("Alpha Reverb", "Echo Works", 1, 2, 2, false, "1.0") }),
    entry("C:\\Plugins\\Bass Synth.dll", "x86", "ok",
          { report: report("Bass Synth", "Low End", 2, 0, 2, true, "2.1"), scannedAt: "2026-05-02T09:00:00.0000000Z" }),
    entry("C:\\Plugins\\Crashy.dll", "x64", "crashed", {
      error: "the server ended with exit code 9",
      crash: { exitCode: 9, dump: "C:\\dumps\\0\\VuziRoduzo-x64-2026-05-02-09-30-00.mdmp", exceptionCode: "C0000005",
               module: "Crashy.dll", offset: "00001234" },
    }),
    entry(clapPath, "x64", "ok", { format: "clap", report: clapReport }),
    entry("C:\\Plugins\\Hangs.dll", "x86", "timeout", { error: "no answer for 30 s; the server was stopped" }),
    entry("C:\\Plugins\\Hostile.dll", "x86", "ok", { report: report(hostileName, hostileVendor, 1, 1, 1, false, "0.1") }),
    entry("C:\\Plugins\\Notes.dll", "unknown", "skipped", { error: "not a Windows DLL" }),
    entry("C:\\Plugins\\Refused.dll", "x86", "error", {
      error: "Entry point not found, not a VST plugin",
      report: report("", "", 0, 0, 0, false, "", { error: "Entry point not found, not a VST plugin" }),
    }),
    entry("C:\\Plugins\\Shell.dll", "x86", "ok",
          { report: report("Shell", "Many", 10, 0, 0, false, "1.0", { shells: { "53684131": "Shell Strings" } }) }),
    { ...entry("C:\\Plugins\\Shell.dll", "x86", "ok", { report: report("Shell Strings", "Many", 2, 4, 2, true, "1.0") }),
      request: "C:\\Plugins\\Shell.dll>53684131", shellId: "53684131" },
    { ...entry(vst3Path, "x64", "ok", { format: "vst3", report: vst3Report }), bundle: vst3Bundle },
    entry("C:\\Plugins\\Zeta Delay.dll", "x64", "ok",
          { report: report("Zeta Delay", "Echo Works", 1, 10, 2, false, "1.10"), scannedAt: "2026-05-02T10:00:00.0000000Z" }),
  ],
};
const plugins = ["Alpha Reverb", "Bass Synth", "Duo Comp", "Duo Keys", hostileName, "Shell Strings", "Tri Synth",
                 "Zeta Delay"];

describe("the inventory page", () => {
  let browser;
  let page;
  let pageUrl;
  const dialogs = [];

  before(async () => {
    mkdirSync(work, { recursive: true });
    const databaseFile = join(work, "inventory-database.json");
    const pageFile = join(work, "inventory.html");
    rmSync(pageFile, { force: true });
    writeFileSync(databaseFile, JSON.stringify(database, null, 2));
    execFileSync(wine, [tool, "--db", windowsPath(databaseFile), "--list", "--html", windowsPath(pageFile)],
                 { stdio: ["ignore", "pipe", "inherit"], timeout: 60000 });
    assert.ok(existsSync(pageFile), "the tool wrote no page");
    pageUrl = "file://" + pageFile;
    browser = await chromium.launch({
      executablePath: chromiumPath,
      args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"],
    });
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    // Nothing but the page itself may load: it is self-contained.
    await context.route(/^(?!file:)/, (route) => route.abort());
    page = await context.newPage();
    page.on("dialog", (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(pageUrl);
    assert.deepEqual(requests, [pageUrl]);
  });

  after(async () => {
    if (page) {
      mkdirSync(dirname(screenshot), { recursive: true });
      await page.locator("#plugin-filter").fill("");
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: screenshot, fullPage: true });
    }
    await browser?.close();
  });

  const visibleNames = () =>
    page.$$eval("#plugin-table tbody tr", (rows) =>
      rows.filter((row) => !row.hidden && row.offsetParent !== null).map((row) => row.cells[0].textContent));

  it("counts entries by status and plug-ins by format and machine in its tiles", async () => {
    const tiles = await page.$$eval("[data-tile]", (items) =>
      Object.fromEntries(items.map((item) => [item.dataset.tile, Number(item.querySelector(".tile-count").textContent)])));
    assert.deepEqual(tiles, {
      "format:vst2": 5, "format:clap": 2, "format:vst3": 1, "machine:x86": 3, "machine:x64": 5,
      "status:ok": 8, "status:error": 1, "status:crashed": 1, "status:timeout": 1, "status:skipped": 1,
    });
    assert.equal(await page.textContent("[data-total=entries]"), "12 entries");
  });

  it("shows one row per plug-in, in the database's order", async () => {
    assert.deepEqual(await visibleNames(), plugins);
    assert.equal(await page.textContent("#plugin-shown"), "8 plug-ins");
  });

  it("shows the plug-ins of CLAP and VST3 modules with their format and kind", async () => {
    const cells = (name) =>
      page.$eval(`#plugin-table tbody tr:nth-child(${plugins.indexOf(name) + 1})`,
                 (row) => Array.from(row.cells).map((cell) => cell.textContent));
    assert.deepEqual(await cells("Duo Comp"),
                     ["Duo Comp", "Duo", "effect", "CLAP", "x64", "3", "2", "0", "0", "3.0", clapPath]);
    assert.deepEqual(await cells("Tri Synth"),
                     ["Tri Synth", "Tri Audio", "instrument", "VST3", "x64", "0", "2", "1", "0", "3.0", vst3Path]);
  });

  it("leaves only the matching rows as one types in the search box", async () => {
    const search = page.locator("#plugin-filter");
    assert.ok(await search.isVisible());
    await search.pressSequentially("echo");
    assert.deepEqual(await visibleNames(), ["Alpha Reverb", "Zeta Delay"]);
    assert.equal(await page.textContent("#plugin-shown"), "2 of 8 plug-ins match");
    await search.pressSequentially(" ze");
    assert.deepEqual(await visibleNames(), ["Zeta Delay"]);
    await search.fill("x64 instrument");  // machine and kind are searched too
    assert.deepEqual(await visibleNames(), ["Duo Keys", "Tri Synth"]);
    await search.fill("clap");  // the format is searched too
    assert.deepEqual(await visibleNames(), ["Duo Comp", "Duo Keys"]);
    await search.fill("no such plug-in");
    assert.deepEqual(await visibleNames(), []);
    await search.fill("");
    assert.deepEqual(await visibleNames(), plugins);
  });

  it("sorts by a column when its header is clicked, again the other way", async () => {
    const inputs = page.locator("#plugin-table th:nth-child(6) button");
    await inputs.click();
    assert.deepEqual(await visibleNames(), ["Bass Synth", "Duo Keys", "Tri Synth", hostileName, "Alpha Reverb", "Duo Comp",
                                            "Shell Strings", "Zeta Delay"]);
    assert.equal(await page.getAttribute("#plugin-table th:nth-child(6)", "aria-sort"), "ascending");
    await inputs.click();
    assert.deepEqual(await visibleNames(), ["Zeta Delay", "Shell Strings", "Duo Comp", "Alpha Reverb", hostileName,
                                            "Bass Synth", "Duo Keys", "Tri Synth"]);
    assert.equal(await page.getAttribute("#plugin-table th:nth-child(6)", "aria-sort"), "descending");
    await page.locator("#plugin-table th:nth-child(2) button").click();
    assert.deepEqual(await visibleNames(), [hostileName, "Duo Comp", "Duo Keys", "Alpha Reverb", "Zeta Delay",
                                            "Bass Synth", "Shell Strings", "Tri Synth"]);
    assert.equal(await page.getAttribute("#plugin-table th:nth-child(6)", "aria-sort"), null);
  });

  it("lists the problems first, the crashed plug-in with its module", async () => {
    const order = await page.$$eval("main > section", (sections) => sections.map((section) => section.id));
    assert.deepEqual(order, ["counts", "problems", "plugins"]);
    const crashed = page.locator("#problems-crashed tbody tr");
    assert.equal(await crashed.count(), 1);
    assert.equal(await crashed.locator("td.module").textContent(), "Crashy.dll");
    assert.equal(await crashed.locator("td.offset").textContent(), "00001234");
    assert.equal(await crashed.locator("td.exception").textContent(), "C0000005 (access violation)");
    assert.equal(await crashed.locator("td.dump").textContent(), "C:\\dumps\\0\\VuziRoduzo-x64-2026-05-02-09-30-00.mdmp");
    assert.equal(await page.textContent("#problems-hung td.reason"), "no answer for 30 s; the server was stopped");
    assert.equal(await page.textContent("#problems-failed td.reason"), "Entry point not found, not a VST plugin");
    assert.equal(await page.textContent("#problems-skipped td.reason"), "not a Windows DLL");
  });

  it("shows a hostile name as text and runs none of it", async () => {
    const row = page.locator("#plugin-table tbody tr", { hasText: "hostileRan" });
    assert.equal(await row.locator("td").nth(0).textContent(), hostileName);
    assert.equal(await row.locator("td").nth(1).textContent(), hostileVendor);
    assert.equal(await page.locator("#plugin-table img").count(), 0);
    assert.equal(await page.evaluate(() => window.hostileRan), undefined);
    assert.deepEqual(dialogs, []);
  });

  it("shows every row, unsorted, with JavaScript off", async () => {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const plain = await context.newPage();
    await plain.goto(pageUrl);
    const names = await plain.$$eval("#plugin-table tbody tr", (rows) =>
      rows.filter((row) => row.offsetParent !== null).map((row) => row.cells[0].textContent));
    assert.deepEqual(names, plugins);
    assert.equal(await plain.locator("#plugin-search").isVisible(), false);
    assert.equal(await plain.locator("#plugin-table th button").count(), 0);
    await context.close();
  });
});
