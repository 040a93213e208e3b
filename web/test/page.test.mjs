// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. Each figure the page shows and downloads is compared with
// `talven fit -f json` of the program built beside it, on the same data.
//
// Environment (scripts/test-web.sh sets them): TALVEN_WEB_DIR, the built
// page; TALVEN_PROGRAM, the program; TALVEN_EXAMPLES, examples/;
// TALVEN_WEB_SCREENSHOT, where the picture of a result is saved;
// CHROMIUM, the browser (default /usr/bin/chromium).

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const webDir = path.resolve(process.env.TALVEN_WEB_DIR ?? "../../build/web");
const program = path.resolve(process.env.TALVEN_PROGRAM ?? "../../build/talven");
const examples = path.resolve(process.env.TALVEN_EXAMPLES ?? "../../examples");
const screenshot = path.resolve(process.env.TALVEN_WEB_SCREENSHOT ?? path.join(webDir, "web-page.png"));
const pageUrl = pathToFileURL(path.join(webDir, "index.html")).href;

// The data files, each in a folder of its own under its own name, so that
// the program's "file" is the name the page gives it.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "talven-web-"));
function dataFile(name, text) {
    const file = path.join(work, name);
    fs.writeFileSync(file, text ?? fs.readFileSync(path.join(examples, name)));
    return file;
}

/// `talven fit` run in the data's folder: its standard output, error and status.
function talvenFit(args) {
    const run = spawnSync(program, ["fit", ...args], { cwd: work, encoding: "utf8" });
    return { out: run.stdout, err: run.stderr, status: run.status };
}

// The chi-square p values come from Boost.Math's incomplete gamma function,
// which works in long double: 80 bits on x86-64, 128 in WebAssembly, so
// their last bit may differ. The ends of an interval of a decision rule
// come from exp and log of the estimates, which the C library computes with
// fused multiply-adds on x86-64 and without them in WebAssembly; a few
// arguments round one ulp apart. Every other figure is the same to the bit.
const P_VALUE_KEYS = new Set(["lr_p", "pearson_p", "p", "bootstrap_p"]);
const P_VALUE_TOLERANCE = 8 * Number.EPSILON;

function lastBitsMayDiffer(where) {
    const key = where.replace(/\[\d+\]$/, "").split(".").pop();
    return P_VALUE_KEYS.has(key) || (where.includes(".decision_rules[") && key.endsWith("_ci"));
}

function sameFigures(page, program, where = "") {
    if (typeof program === "number" && typeof page === "number" && lastBitsMayDiffer(where)) {
        const scale = Math.max(Math.abs(program), Number.MIN_VALUE);
        assert.ok(Math.abs(page - program) <= P_VALUE_TOLERANCE * scale, `${where}: ${page} against ${program}`);
        return;
    }
    if (Array.isArray(program)) {
        assert.equal(page.length, program.length, `${where}: length`);
        program.forEach((item, i) => sameFigures(page[i], item, `${where}[${i}]`));
        return;
    }
    if (program !== null && typeof program === "object") {
        assert.deepEqual(Object.keys(page), Object.keys(program), `${where}: keys`);
        for (const key of Object.keys(program)) {
            sameFigures(page[key], program[key], `${where}.${key}`);
        }
        return;
    }
    assert.equal(page, program, where);
}

let browser;
let server;
let serverUrl;

before(async () => {
    browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
        headless: true,
        args: ["--no-sandbox", "--disable-gpu"],
    });
    // Any static web server will do: a plain one over the built page.
    server = http.createServer((request, response) => {
        const name = path.join(webDir, decodeURIComponent(new URL(request.url, "http://x").pathname));
        if (!name.startsWith(webDir) || !fs.existsSync(name) || fs.statSync(name).isDirectory()) {
            response.writeHead(404).end();
            return;
        }
        const type = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" }[path.extname(name)];
        response.writeHead(200, { "Content-Type": type ?? "application/octet-stream" }).end(fs.readFileSync(name));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    serverUrl = `http://127.0.0.1:${server.address().port}/index.html`;
});

