// The page's own database in this browser's IndexedDB: the backups, the
// large files' rests they share (each a record and its pieces), and the
// files the page has saved into.
(function (root) {
    'use strict';

    const databaseName = 'vantorra-editor';

    function request(r) {
        return new Promise((resolve, reject) => {
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
        });
    }

    // Version 1 held the backups only; version 2 adds the rests, their pieces and the files.
    function open() {
        if (!root.indexedDB)
            return Promise.reject(new Error('this browser keeps no storage for pages'));
        const opening = root.indexedDB.open(databaseName, 2);
        opening.onupgradeneeded = event => {
            const database = opening.result;
            if (event.oldVersion < 1)
                database.createObjectStore('backups', {keyPath: 'id', autoIncrement: true}).createIndex('name', 'name');
            if (event.oldVersion < 2) {
                database.createObjectStore('rests', {keyPath: 'key'});
                database.createObjectStore('pieces', {keyPath: ['rest', 'index']});
                opening.transaction.objectStore('backups').createIndex('rest', 'rest');
                database.createObjectStore('files', {keyPath: 'id', autoIncrement: true}).createIndex('name', 'name');
            }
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

    // Runs work(database) on the opened database, closing it after.
    async function using(work) {
        const database = await open();
        try {
            return await work(database);
        } finally {
            database.close();
        }
    }

    root.PageDatabase = {request, finished, using};
})(this);
