// The published page's service worker: it keeps the page's files, so that
// the page works offline after the first visit. make-page.js fills in the
// files (named by their content's hash) and the version they make up.
'use strict';
const version = 'vantorra-unbuilt';
const files = [];

self.addEventListener('install', event => {
    event.waitUntil(caches.open(version).then(cache => cache.addAll(files)).then(() => self.skipWaiting()));
});

// The new version takes over at once; the page says that a reload shows it.
self.addEventListener('activate', event => {
    event.waitUntil(caches.keys()
        .then(names => Promise.all(names.filter(name => name.startsWith('vantorra-') && name !== version)
            .map(name => caches.delete(name))))
        .then(() => self.clients.claim()));
});

// The kept files first; the network for anything else. A page opened
// offline at any address of this folder gets the kept page.
self.addEventListener('fetch', event => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
        return;
    event.respondWith(caches.open(version).then(async cache => {
        const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
        if (kept)
            return kept;
        try {
            return await fetch(request);
        } catch (error) {
            const page = request.mode === 'navigate' && await cache.match('./');
            if (page)
                return page;
            throw error;
        }
    }));
});
