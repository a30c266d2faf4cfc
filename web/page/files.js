// The files the page saves into, as every tab of it knows them: the handle
// the browser gave for a file is stored with a number, so that another tab
// that holds a handle of the same file (whatever folder it lies in) finds
// that number by isSameEntry, and two files of one name stay two.
(function (root) {
    'use strict';

    const {request, finished, using} = root.PageDatabase;

    async function same(handle, other) {
        try {
            return await handle.isSameEntry(other);
        } catch {
            return false;  // a handle of a file that is gone
        }
    }

    const Files = {
        // The file's number, or null where the browser gives no way to tell
        // one file from another of the same name.
        async idOf(name, handle) {
            if (!handle || !handle.isSameEntry || !root.navigator.locks || !root.indexedDB)
                return null;
            return root.navigator.locks.request('vantorra-editor files', () => using(async database => {
                const known = await request(database.transaction('files').objectStore('files').index('name').getAll(name));
                for (const file of known) {
                    if (await same(handle, file.handle))
                        return file.id;
                }
                const transaction = database.transaction('files', 'readwrite');
                const adding = transaction.objectStore('files').add({name, handle});
                await finished(transaction);
                return adding.result;
            }));
        },
    };

    root.Files = Files;
})(this);
