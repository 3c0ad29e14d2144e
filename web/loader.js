// Starts tolvar in its page: checks that the browser can run it, downloads the program with a
// progress bar, and starts it on the page's canvas, whose screen is the program's window.
// Where it cannot, a sentence says why in the window's place.
//
// Once it runs, the page's service worker (service-worker.js) keeps every file of this build for
// visits without the network. When a newer build is on the server, the worker of it makes ready
// beside this one; it takes over once every page of this build has been closed, or at once when
// the person takes it up from the line the page then shows.
"use strict";

(() => {
    const canvas = document.getElementById("screen");
    const status = document.getElementById("status");
    const message = document.getElementById("message");
    const progress = document.getElementById("progress");

    function say(sentence) {
        message.textContent = sentence;
        progress.hidden = true;
        status.hidden = false;
    }

    // Qt draws the program's window through WebGL; a canvas of its own tells whether the
    // browser has it.
    function hasWebGL() {
        return Boolean(document.createElement("canvas").getContext("webgl"));
    }

    // The program's module, compiled while it downloads; the bar shows how much has come.
    async function download(url) {
        const response = await fetch(url);
        if (!response.ok)
            throw new Error(`${url}: ${response.status} ${response.statusText}`);
        // A compressed download's length is not the length of what it unpacks to.
        const length = response.headers.get("Content-Encoding")
            ? 0 : Number(response.headers.get("Content-Length"));
        if (length > 0)
            progress.max = length;
        let received = 0;
        const counted = response.body.pipeThrough(new TransformStream({
            transform(chunk, next) {
                received += chunk.byteLength;
                if (length > 0)
                    progress.value = received;
                next.enqueue(chunk);
            },
        }));
        // Served with any type: the browser compiles it as WebAssembly all the same.
        return WebAssembly.compileStreaming(
            new Response(counted, { headers: { "Content-Type": "application/wasm" } }));
    }

    function loadScript(url) {
        return new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = url;
            script.onload = resolve;
            script.onerror = () => reject(new Error(`${url} could not be loaded`));
            document.body.append(script);
        });
    }

    // Where the browser has service workers for this page (not on a plain HTTP host other than
    // this machine, nor from file:): the page kept for visits without the network, and a newer
    // build offered when one is ready.
    async function keepForOffline() {
        if (!("serviceWorker" in navigator))
            return;
        let registration;
        try {
            // The worker's own file is always asked of the server, never of the browser's cache.
            registration = await navigator.serviceWorker.register("service-worker.js",
                { updateViaCache: "none" });
        } catch {
            return; // the page as without a worker
        }
        const offer = document.getElementById("update");
        const offerUpdate = (worker) => {
            if (!navigator.serviceWorker.controller)
                return; // this page came from the network: nothing older runs
            offer.hidden = false;
            document.getElementById("restart").onclick = () => {
                navigator.serviceWorker.addEventListener("controllerchange",
                    () => window.location.reload());
                worker.postMessage("take over");
            };
            document.getElementById("later").onclick = () => { offer.hidden = true; };
        };
        if (registration.waiting)
            offerUpdate(registration.waiting);
        registration.addEventListener("updatefound", () => {
            const worker = registration.installing;
            worker.addEventListener("statechange", () => {
                if (worker.state === "installed")
                    offerUpdate(worker);
            });
        });
    }

    async function start() {
        if (typeof WebAssembly !== "object" || !WebAssembly.compileStreaming) {
            say("tolvar cannot run in this browser: it does not run WebAssembly.");
            return;
        }
        if (!hasWebGL()) {
            say("tolvar cannot run in this browser: it draws through WebGL, which this browser "
                + "has switched off or does not have.");
            return;
        }
        message.textContent = "Loading tolvar\u2026";
        progress.hidden = false;
        try {
            const [module] = await Promise.all([download("tolvar.wasm"), loadScript("tolvar.js")]);
            await createQtAppInstance({
                qtContainerElements: [canvas],
                instantiateWasm(imports, instantiated) {
                    WebAssembly.instantiate(module, imports).then(
                        (instance) => instantiated(instance, module),
                        (error) => say(`tolvar could not be started: ${error.message}.`));
                    return {};
                },
                onAbort() {
                    say("tolvar stopped on an error. Reload the page to start it again.");
                },
            });
            status.hidden = true;
            keepForOffline();
        } catch (error) {
            say(`tolvar could not be loaded (${error.message}). Reload the page to try again.`);
        }
    }

    start();
})();