after(async () => {
    await browser?.close();
    server?.close();
    fs.rmSync(work, { recursive: true, force: true });
});

/// A page that records what it asks for and what it writes to the console.
async function openPage(url = pageUrl) {
    const page = await browser.newPage();
    const seen = { requests: [], errors: [] };
    page.on("request", (request) => seen.requests.push(request.url()));
    page.on("console", (message) => {
        if (message.type() === "error" || message.type() === "warn") {
            seen.errors.push(message.text());
        }
    });
    page.on("pageerror", (error) => seen.errors.push(error.message));
    await page.goto(url);
    return { page, seen };
}

/// Nothing was asked of any network: the page's own files, and the blobs it
/// made itself (its worker, its downloads).
function assertNothingFetched(seen, origin) {
    for (const url of seen.requests) {
        assert.ok(url.startsWith(origin) || url.startsWith("blob:") || url.startsWith("data:"), `request: ${url}`);
    }
    assert.deepEqual(seen.errors, []);
}

async function setText(page, selector, text) {
    await page.$eval(selector, (input, value) => {
        input.value = value;
    }, text);
}

/// Picks the file, waits for its form to be proposed, sets the options and
/// presses Fit; returns once the page says it is done or shows a message.
async function fitFile(page, file, options = {}) {
    const input = await page.$("#data-file");
    await input.uploadFile(file);
    await page.waitForFunction(() => document.querySelector("#input-form-hint").textContent !== "");
    for (const [id, value] of Object.entries(options)) {
        await setText(page, "#" + id, value);
    }
    await page.click("#fit");
    await page.waitForFunction(() => !document.querySelector("#fit").disabled, { timeout: 120000 });
}

