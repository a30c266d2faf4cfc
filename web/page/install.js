// The published page only (it links a manifest), never from the disk: the
// service worker that keeps the page working offline, the notice of a new
// version, and the savestates the system hands to the installed page.
(function (root) {
    'use strict';

    const document = root.document;
    const served = root.location.protocol === 'https:' || root.location.protocol === 'http:';
    if (!served || !document.querySelector('link[rel=manifest]'))
        return;
    const status = document.getElementById('status');

    const workers = root.navigator.serviceWorker;
    if (workers) {
        // A page that a worker already kept gets a new one only when a new version was published.
        const kept = Boolean(workers.controller);
        workers.addEventListener('controllerchange', () => {
            if (kept)
                status.textContent = 'A new version of the editor is ready: reload the page to use it.';
        });
        workers.register('sw.js').catch(error => {
            status.textContent = `This page cannot be kept for offline use (${error.message}); it works while online.`;
        });
    }

    // "Open with" Vantorra Editor in the file manager, once installed.
    if (root.launchQueue) {
        // The manifest asks for a window for each file; a browser that
        // hands several to one window gets the first opened and is told.
        root.launchQueue.setConsumer(launch => {
            const [handle, ...others] = launch.files || [];
            if (!handle)
                return;
            root.Editor.openHandle(handle).then(() => {
                if (others.length)
                    status.textContent += ` The editor opens one savestate at a time: ${others.length} more were not opened.`;
            });
        });
    }
})(this);
