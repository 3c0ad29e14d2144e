// The page's service worker: keeps every file one build of the page loads, so that it runs
// without the network after its first visit. The build fills this file in (precache.cmake): the
// names of those files with the SHA-256 of each, and the build's name, a hash of them all, which
// names the cache the worker keeps them in. A new build is a new worker: it fills a cache of
// its own beside the old while the old one serves, takes over when no page of the old build is
// open any more (or when the page asks it to), and then deletes the old build's cache. A worker
// serves only from its own build's cache, so a page never gets files of two builds.
"use strict";

const build = "@BUILD@";
const files = new Map(Object.entries(@FILES@));

// The folder the page is served from, wherever that is on the server.
const scope = self.registration.scope;
const cacheOf = (name) => `tolvar ${scope} ${name}`;
const ownCache = cacheOf(build);

async function sha256(response) {
    const digest = await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer());
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

// A file as this build has it. The browser's HTTP cache holds most of them from the visit that
// installs the worker; one that holds a file of another build, or none, is passed by. A file
// the server gives from another build (one halfway put up) fails the install, which the browser
// tries again on a later visit.
async function fetchOwn(name) {
    for (const cache of ["force-cache", "reload"]) {
        let response;
        try {
            response = await fetch(new URL(name, scope), { cache });
        } catch (error) {
            if (cache === "reload")
                throw error;
            continue;
        }
        if (response.ok && await sha256(response) === files.get(name))
            return response;
    }
    throw new Error(`${name}: the server has no copy of it as build ${build} has it`);
}

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        try {
            const names = [...files.keys()];
            const responses = await Promise.all(names.map(fetchOwn));
            const cache = await caches.open(ownCache);
            await Promise.all(
                names.map((name, i) => cache.put(new URL(name, scope), responses[i])));
        } catch (error) {
            await caches.delete(ownCache); // a build whole, or not at all
            throw error;
        }
    })());
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) {
            if (name.startsWith(cacheOf("")) && name !== ownCache)
                await caches.delete(name);
        }
    })());
});

self.addEventListener("message", (event) => {
    if (event.data === "take over")
        self.skipWaiting();
});

// The name of the build's file that `request` asks for, or null: the folder itself is its page.
function fileOf(request) {
    if (request.method !== "GET" || !request.url.startsWith(scope))
        return null;
    const path = new URL(request.url).pathname;
    const name = decodeURIComponent(path.slice(new URL(scope).pathname.length));
    const file = name === "" ? "index.html" : name;
    return files.has(file) ? file : null;
}

self.addEventListener("fetch", (event) => {
    const file = fileOf(event.request);
    if (file === null)
        return; // not the build's: the network's, as without a worker
    event.respondWith((async () => {
        const cache = await caches.open(ownCache);
        return await cache.match(new URL(file, scope)) || fetch(event.request);
    })());
});