/// The text of the page's download, clicked as a user clicks it, into the
/// folder of the downloads.
const downloads = path.join(work, "downloads");
let downloadsAllowed = false;
async function downloaded(page, id) {
    if (!downloadsAllowed) {
        const session = await browser.target().createCDPSession();
        await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
        downloadsAllowed = true;
    }
    const name = await page.$eval(id, (link) => link.download);
    const file = path.join(downloads, name);
    fs.rmSync(file, { force: true });
    await page.click(id);
    for (let waited = 0; !fs.existsSync(file); waited += 50) {
        assert.ok(waited < 10000, `no download of ${name}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return fs.readFileSync(file, "utf8");
}

/// Every figure of the table against the JSON of the program: one row per
/// model, each cell's full-precision value that of its field.
async function assertTableShows(page, models) {
    const rows = await page.$$eval("#models tbody tr", (trs) =>
        trs.map((tr) => ({
            classes: tr.getAttribute("data-classes"),
            cells: [...tr.querySelectorAll("[data-field]")].map((cell) => [cell.getAttribute("data-field"), cell.getAttribute("data-value")]),
        })),
    );
    assert.equal(rows.length, models.length);
    rows.forEach((row, i) => {
        assert.equal(row.classes, String(models[i].classes));
        for (const [field, value] of row.cells) {
            const expected = field.split(".").reduce((object, key) => object?.[key], models[i]);
            const shown = value === "" ? null : typeof expected === "number" ? Number(value) : value;
            sameFigures(shown, expected ?? null, `models[C = ${models[i].classes}].${field}`);
        }
    });
}

/// The figures of the cells marked data-field in the rows of selector, each
/// against the field of its object of expected (an interval as JSON).
async function assertCellsShow(page, selector, expected, where) {
    const rows = await page.$$eval(selector, (trs) =>
        trs.map((tr) => [...tr.querySelectorAll("[data-field]")].map((cell) => [cell.getAttribute("data-field"), cell.getAttribute("data-value"), cell.getAttribute("data-bootstrap-value")])),
    );
    assert.equal(rows.length, expected.length, `${where}: rows`);
    rows.forEach((cells, i) => {
        assert.ok(cells.length > 0, `${where}[${i}]: no figures`);
        for (const [field, value, bootstrap] of cells) {
            const shown = value === "" ? null : value.startsWith("[") ? JSON.parse(value) : Number(value);
            sameFigures(shown, expected[i][field] ?? null, `${where}[${i}].${field}`);
            if (bootstrap !== null) {
                sameFigures(JSON.parse(bootstrap), expected[i][field.replace(/_ci$/, "_bootstrap_ci")], `${where}[${i}].${field} bootstrap`);
            }
        }
    });
}

/// The rules shown: those of the model of lowest SBC, the best marked, with
/// Fleiss' kappa of the data and the model's kappa.
async function assertRulesShow(page, result) {
    const models = result.models.filter((m) => (m.decision_rules ?? []).length > 0);
    const model = models.reduce((best, m) => (m.sbc < best.sbc ? m : best));
    assert.equal(await page.$eval("#decision-rules", (section) => section.hidden), false);
    await assertCellsShow(page, "#rules tbody tr", model.decision_rules, `rules of C = ${model.classes}`);
    const atLeast = await page.$$eval("#rules tbody tr", (trs) => trs.map((tr) => Number(tr.getAttribute("data-at-least"))));
    assert.deepEqual(atLeast, model.decision_rules.map((rule) => rule.at_least));
    const best = model.decision_rules.find((rule) => rule.best);
    assert.equal(await page.$eval("#rules tr.best", (row) => row.getAttribute("data-at-least")), String(best.at_least));
    const kappa = await page.$eval("#kappa", (line) => [line.getAttribute("data-fleiss-kappa"), line.getAttribute("data-model-kappa")]);
    assert.deepEqual(kappa.map((v) => (v === "" ? null : Number(v))), [result.data.fleiss_kappa ?? null, model.model_kappa]);
}

describe("the page", () => {
    test("fits the example with a constraint file as talven fit does, figure for figure", async () => {
        const { page, seen } = await openPage();
        dataFile("example.con");
        await page.click("#add-constraint");
        await page.$eval(".constraint-values", (area, text) => {
            area.value = text;
        }, fs.readFileSync(path.join(examples, "example.con"), "utf8"));
        await page.$eval(".constraint", (row) => {
            row.dataset.fileName = "example.con";
        });
        await fitFile(page, dataFile("example.dat"), { bootstrap: "50" });
        const expected = talvenFit(["example.dat", "-k", "3=example.con", "--bootstrap", "50", "-f", "json"]);
        assert.equal(expected.status, 0);
        const json = await downloaded(page, "#download-json");
        sameFigures(JSON.parse(json), JSON.parse(expected.out));
        await assertTableShows(page, JSON.parse(expected.out)[0].models);
        await assertRulesShow(page, JSON.parse(expected.out)[0]);
        assert.equal(await page.$eval("#rater-model", (section) => section.hidden), true);
        // The lowest SBC is marked, and the estimates CSV and picture are the program's.
        assert.equal(await page.$eval("#models tr.best", (row) => row.getAttribute("data-classes")), "2");
        const estimates = talvenFit(["example.dat", "-k", "3=example.con", "--bootstrap", "50", "--estimates", "-"]);
        assert.equal(await downloaded(page, "#download-csv"), estimates.out);
        const plot = talvenFit(["example.dat", "-k", "3=example.con", "--bootstrap", "50", "--plot", "-"]);
        assert.equal(await downloaded(page, "#download-svg"), plot.out);
        // The classic report, byte for byte as -o writes it (but its date).
        await page.click("#make-report");
        await page.waitForSelector("#download-report:not([hidden])");
        const report = await downloaded(page, "#download-report");
        const reportFile = path.join(work, "example-report.txt");
        fs.rmSync(reportFile, { force: true });
        assert.equal(talvenFit(["example.dat", "-k", "3=example.con", "-o", reportFile]).status, 0);
        const undated = (text) => text.replace(/\d\d[-/.]\d\d[-/.]\d{2,4}|\d\d:\d\d(:\d\d)?/g, "DATE");
        assert.equal(undated(report), undated(fs.readFileSync(reportFile, "latin1")));
        assertNothingFetched(seen, "file://");
        await page.close();
    });

    test("fits each rater's own model beside the equal one, as talven fit --model both", async () => {
        const { page, seen } = await openPage();
        await fitFile(page, dataFile("ratings.csv"), { classes: "1-2", model: "both", prevalence: "0.2", "positive-classes": "2" });
        const args = ["ratings.csv", "-i", "ratings", "--id", "case", "--model", "both", "-c", "1-2", "--prevalence", "0.2", "--positive-classes", "2"];
        const expected = talvenFit([...args, "-f", "json"]);
        assert.equal(expected.status, 0, expected.err);
        const result = JSON.parse(expected.out)[0];
        sameFigures(JSON.parse(await downloaded(page, "#download-json")), JSON.parse(expected.out));
        await assertTableShows(page, result.models);
        await assertRulesShow(page, result);
        // Each rater of the rater-specific model of lowest SBC: P(positive)
        // per class, sensitivity and specificity, and the test.
        const raters = result.models.filter((m) => m.model === "raters").reduce((best, m) => (m.sbc < best.sbc ? m : best));
        assert.equal(raters.classes, 2);
        const probabilities = raters.raters.map((_, r) =>
            Object.fromEntries(raters.rater_probabilities.flatMap((row, j) => [[`p${j + 1}`, row[r]], [`p${j + 1}_ci`, raters.rater_probabilities_ci[j][r]]])),
        );
        await assertCellsShow(page, "#rater-probabilities tbody tr", probabilities, "rater_probabilities");
        await assertCellsShow(page, "#rater-accuracy tbody tr", raters.rater_accuracy.raters, "rater_accuracy");
        const test = await page.$$eval("#equal-accuracy [data-field]", (spans) => spans.map((span) => [span.getAttribute("data-field"), Number(span.getAttribute("data-value"))]));
        const { lr, df, p } = raters.equal_accuracy_test;
        sameFigures(Object.fromEntries(test), { lr, df, p });
        // The other rater model, chosen, shows its own test.
        const other = result.models.findIndex((m) => m.model === "raters" && m.classes === 1);
        await page.select("#raters-model", String(other));
        const otherLr = await page.$eval('#equal-accuracy [data-field="lr"]', (span) => Number(span.getAttribute("data-value")));
        assert.equal(otherLr, result.models[other].equal_accuracy_test.lr);
        assert.equal(await downloaded(page, "#download-text"), talvenFit(args).out);
        // With a bootstrap, the test's line has the bootstrap's p too, to
        // the bit. (Only the line here: of these data's JSON with
        // --bootstrap 20, one bootstrap interval of a rule lies one ulp from
        // the native build's, 0.43427338576690994 against 0.43427338576691;
        // every other figure is the same.)
        await setText(page, "#bootstrap", "20");
        await page.click("#fit");
        await page.waitForFunction(() => !document.querySelector("#fit").disabled, { timeout: 120000 });
        const booted = JSON.parse(talvenFit([...args, "--bootstrap", "20", "-f", "json"]).out)[0].models;
        const bootedRaters = booted.filter((m) => m.model === "raters").reduce((best, m) => (m.sbc < best.sbc ? m : best));
        assert.ok(bootedRaters.equal_accuracy_test.bootstrap_p !== null);
        const bootedLine = await page.$$eval("#equal-accuracy [data-field]", (spans) => spans.map((span) => [span.getAttribute("data-field"), Number(span.getAttribute("data-value"))]));
        const { replicates, ...shown } = bootedRaters.equal_accuracy_test;
        assert.equal(replicates, 20);
        sameFigures(Object.fromEntries(bootedLine), shown);
        assertNothingFetched(seen, "file://");
        await page.close();
    });

    test("fits ratings with missing cells, its form and id column found, as talven fit -i ratings --id case", async () => {
        const { page, seen } = await openPage();
        await fitFile(page, dataFile("ratings_missing.csv"));
        assert.equal(await page.$eval("#input-form", (select) => select.value), "ratings");
        assert.equal(await page.$eval("#id-column", (input) => input.value), "case");
        const expected = talvenFit(["ratings_missing.csv", "-i", "ratings", "--id", "case", "-f", "json"]);
        const json = await downloaded(page, "#download-json");
        sameFigures(JSON.parse(json), JSON.parse(expected.out));
        await assertTableShows(page, JSON.parse(expected.out)[0].models);
        const text = talvenFit(["ratings_missing.csv", "-i", "ratings", "--id", "case"]);
        assert.equal(await downloaded(page, "#download-text"), text.out);
        await page.setViewport({ width: 1000, height: 1600 });
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: screenshot });
        assertNothingFetched(seen, "file://");
        await page.close();
    });

    test("shows the program's own message beside a bad file, and the typed counts fit", async () => {
        const { page, seen } = await openPage();
        await fitFile(page, dataFile("bad.dat", "Four raters\n30 20\n12abc 20 15\n"));
        const expected = talvenFit(["bad.dat"]);
        assert.equal(expected.status, 1);
        assert.equal(await page.$eval("#data-error", (box) => box.textContent), expected.err.trim());
        assert.equal(await page.$eval("#data-error", (box) => box.hidden), false);
        // The typed counts (the example's, as the page opens) are fitted next.
        await page.click("#source-counts");
        await page.click("#fit");
        await page.waitForFunction(() => document.querySelector("#status").textContent.startsWith("Done"));
        assert.equal(await page.$eval("#data-error", (box) => box.hidden), true);
        const logL = await page.$eval('#models tr[data-classes="2"] [data-field="log_likelihood"]', (cell) => cell.getAttribute("data-value"));
        const example = JSON.parse(talvenFit([dataFile("example.dat"), "-f", "json"]).out)[0];
        assert.equal(Number(logL), example.models[1].log_likelihood);
        assertNothingFetched(seen, "file://");
        await page.close();
    });

    test("refuses the options and constraints the command line refuses, in its words", async () => {
        const { page, seen } = await openPage();
        dataFile("example.dat");
        // Each: the page's box, its text, and the command line's arguments.
        const cases = [
            ["classes", "0-3", ["-c", "0-3"]],
            ["classes", "2-1", ["-c", "2-1"]],
            ["classes", "1,,2", ["-c", "1,,2"]],
            ["starts", "-1", ["--starts", "-1"]],
            ["starts", "1 2", ["--starts", "1 2"]],
            ["seed", "99999999999999999999", ["--seed", "99999999999999999999"]],
            ["bootstrap", "1e3", ["--bootstrap", "1e3"]],
            ["positive-classes", "0", ["--positive-classes", "0"]],
            ["positive-classes", "2;3", ["--positive-classes", "2;3"]],
            ["prevalence", "1.5", ["--prevalence", "1.5"]],
        ];
        for (const [box, text, args] of cases) {
            await page.reload();
            await setText(page, "#" + box, text);
            await page.click("#fit");
            await page.waitForFunction(() => !document.querySelector("#options-error").hidden);
            const expected = talvenFit(["example.dat", ...args]);
            assert.equal(expected.status, 2, text);
            assert.equal(await page.$eval("#options-error", (area) => area.textContent), expected.err.split("\n")[0]);
        }
        // A constraint value above 1, in the file the page names the typed values.
        await page.reload();
        await page.click("#add-constraint");
        await page.$eval(".constraint-values", (area) => {
            area.value = "-1 -1 -1\n1.5 -1 0.95\n";
        });
        await page.click("#fit");
        await page.waitForFunction(() => !document.querySelector("#options-error").hidden);
        dataFile("constraints for 3 classes", "-1 -1 -1\n1.5 -1 0.95\n");
        const expected = talvenFit(["example.dat", "-k", "3=constraints for 3 classes"]);
        assert.equal(expected.status, 1);
        assert.equal(await page.$eval("#options-error", (area) => area.textContent), expected.err.trim());
        assertNothingFetched(seen, "file://");
        await page.close();
    });

    test("reads each form as talven fit reads it, and proposes the form and id column", async () => {
        // Each: a file, the form and id column the page proposes, the
        // command line's arguments for them.
        const cases = [
            ["table.csv", "trials,positives,cases\n4,0,30\n4,1,20\n4,2,15\n3,3,20\n4,4,15\n", "table", "", ["-i", "table"]],
            ["scores.txt", "1;0;1\n0;0;NA\nTRUE;FALSE;1\n1;1;1\n0;;0\n", "ratings", "", ["-i", "ratings"]],
            ["unnamed.csv", "a,1,0,1\nb,0,1,0\nc,1,1,1\nd,0,0,\n", "ratings", "1", ["-i", "ratings", "--id", "1"]],
            ["twelve_items.dat", undefined, "counts", "", []],
        ];
        for (const [name, text, form, id, args] of cases) {
            const { page, seen } = await openPage();
            await fitFile(page, dataFile(name, text), { starts: "5", seed: "7" });
            assert.equal(await page.$eval("#input-form", (select) => select.value), form, name);
            assert.equal(await page.$eval("#id-column", (input) => input.value), id, name);
            const expected = talvenFit([name, ...args, "--starts", "5", "--seed", "7", "-f", "json"]);
            assert.equal(expected.status, 0, expected.err);
            sameFigures(JSON.parse(await downloaded(page, "#download-json")), JSON.parse(expected.out));
            assertNothingFetched(seen, "file://");
            await page.close();
        }
    });

    test("a bootstrap shows its progress and is cancelled, and the page fits again after", async () => {
        const { page, seen } = await openPage();
        const file = dataFile("twelve_items.dat");
        const input = await page.$("#data-file");
        await input.uploadFile(file);
        await page.waitForFunction(() => document.querySelector("#input-form-hint").textContent !== "");
        await setText(page, "#bootstrap", "1000");
        await page.click("#fit");
        await page.waitForFunction(() => document.querySelector("#status").textContent.startsWith("Bootstrap") && document.querySelector("#progress").value > 0, { timeout: 60000 });
        const progress = await page.$eval("#progress", (bar) => ({ value: bar.value, max: bar.max }));
        assert.ok(progress.value > 0 && progress.value < progress.max, JSON.stringify(progress));
        // The page answers while the worker computes.
        assert.equal(await page.evaluate(() => 6 * 7), 42);
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => document.querySelector("#status").textContent === "Cancelled.");
        assert.equal(await page.$eval("#fit", (button) => button.disabled), false);
        await setText(page, "#bootstrap", "0");
        await setText(page, "#classes", "3");
        await page.click("#fit");
        await page.waitForFunction(() => document.querySelector("#status").textContent.startsWith("Done"));
        const expected = JSON.parse(talvenFit(["twelve_items.dat", "-c", "3", "-f", "json"]).out);
        sameFigures(JSON.parse(await downloaded(page, "#download-json")), expected);
        assertNothingFetched(seen, "file://");
        await page.close();
    });

    test("works with the keyboard alone, from a web server, and fits in 320 pixels", async () => {
        const { page, seen } = await openPage(serverUrl);
        await page.setViewport({ width: 320, height: 640 });
        // Every control has a label.
        const unlabelled = await page.$$eval("input, select, textarea", (controls) =>
            controls.filter((c) => c.labels.length === 0 && !c.getAttribute("aria-label")).map((c) => c.id),
        );
        assert.deepEqual(unlabelled, []);
        // Tab to Fit and press Enter: the typed counts are fitted.
        for (let i = 0; i < 30; ++i) {
            await page.keyboard.press("Tab");
            if (await page.evaluate(() => document.activeElement.id === "fit")) {
                break;
            }
        }
        assert.equal(await page.evaluate(() => document.activeElement.id), "fit");
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => document.querySelector("#status").textContent.startsWith("Done"));
        assert.equal(await page.$$eval("#models tbody tr", (rows) => rows.length), 5);
        // Nothing but the tables' own scrolling regions is wider than the screen.
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320));
        assertNothingFetched(seen, serverUrl.replace(/index\.html$/, ""));
        await page.close();
    });
});
