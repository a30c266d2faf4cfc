// Backups of what saves replaced, kept in this browser's IndexedDB: the
// newest backupsPerName for each file name. A backup's content is a Blob,
// which the browser copies into its storage without the page reading it.
(function (root) {
    'use strict';

    const databaseName = 'vantorra-editor';
    const storeName = 'backups';
    const backupsPerName = 20;
    // Beyond this size a backup is kept without comparing it with the
    // newest one: reading both back would take longer than keeping it.
    const comparedSize = 16 << 20;

    function request(r) {
        return new Promise((resolve, reject) => {
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
        });
    }

    function openDatabase() {
        if (!root.indexedDB)
            return Promise.reject(new Error('this browser keeps no storage for pages'));
        const opening = root.indexedDB.open(databaseName, 1);
        opening.onupgradeneeded = () => {
            const store = opening.result.createObjectStore(storeName, {keyPath: 'id', autoIncrement: true});
            store.createIndex('name', 'name');
        };
        return request(opening);
    }

    function finished(transaction) {
        return new Promise((resolve, reject) => {
            transaction.oncomplete = () => resolve();
            // A failed request's error reaches the transaction before the
            // transaction holds an error of its own.
            transaction.onerror = event => reject(event.target.error || transaction.error);
            transaction.onabort = () => reject(transaction.error || new Error('the browser stopped the storage'));
        });
    }

    // A backup's content as a Blob (backups kept by earlier versions of
    // this page hold a Uint8Array).
    const contentOf = backup => new Blob([backup.bytes]);

    const Backups = {
        // Keeps content (a Blob) as the newest backup of name, unless the
        // newest one already holds it (for contents up to comparedSize),
        // and drops the oldest beyond the limit.
        async keep(name, content) {
            const database = await openDatabase();
            try {
                const reading = database.transaction(storeName).objectStore(storeName).index('name').getAll(name);
                const kept = (await request(reading)).sort((a, b) => a.time - b.time || a.id - b.id);
                const newest = kept[kept.length - 1];
                const fresh = !newest || content.size > comparedSize ||
                    !(await Content.sameContent(contentOf(newest), content));
                const transaction = database.transaction(storeName, 'readwrite');
                const store = transaction.objectStore(storeName);
                if (fresh) {
                    store.add({name, time: Date.now(), size: content.size, bytes: content});
                    kept.push(null);
                }
                for (const old of kept.slice(0, Math.max(0, kept.length - backupsPerName)))
                    store.delete(old.id);
                await finished(transaction);
            } finally {
                database.close();
            }
        },

        // Every backup, newest first: {id, name, time, size, content}.
        async list() {
            const database = await openDatabase();
            try {
                const all = await request(database.transaction(storeName).objectStore(storeName).getAll());
                return all.map(backup => ({...backup, content: contentOf(backup)}))
                    .sort((a, b) => b.time - a.time || b.id - a.id);
            } finally {
                database.close();
            }
        },
    };

    root.Backups = Backups;
    root.backupsPerName = backupsPerName;
})(this);
