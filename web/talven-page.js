// The page: gathers the data and the options, has the worker fit them
// (talven-worker.js, in talven-module.js as TALVEN_WORKER_SOURCE), and shows
// the answer: the JSON of `talven fit -f json` is what every table and
// figure here is read from. Nothing is sent anywhere: the worker is started
// from a script the page holds, and every download is made in the page.
"use strict";

(function () {
    const $ = (id) => document.getElementById(id);

    /// The name the typed counts are read under, in messages and the JSON.
    const TYPED_COUNTS_NAME = "counts typed in";
    /// The normal quantile of a two-sided 95 % interval.
    const Z95 = 1.959963984540054;

    let worker = null;
    let nextRequest = 1;
    const waiting = new Map();
    let chosenFile = null; // {name, bytes} of the file picked or dropped
    let lastAnswer = null; // the worker's answer to the last fit, with its JSON parsed
    let lastRequest = null; // that fit's request and files, for the classic report
    const downloads = []; // blob URLs of the downloads shown, revoked when replaced

    // --- The worker.

    function startWorker() {
        const url = URL.createObjectURL(new Blob([TALVEN_WORKER_SOURCE], { type: "text/javascript" }));
        worker = new Worker(url);
        URL.revokeObjectURL(url);
        worker.onmessage = (event) => {
            const message = event.data;
            if (message.kind === "progress") {
                showProgress(message);
                return;
            }
            const request = waiting.get(message.id);
            if (request === undefined) {
                return;
            }
            waiting.delete(message.id);
            if (message.kind === "done") {
                request.resolve(message.answer);
            } else {
                // The module stopped: a new worker takes the next request.
                endWorker();
                request.reject(new Error(message.message));
            }
        };
        worker.onerror = (event) => {
            event.preventDefault();
            const pending = [...waiting.values()];
            waiting.clear();
            endWorker();
            for (const request of pending) {
                request.reject(new Error(event.message || "the analysis stopped"));
            }
        };
    }

    function endWorker() {
        if (worker !== null) {
            worker.terminate();
            worker = null;
        }
    }

    function ask(kind, files, request) {
        if (worker === null) {
            startWorker();
        }
        const id = nextRequest++;
        return new Promise((resolve, reject) => {
            waiting.set(id, { resolve, reject });
            worker.postMessage({ id, kind, files, request });
        });
    }

    /// Ends the analysis under way: its worker is ended, the next request
    /// starts a new one.
    function cancel() {
        const pending = [...waiting.values()];
        waiting.clear();
        endWorker();
        for (const request of pending) {
            request.reject(Object.assign(new Error("Cancelled."), { cancelled: true }));
        }
    }

    // --- Progress and state.

    function setRunning(running, text) {
        $("fit").disabled = running;
        $("make-report").disabled = running;
        $("cancel").disabled = !running;
        $("status").textContent = text;
        if (running) {
            $("progress").removeAttribute("value");
        } else {
            $("progress").value = text === "Done." ? 1 : 0;
        }
    }

    function showProgress(p) {
        const bar = $("progress");
        bar.max = Math.max(1, p.total);
        bar.value = p.done;
        $("status").textContent = p.bootstrap
            ? `Bootstrap: ${p.done} of ${p.total} refits (C = ${p.classes}: ${p.modelDone} of ${p.modelTotal})`
            : `Fits from many starts: ${p.done} of ${p.total}`;
    }

    function showError(where, text) {
        for (const id of ["data-error", "options-error"]) {
            $(id).hidden = id !== where || !text;
            $(id).textContent = id === where ? text : "";
        }
    }

    // --- The data and the request.

    /// A name the module's file system can hold: no folder, never empty.
    function fileNameFor(name) {
        const base = String(name).replace(/[/\\]/g, "_").replace(/^\.+$/, "");
        return base === "" ? "data" : base;
    }

    function dataFile() {
        if (document.querySelector('input[name="source"]:checked').value === "file") {
            if (chosenFile === null) {
                return null;
            }
            return chosenFile;
        }
        return { name: TYPED_COUNTS_NAME, bytes: new TextEncoder().encode($("counts").value) };
    }

    async function takeFile(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        chosenFile = { name: fileNameFor(file.name), bytes };
        $("source-file").checked = true;
        $("file-name").textContent = `Chosen: ${chosenFile.name} (${bytes.length} bytes).`;
        await proposeForm();
    }

    /// The form the program reads the chosen file in, proposed in the
    /// selector (and the id column of ratings).
    async function proposeForm() {
        if (chosenFile === null) {
            return;
        }
        try {
            const form = await ask("sniff", [chosenFile], { delimiter: $("delimiter").value });
            $("input-form").value = form.input;
            $("id-column").value = form.id;
            $("input-form-hint").textContent =
                `Read as ${form.input}` + (form.id ? `, identifiers in column ${form.id}` : "") + "; change it here if that is wrong.";
        } catch (error) {
            $("input-form-hint").textContent = "";
        }
    }

    function constraintRows() {
        return [...document.querySelectorAll("#constraint-list .constraint")];
    }

    function addConstraint() {
        const index = constraintRows().length + 1;
        const row = document.createElement("div");
        row.className = "constraint";
        row.innerHTML = `
            <label for="constraint-classes-${index}">For C classes</label>
            <select id="constraint-classes-${index}" class="constraint-classes">
              ${Array.from({ length: 10 }, (_, i) => `<option value="${i + 1}"${i + 1 === 3 ? " selected" : ""}>${i + 1}</option>`).join("")}
            </select>
            <label for="constraint-values-${index}">Values</label>
            <textarea id="constraint-values-${index}" class="constraint-values" rows="2" spellcheck="false">-1 -1 -1
0.05 -1 0.95</textarea>
            <label for="constraint-file-${index}">or read them from a file</label>
            <input type="file" id="constraint-file-${index}" class="constraint-file" accept=".con,.txt,text/plain">
            <button type="button" class="remove-constraint">Remove these constraints</button>`;
        row.querySelector(".constraint-file").addEventListener("change", async (event) => {
            const file = event.target.files[0];
            if (file) {
                row.querySelector(".constraint-values").value = await file.text();
                row.dataset.fileName = fileNameFor(file.name);
            }
        });
        row.querySelector(".constraint-values").addEventListener("input", () => delete row.dataset.fileName);
        row.querySelector(".remove-constraint").addEventListener("click", () => {
            row.remove();
            $("add-constraint").focus();
        });
        $("constraint-list").append(row);
        row.querySelector("select").focus();
    }

    /// The request for the worker and the files it reads.
    function requestOf(data) {
        const files = [{ name: data.name, bytes: data.bytes }];
        const taken = new Set([data.name]);
        const constraints = [];
        for (const row of constraintRows()) {
            const classes = Number(row.querySelector(".constraint-classes").value);
            let name = row.dataset.fileName || `constraints for ${classes} classes`;
            while (taken.has(name)) {
                name = "_" + name;
            }
            taken.add(name);
            files.push({ name, bytes: new TextEncoder().encode(row.querySelector(".constraint-values").value) });
            constraints.push({ classes, file: name });
        }
        const request = {
            file: data.name,
            input: $("input-form").value,
            id: $("id-column").value.trim(),
            classes: $("classes").value.trim(),
            starts: $("starts").value.trim(),
            seed: $("seed").value.trim(),
            bootstrap: $("bootstrap").value.trim(),
            delimiter: $("delimiter").value,
            constraints,
        };
        return { request, files };
    }

    async function fit(event) {
        event.preventDefault();
        const data = dataFile();
        if (data === null) {
            showError("data-error", "Choose a data file, or type the counts.");
            return;
        }
        showError(null, "");
        const { request, files } = requestOf(data);
        setRunning(true, "Fitting…");
        const started = performance.now();
        try {
            const answer = await ask("fit", files, request);
            if (answer.error && !answer.json) {
                showError(answer.errorOf === "data" ? "data-error" : "options-error", "talven: " + answer.error);
                setRunning(false, "Not fitted: see the message.");
                return;
            }
            answer.parsed = JSON.parse(answer.json)[0];
            answer.seconds = (performance.now() - started) / 1000;
            if (answer.parsed.error) {
                // The analysis failed as a whole (memory): no models to show.
                showError("data-error", "talven: " + answer.parsed.error);
                setRunning(false, "Not fitted: see the message.");
                return;
            }
            lastAnswer = answer;
            lastRequest = { request, files };
            showResults(answer);
            setRunning(false, "Done.");
            $("status").textContent = `Done in ${answer.seconds.toFixed(2)} s.`;
            $("results-heading").focus();
        } catch (error) {
            if (error.cancelled) {
                setRunning(false, "Cancelled.");
                $("fit").focus();
            } else {
                showError("data-error", error.message);
                setRunning(false, "Stopped: see the message.");
            }
        }
    }

    async function makeReport() {
        if (lastRequest === null) {
            return;
        }
        const request = Object.assign({}, lastRequest.request, { report: true });
        $("report-status").textContent = "Making the report…";
        setRunning(true, "Fitting as the interactive program does…");
        try {
            const answer = await ask("fit", lastRequest.files, request);
            setRunning(false, "Done.");
            if (answer.error) {
                $("report-status").textContent = "talven: " + answer.error;
            } else if (answer.report.text === null) {
                $("report-status").textContent = "talven: " + answer.report.refusal;
            } else {
                offerDownload("download-report", answer.report.text, "text/plain", baseName() + "-report.txt");
                $("download-report").hidden = false;
                $("report-status").textContent = "Ready.";
                $("download-report").focus();
            }
        } catch (error) {
            setRunning(false, error.cancelled ? "Cancelled." : "Stopped: see the message.");
            $("report-status").textContent = error.cancelled ? "" : error.message;
        }
    }

    // --- The results.

    const fixed = (d) => (v) => (v === null || v === undefined ? "" : v.toFixed(d));
    const whole = (v) => (v === null || v === undefined ? "" : String(v));
    const pValue = (v) => (v === null || v === undefined ? "" : v < 0.001 ? "<0.001" : v.toFixed(3));

    /// The columns of the table of models: those of the text output.
    const COLUMNS = [
        { field: "classes", head: "C", show: whole },
        { field: "status", head: "status", show: whole, text: true },
        { field: "log_likelihood", head: "log L", show: fixed(3) },
        { field: "free_parameters", head: "free", show: whole },
        { field: "df", head: "df", show: whole },
        { field: "lr_chi_square", head: "LR chi2", show: fixed(3) },
        { field: "lr_p", head: "p", show: pValue },
        { field: "pearson_chi_square", head: "Pearson", show: fixed(3) },
        { field: "pearson_p", head: "p", show: pValue },
        { field: "aic", head: "AIC", show: fixed(1) },
        { field: "sbc", head: "SBC", show: fixed(1) },
        { field: "abic", head: "aBIC", show: fixed(1) },
        { field: "caic", head: "CAIC", show: fixed(1) },
        { field: "entropy_r2", head: "entropy", show: fixed(4) },
        { field: "em_passes", head: "EM", show: whole },
        { field: "evaluations", head: "evals", show: whole },
    ];
    const STARTS_COLUMNS = [
        { field: "starts.reached_best", head: "at best", show: whole },
        { field: "starts.best_log_likelihood", head: "best log L", show: fixed(6) },
        { field: "starts.standard_start_log_likelihood", head: "usual start", show: fixed(6) },
        { field: "starts.standard_start_distance", head: "below best", show: (v) => (v === null || v === undefined ? "" : v === 0 ? "0" : v.toPrecision(3)) },
    ];
    const BOOTSTRAP_COLUMNS = [
        { field: "bootstrap.lr_p", head: "boot LR p", show: fixed(4) },
        { field: "bootstrap.blrt_p", head: "BLRT p", show: fixed(4) },
    ];

    function valueOf(model, field) {
        return field.split(".").reduce((object, key) => (object === null || object === undefined ? undefined : object[key]), model);
    }

    function element(tag, text, attributes) {
        const node = document.createElement(tag);
        if (text !== undefined && text !== null) {
            node.textContent = text;
        }
        for (const [key, value] of Object.entries(attributes || {})) {
            node.setAttribute(key, value);
        }
        return node;
    }

    function lowestSbc(models) {
        let best = -1;
        models.forEach((model, i) => {
            if (model.sbc !== null && (best < 0 || model.sbc < models[best].sbc)) {
                best = i;
            }
        });
        return best;
    }

    function showModels(data, models) {
        const columns = [...COLUMNS];
        if (models.some((m) => m.starts)) {
            columns.push(...STARTS_COLUMNS);
        }
        if (models.some((m) => m.bootstrap)) {
            columns.push(...BOOTSTRAP_COLUMNS);
        }
        const head = $("models").tHead;
        const body = $("models").tBodies[0];
        head.replaceChildren();
        body.replaceChildren();
        const headRow = element("tr");
        for (const column of columns) {
            headRow.append(element("th", column.head, { scope: "col", "data-field": column.field }));
        }
        head.append(headRow);
        const best = lowestSbc(models);
        models.forEach((model, i) => {
            const row = element("tr", null, { "data-classes": String(model.classes) });
            if (i === best) {
                row.className = "best";
                row.setAttribute("aria-label", `${model.classes} classes, lowest SBC`);
            }
            for (const column of columns) {
                const value = valueOf(model, column.field);
                let shown = column.show(value);
                if (column.field === "classes" && i === best) {
                    shown = "*" + shown;
                }
                const cell = element(column.field === "classes" ? "th" : "td", shown, { "data-field": column.field });
                if (column.field === "classes") {
                    cell.setAttribute("scope", "row");
                }
                if (value !== undefined) {
                    cell.setAttribute("data-value", value === null ? "" : String(value));
                }
                if (!column.text) {
                    cell.className = "number";
                }
                row.append(cell);
            }
            body.append(row);
        });
        $("models-legend").textContent =
            "* lowest SBC; p: the p value of the chi-square with df; entropy: entropy R2 of the classification; " +
            "EM: EM passes of the usual start; evals: evaluations of the accelerated fit shown" +
            (models.some((m) => m.starts) ? "; at best: starts reaching the best log L; usual start: its log L" : "") +
            (models.some((m) => m.bootstrap) ? "; boot LR p: the bootstrap's p of the LR chi-square; BLRT p: of C - 1 against C classes" : "") +
            ".";
    }

    function interval(estimate, error) {
        if (error === null || error === undefined) {
            return "";
        }
        const low = Math.max(0, estimate - Z95 * error);
        const high = Math.min(1, estimate + Z95 * error);
        return `${low.toFixed(4)} to ${high.toFixed(4)}`;
    }

    function estimateCells(row, estimate, error, isFixed, atBound, name) {
        const mark = isFixed ? " fixed" : atBound ? " bound" : "";
        row.append(element("td", estimate.toFixed(4) + mark, { class: "number", "data-field": name, "data-value": String(estimate) }));
        row.append(element("td", error === null ? "" : error.toFixed(4), { class: "number", "data-field": name + "_se", "data-value": error === null ? "" : String(error) }));
        row.append(element("td", interval(estimate, error), { class: "number" }));
    }

    function estimatesTable(model) {
        const table = element("table", null, { class: "estimates" });
        table.append(element("caption", `Estimates of ${model.classes} classes (95 % interval: estimate ± 1.96 SE, within 0 to 1)`));
        const head = element("tr");
        for (const text of ["class", "prevalence", "SE", "95 % interval", "P(positive)", "SE", "95 % interval"]) {
            head.append(element("th", text, { scope: "col" }));
        }
        table.append(element("thead"));
        table.tHead.append(head);
        const body = element("tbody");
        for (const e of model.estimates) {
            const row = element("tr");
            row.append(element("th", String(e.class), { scope: "row" }));
            estimateCells(row, e.prevalence, e.prevalence_se, e.prevalence_fixed, e.prevalence_at_boundary, "prevalence");
            estimateCells(row, e.probability, e.probability_se, e.probability_fixed, e.probability_at_boundary, "probability");
            body.append(row);
        }
        table.append(body);
        return table;
    }

    /// The classification by score (of each number of trials n, for cells
    /// of several), with the observed and expected cases.
    function classificationTables(data, model) {
        const groups = data.groups
            ? data.groups.map((g, i) => ({ label: `n = ${g.trials}`, counts: g.counts, expected: model.expected[i], classes: model.classification[i] }))
            : [{ label: "", counts: data.counts, expected: model.expected, classes: model.classification }];
        const wrap = element("div", null, { class: "classification" });
        for (const group of groups) {
            const table = element("table");
            table.append(element("caption", `Classification of ${model.classes} classes${group.label ? ", " + group.label : ""}: P(class | score)`));
            const head = element("tr");
            for (const text of ["score", "observed", "expected", ...model.estimates.map((e) => `class ${e.class}`)]) {
                head.append(element("th", text, { scope: "col" }));
            }
            table.append(element("thead"));
        table.tHead.append(head);
            const body = element("tbody");
            group.counts.forEach((count, k) => {
                const row = element("tr");
                row.append(element("th", String(k), { scope: "row" }));
                row.append(element("td", String(count), { class: "number" }));
                row.append(element("td", group.expected[k].toFixed(3), { class: "number" }));
                for (const p of group.classes[k]) {
                    row.append(element("td", p === null ? "" : p.toFixed(4), { class: "number" }));
                }
                body.append(row);
            });
            table.append(body);
            const scroll = element("div", null, { class: "table-wrap", tabindex: "0", role: "region", "aria-label": table.caption.textContent });
            scroll.append(table);
            wrap.append(scroll);
        }
        return wrap;
    }

    function showDetails(data, models) {
        const place = $("model-details");
        place.replaceChildren();
        const best = lowestSbc(models);
        models.forEach((model, i) => {
            const details = element("details", null, { "data-classes": String(model.classes) });
            details.open = i === best;
            details.append(element("summary", `${model.classes} ${model.classes === 1 ? "class" : "classes"}: ${model.status}${i === best ? " (lowest SBC)" : ""}`));
            if (model.log_likelihood !== null) {
                const table = estimatesTable(model);
                const scroll = element("div", null, { class: "table-wrap", tabindex: "0", role: "region", "aria-label": table.caption.textContent });
                scroll.append(table);
                details.append(scroll);
                if (model.standard_errors_note) {
                    details.append(element("p", "Standard errors: " + model.standard_errors_note));
                }
                if (model.warnings.length > 0) {
                    const list = element("ul", null, { class: "warnings" });
                    for (const warning of model.warnings) {
                        list.append(element("li", "! warning: " + warning));
                    }
                    details.append(list);
                }
                details.append(classificationTables(data, model));
            }
            place.append(details);
        });
    }

    /// The places kept for the decision rules and the test of equal
    /// accuracy, shown when the JSON has them (of the data or of a model).
    function showExtra(result, field, section, body) {
        const found = [];
        if (result[field] !== undefined) {
            found.push(["", result[field]]);
        }
        for (const model of result.models) {
            if (model[field] !== undefined && model[field] !== null) {
                found.push([`${model.classes} classes`, model[field]]);
            }
        }
        $(section).hidden = found.length === 0;
        $(body).replaceChildren();
        for (const [label, value] of found) {
            if (label) {
                $(body).append(element("h4", label));
            }
            $(body).append(element("pre", JSON.stringify(value, null, 2), { "data-field": field }));
        }
    }

    function baseName() {
        const name = lastAnswer.parsed.data.file;
        return name.replace(/\.[^.]*$/, "").replace(/\s+/g, "-") || "talven";
    }

    function offerDownload(id, text, type, name) {
        const url = URL.createObjectURL(new Blob([text], { type }));
        downloads.push(url);
        $(id).href = url;
        $(id).download = name;
        $(id).hidden = false;
        return url;
    }

    function showResults(answer) {
        for (const url of downloads.splice(0)) {
            URL.revokeObjectURL(url);
        }
        const result = answer.parsed;
        const data = result.data;
        $("results").hidden = false;
        $("data-line").textContent = `${data.file}  "${data.title}"  N = ${data.trials}` +
            (data.groups ? ` (${data.groups[0].trials} to ${data.groups[data.groups.length - 1].trials} trials)` : "") +
            `  cases = ${data.cases}`;
        $("notes").replaceChildren(...answer.notes.map((note) => element("li", "talven: " + note)));
        showModels(data, result.models);
        showDetails(data, result.models);
        showExtra(result, "decision_rules", "decision-rules", "decision-rules-body");
        showExtra(result, "equal_accuracy_test", "equal-accuracy", "equal-accuracy-body");
        const base = baseName();
        offerDownload("download-json", answer.json, "application/json", base + ".json");
        offerDownload("download-csv", answer.estimatesCsv, "text/csv", base + "-estimates.csv");
        offerDownload("download-text", answer.text, "text/plain", base + ".txt");
        $("download-report").hidden = true;
        $("report-status").textContent = "";
        $("make-report").hidden = !answer.reportLayout;
        const picture = $("picture");
        picture.replaceChildren();
        if (answer.svg) {
            const url = offerDownload("download-svg", answer.svg, "image/svg+xml", base + ".svg");
            picture.append(element("img", null, { src: url, alt: `The fitted models of ${data.file}: observed and expected frequencies by score, and each class's share.` }));
        } else {
            $("download-svg").hidden = true;
            picture.append(element("p", "Nothing to draw: no model was fitted."));
        }
    }

    // --- Wiring.

    $("fit-form").addEventListener("submit", fit);
    $("cancel").addEventListener("click", cancel);
    $("add-constraint").addEventListener("click", addConstraint);
    $("make-report").addEventListener("click", makeReport);
    $("data-file").addEventListener("change", (event) => {
        if (event.target.files[0]) {
            takeFile(event.target.files[0]);
        }
    });
    $("delimiter").addEventListener("change", () => {
        if ($("source-file").checked) {
            proposeForm();
        }
    });
    $("counts").addEventListener("input", () => {
        $("source-counts").checked = true;
    });
    $("source-counts").addEventListener("change", () => {
        $("input-form").value = "counts";
        $("input-form-hint").textContent = "";
    });
    // A file dropped anywhere on the page is taken, never opened in its place.
    for (const name of ["dragover", "drop"]) {
        document.addEventListener(name, (event) => event.preventDefault());
    }
    const zone = $("drop-zone");
    zone.addEventListener("dragover", () => zone.classList.add("over"));
    zone.addEventListener("dragleave", () => zone.classList.remove("over"));
    document.addEventListener("drop", (event) => {
        zone.classList.remove("over");
        const file = event.dataTransfer && event.dataTransfer.files[0];
        if (file) {
            takeFile(file);
        }
    });
    document.addEventListener("keydown", (event) => {
        if (event.key === "Escape" && !$("cancel").disabled) {
            cancel();
        }
    });
})();
