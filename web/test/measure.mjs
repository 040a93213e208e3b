// The time of a fit in the page, as the page measures it (from the press of
// Fit to the answer shown), for the README's figures; not a test.
//
//   node measure.mjs PAGE_DIR DATA_FILE [BOOTSTRAP] [CLASSES]
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const [pageDir, data, bootstrap = "0", classes = "1-5"] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
const page = await browser.newPage();
await page.goto(pathToFileURL(path.resolve(pageDir, "index.html")).href);
await (await page.$("#data-file")).uploadFile(path.resolve(data));
await page.waitForFunction(() => document.querySelector("#input-form-hint").textContent !== "");
await page.$eval("#bootstrap", (input, value) => { input.value = value; }, bootstrap);
await page.$eval("#classes", (input, value) => { input.value = value; }, classes);
for (let run = 0; run < 2; ++run) {
    await page.click("#fit");
    await page.waitForFunction(() => !document.querySelector("#fit").disabled, { timeout: 600000 });
    console.log(path.basename(data), `-c ${classes} --bootstrap ${bootstrap}:`, await page.$eval("#status", (s) => s.textContent));
}
await browser.close();
