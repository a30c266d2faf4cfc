// Backups of what saves replaced, kept in this browser's IndexedDB: the
// newest backupsPerFile for each file. A backup holds bytes copied out of
// the file, never a reference to it, so it outlives the file's content. A
// file up to Content.heldSize is kept whole in its backup; a larger one
// keeps its head, and its rest once for every backup that shares it (one
// save changes the head only): a rest is known by its size and a hash of
// its first and last bytes.
(function (root) {
    'use strict';

    const {request, finished, using} = root.PageDatabase;
    const backupsPerFile = 20;
    const pieceSize = 4 << 20;
    const edgeSize = 1 << 16;

    const hex = buffer => Array.from(new Uint8Array(buffer), byte => byte.toString(16).padStart(2, '0')).join('');

    async function restKey(rest) {
        const edges = new Blob([rest.slice(0, edgeSize), rest.slice(Math.max(0, rest.size - edgeSize))]);
        return `${rest.size}:${hex(await root.crypto.subtle.digest('SHA-256', await edges.arrayBuffer()))}`;
    }

    const piecesOf = key => IDBKeyRange.bound([key, 0], [key, Infinity]);

    // Hands blob's bytes to use a piece at a time, read into one buffer
    // that serves every piece (where the browser reads a blob into a
    // buffer of the page's), so that the page's memory does not grow with
    // the blob's size while its collector catches up.
    async function readInPieces(blob, use) {
        let reader = null;
        try {
            reader = blob.stream().getReader({mode: 'byob'});
        } catch {
            for (let at = 0; at < blob.size; at += pieceSize)
                await use(new Uint8Array(await blob.slice(at, at + pieceSize).arrayBuffer()));
            return;
        }
        let buffer = new ArrayBuffer(pieceSize);
        let filled = 0;
        for (;;) {
            const {value, done} = await reader.read(new Uint8Array(buffer, filled, pieceSize - filled));
            if (value) {
                buffer = value.buffer;
                filled += value.byteLength;
            }
            if (filled && (done || filled === pieceSize)) {
                await use(new Uint8Array(buffer, 0, filled));
                filled = 0;
            }
            if (done)
                return;
        }
    }

    // Copies a large file's rest into the storage a piece at a time, each
    // piece a Blob made from bytes in memory (which holds those bytes
    // whatever becomes of the file) and stored at once, so that neither
    // the page nor the browser holds more than one piece; the rest's
    // record comes last, so that a copy cut short is never used.
    async function copyRest(database, key, rest) {
        let index = 0;
        const store = async bytes => {
            const transaction = database.transaction('pieces', 'readwrite');
            transaction.objectStore('pieces').put({rest: key, index: index++, bytes: new Blob([bytes])});
            await finished(transaction);
        };
        try {
            await readInPieces(rest, store);
        } catch (error) {
            const transaction = database.transaction('pieces', 'readwrite');
            transaction.objectStore('pieces').delete(piecesOf(key));
            await finished(transaction).catch(() => {});
            throw error;
        }
    }

    const bytesCopy = bytes => bytes.slice().buffer;
    const sameFile = fileId => backup => (backup.fileId ?? null) === fileId;

    // What a record keeps, as a Blob; pieces: each stored rest's pieces
    // by its key. Backups kept by earlier versions of this page hold a
    // Blob or a Uint8Array.
    function contentOf(backup, pieces) {
        if (backup.rest)
            return new Blob([backup.head, ...(pieces.get(backup.rest) || [])]);
        return new Blob([backup.bytes]);
    }

    // Deletes a backup (a record as list gives it) and its rest where no
    // other backup shares it.
    function removeIn(transaction, backup) {
        const backups = transaction.objectStore('backups');
        backups.delete(backup.id);
        if (!backup.rest)
            return;
        const sharing = backups.index('rest').count(backup.rest);
        sharing.onsuccess = () => {
            if (!sharing.result) {
                transaction.objectStore('rests').delete(backup.rest);
                transaction.objectStore('pieces').delete(piecesOf(backup.rest));
            }
        };
    }

    const Backups = {
        // Keeps a version of the file name (fileId: the file's number in
        // Files, or null where the page knows it by its name only) as its
        // newest backup, unless the newest one already holds it, and drops
        // the oldest beyond the limit. version: {bytes} for the whole
        // content, or {file, head} for a file larger than Content.heldSize.
        keep(name, fileId, version) {
            return using(async database => {
                const named = database.transaction('backups').objectStore('backups').index('name');
                const all = await request(named.getAll(name));
                const kept = all.filter(sameFile(fileId)).sort((a, b) => a.time - b.time || a.id - b.id);
                const newest = kept[kept.length - 1];
                const record = {name, fileId, time: Date.now()};
                let rest = null;
                let fresh;
                if (version.bytes) {
                    fresh = !(newest && newest.bytes instanceof ArrayBuffer &&
                        Content.sameBytes(new Uint8Array(newest.bytes), version.bytes));
                    Object.assign(record, {size: version.bytes.length, bytes: bytesCopy(version.bytes)});
                } else {
                    const restBlob = version.file.slice(version.head.length);
                    const key = await restKey(restBlob);
                    fresh = !(newest && newest.rest === key &&
                        Content.sameBytes(new Uint8Array(newest.head), version.head));
                    Object.assign(record, {size: version.file.size, head: bytesCopy(version.head), rest: key});
                    const stored = await request(database.transaction('rests').objectStore('rests').getKey(key));
                    if (fresh && stored === undefined) {
                        await copyRest(database, key, restBlob);
                        rest = {key, size: restBlob.size};
                    }
                }
                const transaction = database.transaction(['backups', 'rests', 'pieces'], 'readwrite');
                const backups = transaction.objectStore('backups');
                if (rest)
                    transaction.objectStore('rests').put(rest);
                if (fresh) {
                    backups.add(record);
                    kept.push(record);
                }
                for (const old of kept.slice(0, Math.max(0, kept.length - backupsPerFile)))
                    removeIn(transaction, old);
                await finished(transaction);
            });
        },

        remove(backup) {
            return using(async database => {
                const transaction = database.transaction(['backups', 'rests', 'pieces'], 'readwrite');
                removeIn(transaction, backup);
                await finished(transaction);
            });
        },

        // Every backup, newest first ({id, name, fileId, time, size,
        // content, rest}), and the bytes they take in the storage together.
        list() {
            return using(async database => {
                const transaction = database.transaction(['backups', 'rests', 'pieces']);
                const [all, restList, pieceList] = await Promise.all(['backups', 'rests', 'pieces']
                    .map(store => request(transaction.objectStore(store).getAll())));
                // Each whole rest's pieces, in their order (the store's keys sort them).
                const pieces = new Map(restList.map(rest => [rest.key, []]));
                for (const piece of pieceList)
                    pieces.get(piece.rest)?.push(piece.bytes);
                const stored = backup =>
                    (backup.rest ? backup.head.byteLength : (backup.bytes.byteLength ?? backup.bytes.size));
                const used = all.reduce((sum, backup) => sum + stored(backup), 0) +
                    restList.reduce((sum, rest) => sum + rest.size, 0);
                const backups = all
                    .map(backup => ({...backup, fileId: backup.fileId ?? null, content: contentOf(backup, pieces)}))
                    .sort((a, b) => b.time - a.time || b.id - a.id);
                return {backups, used};
            });
        },
    };

    root.Backups = Backups;
})(this);
