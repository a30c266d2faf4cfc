// Backups of what saves replaced, kept in this browser's IndexedDB: the
// newest backupsPerName for each file name.
(function (root) {
    'use strict';

    const databaseName = 'vantorra-editor';
    const storeName = 'backups';
    const backupsPerName = 20;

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
            transaction.onerror = () => reject(transaction.error);
            transaction.onabort = () => reject(transaction.error || new Error('the browser stopped the storage'));
        });
    }

    const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

    const Backups = {
        // Keeps bytes as the newest backup of name, unless the newest one
        // already holds them, and drops the oldest beyond the limit.
        async keep(name, bytes) {
            const database = await openDatabase();
            try {
                const transaction = database.transaction(storeName, 'readwrite');
                const store = transaction.objectStore(storeName);
                const kept = (await request(store.index('name').getAll(name))).sort((a, b) => a.time - b.time || a.id - b.id);
                const newest = kept[kept.length - 1];
                if (!newest || !sameBytes(newest.bytes, bytes)) {
                    store.add({name, time: Date.now(), size: bytes.length, bytes: new Uint8Array(bytes)});
                    kept.push(null);
                }
                for (const old of kept.slice(0, Math.max(0, kept.length - backupsPerName)))
                    store.delete(old.id);
                await finished(transaction);
            } finally {
                database.close();
            }
        },

        // Every backup, newest first: {id, name, time, size, bytes}.
        async list() {
            const database = await openDatabase();
            try {
                const all = await request(database.transaction(storeName).objectStore(storeName).getAll());
                return all.sort((a, b) => b.time - a.time || b.id - a.id);
            } finally {
                database.close();
            }
        },
    };

    root.Backups = Backups;
    root.backupsPerName = backupsPerName;
})(this);
