// The two ways a save goes: into the file through the handle the browser
// gave, or as a download; each keeps a backup of what it replaces first.
(function (root) {
    'use strict';

    const warningTitle = 'Vantorra Editor';
    const reason = Dialogs.reason;
    const couldNotSave = text => Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${text}`);

    // The whole content of a held version with its head replaced.
    function withHead(bytes, head) {
        const whole = Uint8Array.from(bytes);
        whole.set(head);
        return whole;
    }

    // Why the browser's storage failed, in words for a sentence.
    function storageReason(error) {
        if (error && error.name === 'QuotaExceededError')
            return 'the browser\'s storage for this page is full ' +
                `(QuotaExceededError${error.message ? `: ${reason(error)}` : ''})`;
        if (error && error.name === 'NotReadableError')
            return 'the file changed while its backup was being copied, perhaps because another program wrote it ' +
                `(${reason(error)})`;
        return reason(error);
    }

    // The saves of the file loaded (as main.js holds it: its version and
    // what the page knows of it), which they keep up to date.
    function of({core, loaded, say, shown, download}) {
        const headSize = core.design().stateHeadSize;
        // Keeps a version that a save replaces; where the browser keeps
        // nothing for the page, or its storage fails, the user decides whether
        // to save without a backup.
        async function keepBackup(version) {
            try {
                await Backups.keep(loaded.name, loaded.fileId, version.bytes ? {bytes: version.bytes} : version);
                return true;
            } catch (error) {
                return Dialogs.ask(warningTitle, `The content that this save replaces in ${shown(loaded.name)} cannot ` +
                    `be kept in File > Backups: ${storageReason(error)}.\n\nSave anyway, without a backup?`);
            }
        }

        // The save built from head: the new head and texts, or null when
        // there is nothing to write (it says why).
        async function build(head, texts, groups) {
            let saved = core.save(loaded.name, head, texts, groups, false);
            if (saved.result === 'needsConsent') {
                if (!(await Dialogs.ask(warningTitle, `${shown(loaded.name)} does not start like a Zsnes savestate.\n\n` +
                    'Write the values shown here into it anyway?')))
                    return null;
                saved = core.save(loaded.name, head, texts, groups, true);
            }
            if (saved.result === 'failed') {
                await couldNotSave(saved.error);
                return null;
            }
            return saved;
        }

        // Saves as a download, built from the bytes held since the load; a
        // file too large to hold gives its rest from the disk, which the
        // browser refuses once the file there was replaced.
        async function asDownload(texts, groups, note) {
            const name = shown(loaded.name);
            if (!loaded.bytes) {
                try {
                    await loaded.file.slice(loaded.size - 1).arrayBuffer();
                } catch (error) {
                    await couldNotSave(`${name}: the browser no longer lets this page read the file it loaded ` +
                        `(${reason(error)}), perhaps because it was replaced on the disk, so nothing was downloaded. ` +
                        'Choose the file again with File > Load: the boxes keep their values.');
                    return;
                }
            }
            const saved = await build(loaded.head, texts, groups);
            if (!saved)
                return;
            if (saved.result === 'unchanged') {
                Form.showTexts(saved.texts);
                loaded.texts = saved.texts;
                say(`Nothing to save: ${name} already holds these values, so nothing was downloaded.`);
                return;
            }
            if (!(await keepBackup(loaded))) {
                say('Nothing was written.');
                return;
            }
            const bytes = loaded.bytes && withHead(loaded.bytes, saved.bytes);
            download(loaded.name, bytes || new Blob([saved.bytes, loaded.file.slice(loaded.head.length)]));
            Form.showTexts(saved.texts);
            const head = bytes ? bytes.subarray(0, saved.bytes.length) : saved.bytes;
            Object.assign(loaded, {bytes, head, texts: saved.texts});
            const where = `${note}The saved savestate went to your browser's downloads, named ${name}.`;
            say(where);
            await Dialogs.inform(warningTitle, `${where} Where the downloads already hold a file of that name, the ` +
                'browser may add a number to the new one\'s name: take the newest.\n\nMove it over the slot file ' +
                `${name} in the emulator's savestate folder (replace the old one), then load that slot in the emulator.`);
        }

        // Runs work while no other tab of this page saves into the same file
        // (known by Files where the browser lets tabs tell files apart, else
        // by its name); where one does, waits until it has finished. Only the
        // read, the write and the read-back run inside: never a question.
        async function aloneOn(work) {
            if (!root.navigator.locks)
                return work();
            const known = loaded.fileId !== null;
            const lockName = `vantorra-editor save ${known ? `file ${loaded.fileId}` : `name ${loaded.name}`}`;
            const done = await root.navigator.locks.request(lockName, {ifAvailable: true},
                async lock => (lock ? {result: await work()} : null));
            if (done)
                return done.result;
            say(`Waiting while another tab of this page saves into ${known ? '' : 'a file of the same name, '}` +
                `${shown(loaded.name)}…`);
            return root.navigator.locks.request(lockName, work);
        }

        // Saves into the file itself. What the save is built from is read
        // again before the backup and again right before the write; the last
        // look, after the new head is in the browser's copy of the file and
        // before that copy replaces it, leaves the file alone if anything
        // changed it meanwhile; the head written is read back after it.
        async function inPlace(handle, texts, groups) {
            const name = shown(loaded.name);
            const cannotRead = error => couldNotSave(`${name}: it cannot be read again (${reason(error)}), so nothing ` +
                'was written; load it again.');
            const readOrRefuse = async () => {
                try {
                    return await Content.versionNow(handle, headSize);
                } catch (error) {
                    await cannotRead(error);
                    return null;
                }
            };
            const changed = () => couldNotSave(`${name} changed while this save was under way, perhaps because the ` +
                'emulator, another program or another tab saved into it, so nothing was written. Save again to decide ' +
                'about its new version.');
            // Refuses when the file is no longer the version the save is built from.
            const stillAs = async base => {
                const now = await readOrRefuse();
                if (now && !Content.sameVersion(now, base)) {
                    await changed();
                    return null;
                }
                return now;
            };
            let base = await readOrRefuse();
            if (!base)
                return;
            if (!Content.sameVersion(base, loaded)) {
                if (!(await Dialogs.ask(warningTitle, `${name} has changed on disk since it was loaded, perhaps because ` +
                    'the emulator or another tab saved into it.\n\nOverwrite it with the values shown here? Its new ' +
                    'version will be kept in File > Backups.'))) {
                    say(`Nothing was written: ${name} keeps the version another program wrote.`);
                    return;
                }
                base = await stillAs(base);  // the question may have stood open for long
                if (!base)
                    return;
            }
            const saved = await build(base.head, texts, groups);
            if (!saved)
                return;
            if (saved.result === 'unchanged') {
                Form.showTexts(saved.texts);
                Object.assign(loaded, base, {texts: saved.texts});
                say(`Nothing to save: ${name} already holds these values, so nothing was written.`);
                return;
            }
            if (loaded.fileId === undefined)
                loaded.fileId = await Files.idOf(loaded.name, handle).catch(() => null);
            if (!(await keepBackup(base))) {
                say('Nothing was written.');
                return;
            }
            // Nothing inside waits for an answer: what it has to tell comes back, told after.
            const tell = await aloneOn(async () => {
                let now;
                try {
                    now = await Content.versionNow(handle, headSize);
                } catch (error) {
                    return () => cannotRead(error);
                }
                if (!Content.sameVersion(now, base))
                    return changed;
                let writable = null;
                try {
                    writable = await handle.createWritable({keepExistingData: true});
                    await writable.write({type: 'write', position: 0, data: saved.bytes});
                    // A file replaced while it is read is one that changed.
                    let last = null;
                    try {
                        const file = await handle.getFile();
                        last = {size: file.size, modified: file.lastModified,
                            head: await Content.bytesOf(file.slice(0, base.head.length))};
                    } catch (error) {
                        if (error.name !== 'NotReadableError')
                            throw error;
                    }
                    if (!last || !Content.sameVersion(last, base)) {
                        const dropped = writable;
                        writable = null;
                        await dropped.abort();
                        return changed;
                    }
                    root.performance.mark('vantorra-last-look');
                    await writable.close();
                    root.performance.mark('vantorra-replaced');
                } catch (error) {
                    if (writable)
                        await writable.abort().catch(() => {});
                    return () => couldNotSave(`${name}: ${reason(error)}; the file was left as it was.`);
                }
                return readBack(handle, base, saved);
            });
            if (tell)
                await tell();
        }

        // Shows what the file now holds, as the desktop does; returns what
        // is left to tell, if anything.
        async function readBack(handle, base, saved) {
            const name = shown(loaded.name);
            const bytes = base.bytes && withHead(base.bytes, saved.bytes);
            const expected = {...base, modified: null, head: saved.bytes, bytes};
            let written;
            try {
                written = await Content.versionNow(handle, headSize);
            } catch (error) {
                Form.showTexts(saved.texts);
                Object.assign(loaded, expected, {texts: saved.texts});
                say(`Saved into ${name}.`);
                return () => Dialogs.warn(warningTitle, `The savestate was saved, but reading it back failed ` +
                    `(${reason(error)}), so the boxes show the values written.`);
            }
            if (!Content.sameVersion(written, expected)) {
                say(`${name} does not hold what this save wrote.`);
                return () => Dialogs.warn(warningTitle, `${name} does not hold what this save wrote: another program ` +
                    'wrote into it at the same moment. The version this save replaced is in File > Backups; the next ' +
                    'save asks before it replaces what the file holds now.');
            }
            const reread = core.load(loaded.name, written.head);
            Form.showTexts(reread.texts);
            Object.assign(loaded, written, {savestate: reread.savestate, texts: reread.texts});
            say(`Saved into ${name}.`);
            return null;
        }

        return {asDownload, inPlace};
    }

    root.Saving = {of};
})(this);
