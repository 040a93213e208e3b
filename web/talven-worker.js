// The page's worker: runs the module (createTalvenModule, the script before
// this one in the worker's source) away from the page, so that a long fit
// or bootstrap never blocks it. Messages from the page:
//   {id, kind: "sniff", files: [{name, bytes}], request: {delimiter}} -> {input, id}
//   {id, kind: "fit", files: [...], request: {...}}          -> the module's answer
// Every file is written into the module's file system in memory, in a
// folder of its own, under the name the page gives it; nothing is read or
// written anywhere else. The page learns of the progress by messages
// {kind: "progress", ...}, at most ten a second; it cancels by ending the
// worker.
"use strict";

/// The least time between two progress messages, in milliseconds.
const PROGRESS_INTERVAL = 100;

let modulePromise = null;
let lastProgress = 0;
let errorLines = [];

function talvenModule() {
    if (modulePromise === null) {
        modulePromise = createTalvenModule({
            print: () => {},
            printErr: (line) => errorLines.push(line),
            onProgress: (bootstrap, done, total, classes, modelDone, modelTotal) => {
                const now = Date.now();
                if (done !== total && done !== 0 && now - lastProgress < PROGRESS_INTERVAL) {
                    return;
                }
                lastProgress = now;
                self.postMessage({ kind: "progress", bootstrap, done, total, classes, modelDone, modelTotal });
            },
        });
    }
    return modulePromise;
}

/// The page's files, alone in the folder of the analysis.
function writeFiles(module, files) {
    const folder = "/page";
    const fs = module.FS;
    if (!fs.analyzePath(folder).exists) {
        fs.mkdir(folder);
    }
    fs.chdir(folder);
    for (const name of fs.readdir(folder)) {
        if (name !== "." && name !== "..") {
            fs.unlink(folder + "/" + name);
        }
    }
    for (const file of files) {
        fs.writeFile(file.name, file.bytes);
    }
}

/// A text the module returns, which it gave to the caller to free.
function moduleText(module, pointer) {
    const text = module.UTF8ToString(pointer);
    module._free(pointer);
    return text;
}

self.onmessage = async (event) => {
    const { id, kind, files, request } = event.data;
    errorLines = [];
    try {
        const module = await talvenModule();
        writeFiles(module, files);
        let answer;
        if (kind === "sniff") {
            answer = JSON.parse(moduleText(module, module.ccall("talven_sniff", "number", ["string", "string"], [files[0].name, request.delimiter])));
        } else {
            answer = JSON.parse(moduleText(module, module.ccall("talven_fit", "number", ["string"], [JSON.stringify(request)])));
        }
        self.postMessage({ id, kind: "done", answer });
    } catch (error) {
        // The module stopped (an error stop, memory run out): its message is
        // what it wrote; the page starts a new worker for the next request.
        const message = errorLines.length > 0 ? errorLines.join("\n") : String(error);
        self.postMessage({ id, kind: "failed", message });
    }
};
