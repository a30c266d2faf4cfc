// The menu commands of the page: Load, Save, Backups and About, and the
// other ways to open a file (the file input and a drop anywhere).
(function (root) {
    'use strict';

    const document = root.document;
    const warningTitle = 'Vantorra Editor';
    const status = document.getElementById('status');
    const fileInput = document.getElementById('fileInput');
    const slotExtensions = fileInput.accept.split(',');

    let core = null;
    // The file Save writes: {name, handle (or null), fileId (its number
    // in Files, null where only its name is known, undefined until a save
    // asks), savestate, texts (what the boxes showed of it)} and its
    // version, as contentOf gives it.
    let loaded = null;
    let busy = false;
    let queued = null;  // a file dropped while a command ran, opened after it

    const coreReady = root.VantorraCore.create(root.createVantorraCore).then(created => {
        core = created;
        core.design();
        Form.core = core;
        Form.boxes.forEach(box => Form.mark(box));
        document.documentElement.dataset.ready = 'true';
        root.performance.mark('vantorra-ready');
        return core;
    });
    coreReady.catch(error => {
        say(`This browser could not start the editor's core (${error.message}), so savestates cannot be opened here.`);
    });

    function say(text) {
        status.textContent = text;
    }

    // A file name as messages show it: on one line, whatever it holds,
    // with its direction controls spelt out and, where it holds more than
    // ASCII, isolated so that it cannot turn the sentence around it.
    const bidiControls = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
    const shown = name => {
        const text = core.printable(name).replace(bidiControls,
            c => `\\u${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}`);
        return /[^\x20-\x7e]/.test(text) ? `\u2068${text}\u2069` : text;
    };
    const reason = Dialogs.reason;

    // Runs one command at a time, with the busy pointer while it works.
    async function command(work) {
        if (busy)
            return;
        busy = true;
        document.documentElement.classList.add('busy');
        try {
            await work();
        } catch (error) {
            await Dialogs.warn(warningTitle, `Something went wrong: ${reason(error)}.`);
        } finally {
            document.documentElement.classList.remove('busy');
            busy = false;
            const next = queued;
            queued = null;
            if (next)
                next();
        }
    }

    // A version of a file: {file, size, modified (null where not known),
    // head, bytes}. A file up to Content.heldSize is read whole and held
    // (bytes), so that no later save needs to read it again; of a larger
    // one only the head is read (bytes is null): only the head goes into
    // the core, and the rest is neither read nor changed.
    async function contentOf(file) {
        const headSize = core.design().stateHeadSize;
        const version = {file, size: file.size, modified: file.lastModified};
        if (file.size <= Content.heldSize) {
            const bytes = await Content.bytesOf(file);
            return {...version, bytes, head: bytes.subarray(0, headSize)};
        }
        return {...version, bytes: null, head: await Content.bytesOf(file.slice(0, headSize))};
    }

    const readAgain = async handle => contentOf(await handle.getFile());

    const sameVersion = (a, b) => a.size === b.size && Content.sameBytes(a.head, b.head) &&
        (a.modified === null || b.modified === null || a.modified === b.modified);

    // Whether a box holds a text that the loaded file does not (the fill
    // check boxes stay as they are whatever is loaded).
    const edited = () => Boolean(loaded) && Form.texts().some((text, field) => text !== loaded.texts[field]);

    function openFile(file, handle, note = '') {
        if (busy) {
            queued = () => openFile(file, handle, note);
            say(`${shown(file.name)} opens once the message on the page has been answered.`);
            return Promise.resolve();
        }
        return command(async () => {
            await coreReady;
            let version;
            try {
                version = await contentOf(file);
            } catch (error) {
                await Dialogs.warn(warningTitle, `The savestate could not be loaded.\n\n${shown(file.name)}: it cannot be ` +
                    `read (${reason(error)}); choose it again.`);
                return;
            }
            const result = core.load(file.name, version.head);
            if (result.error) {
                await Dialogs.warn(warningTitle, `The savestate could not be loaded.\n\n${result.error}`);
                return;
            }
            // Loading the file again, after its download was moved over it,
            // must not throw away what the boxes hold unasked.
            const keepEdits = edited() && !(await Dialogs.ask(warningTitle, `The boxes hold edits that were not saved.` +
                `\n\nShow what ${shown(file.name)} holds and throw these edits away? No keeps them in the boxes: ` +
                `Save then writes them into ${shown(file.name)}.`));
            // Kept edits stand over what the file holds; every other box shows the file.
            const boxes = Form.texts();
            Form.showTexts(keepEdits
                ? result.texts.map((text, field) => (boxes[field] !== loaded.texts[field] ? boxes[field] : text))
                : result.texts);
            loaded = {name: file.name, handle, fileId: handle ? undefined : null, savestate: result.savestate,
                texts: result.texts, ...version};
            const kept = keepEdits ? ' The boxes keep your edits.' : '';
            say(handle
                ? `Loaded ${shown(file.name)}.${kept} Save writes back into this file.`
                : `Loaded ${shown(file.name)}.${kept} ${note}Save downloads the saved file.`);
            if (!result.savestate)
                await Dialogs.warn(warningTitle, `${shown(file.name)} does not start like a Zsnes savestate, so the ` +
                    'values shown may mean nothing.\n\nSave will ask before writing into it.');
        });
    }

    async function mnuFileLoad_Click() {
        if (!root.showOpenFilePicker) {
            fileInput.click();
            return;
        }
        let handle;
        try {
            [handle] = await root.showOpenFilePicker({
                types: [{description: 'Zsnes Savestates', accept: {'application/octet-stream': slotExtensions}}],
            });
        } catch (error) {
            if (error.name === 'AbortError')
                return;  // cancelled: the boxes stay as they were
            throw error;
        }
        await openFile(await handle.getFile(), handle);
    }

    // Whether the page may write through the handle, asking the browser
    // where it has not yet said so.
    async function mayWrite(handle) {
        if (!handle.queryPermission)
            return true;
        const mode = {mode: 'readwrite'};
        if (await handle.queryPermission(mode) === 'granted')
            return true;
        return handle.requestPermission && await handle.requestPermission(mode) === 'granted';
    }

    // content: a Blob, or bytes.
    function download(name, content) {
        const url = URL.createObjectURL(new Blob([content], {type: 'application/octet-stream'}));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.hidden = true;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // Why the browser's storage failed, in words for a sentence.
    function storageReason(error) {
        if (error && error.name === 'QuotaExceededError')
            return `the browser's storage for this page is full (QuotaExceededError${error.message ? `: ${reason(error)}` : ''})`;
        if (error && error.name === 'NotReadableError')
            return `the file changed while its backup was being copied, perhaps because another program wrote it (${reason(error)})`;
        return reason(error);
    }

    // Keeps a version that a save replaces; where the browser keeps
    // nothing for the page, or its storage fails, the user decides whether
    // to save without a backup.
    async function keepBackup(version) {
        try {
            await Backups.keep(loaded.name, loaded.fileId, version.bytes ? {bytes: version.bytes} : version);
            return true;
        } catch (error) {
            return Dialogs.ask(warningTitle, `The content that this save replaces in ${shown(loaded.name)} cannot be kept in ` +
                `File > Backups: ${storageReason(error)}.\n\nSave anyway, without a backup?`);
        }
    }

    const couldNotSave = text => Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${text}`);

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

    // The whole content of a held version with its head replaced.
    function withHead(bytes, head) {
        const whole = Uint8Array.from(bytes);
        whole.set(head);
        return whole;
    }

    // Saves as a download, built from the bytes held since the load; a
    // file too large to hold gives its rest from the disk, which the
    // browser refuses once the file there was replaced.
    async function saveAsDownload(texts, groups, note) {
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
        Object.assign(loaded, {bytes, head: bytes ? bytes.subarray(0, saved.bytes.length) : saved.bytes, texts: saved.texts});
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
        const lockName = `vantorra-editor save ${loaded.fileId === null ? `name ${loaded.name}` : `file ${loaded.fileId}`}`;
        const done = await root.navigator.locks.request(lockName, {ifAvailable: true},
            async lock => (lock ? {result: await work()} : null));
        if (done)
            return done.result;
        say(`Waiting while another tab of this page saves into ${loaded.fileId === null ? 'a file of the same name, ' : ''}` +
            `${shown(loaded.name)}…`);
        return root.navigator.locks.request(lockName, work);
    }

    // Saves into the file itself. What the save is built from is read
    // again before the backup and again right before the write; the last
    // look, after the new head is in the browser's copy of the file and
    // before that copy replaces it, leaves the file alone if anything
    // changed it meanwhile; the head written is read back after it.
    async function saveInPlace(handle, texts, groups) {
        const name = shown(loaded.name);
        const cannotRead = error => couldNotSave(`${name}: it cannot be read again (${reason(error)}), so nothing ` +
            'was written; load it again.');
        const readOrRefuse = async () => {
            try {
                return await readAgain(handle);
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
            if (now && !sameVersion(now, base)) {
                await changed();
                return null;
            }
            return now;
        };
        let base = await readOrRefuse();
        if (!base)
            return;
        if (!sameVersion(base, loaded)) {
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
                now = await readAgain(handle);
            } catch (error) {
                return () => cannotRead(error);
            }
            if (!sameVersion(now, base))
                return changed;
            let writable = null;
            try {
                writable = await handle.createWritable({keepExistingData: true});
                await writable.write({type: 'write', position: 0, data: saved.bytes});
                const file = await handle.getFile();
                const last = {size: file.size, modified: file.lastModified,
                    head: await Content.bytesOf(file.slice(0, base.head.length))};
                if (!sameVersion(last, base)) {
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
        const expected = {...base, modified: null, head: saved.bytes, bytes: base.bytes && withHead(base.bytes, saved.bytes)};
        let written;
        try {
            written = await readAgain(handle);
        } catch (error) {
            Form.showTexts(saved.texts);
            Object.assign(loaded, expected, {texts: saved.texts});
            say(`Saved into ${name}.`);
            return () => Dialogs.warn(warningTitle, `The savestate was saved, but reading it back failed ` +
                `(${reason(error)}), so the boxes show the values written.`);
        }
        if (!sameVersion(written, expected)) {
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

    function mnuFileSave_Click() {
        return command(async () => {
            if (!loaded)
                return;
            const texts = Form.texts();
            const groups = Form.fillGroups();
            // Every box is checked before anything else happens.
            const check = core.save(loaded.name, loaded.head, texts, groups, false);
            if (check.result === 'failed') {
                await couldNotSave(check.error);
                const box = document.querySelector(`input[data-name="${CSS.escape(check.box)}"]`);
                if (box)
                    Form.reveal(box);
                return;
            }
            const handle = loaded.handle;
            if (handle && !(await mayWrite(handle))) {
                await saveAsDownload(texts, groups, 'The browser did not let this page write into the file, so it ' +
                    'went to your downloads instead. ');
                return;
            }
            if (handle)
                await saveInPlace(handle, texts, groups);
            else
                await saveAsDownload(texts, groups, '');
        });
    }

    async function mnuFileBackups_Click() {
        try {
            await coreReady;
            await BackupsView.show({shown, download});
        } catch (error) {
            await Dialogs.warn(warningTitle, `The backups cannot be read: ${reason(error)}.`);
        }
    }

    async function mnuFileAbout_Click() {
        const design = (await coreReady).design();
        await Dialogs.inform(design.aboutTitle, design.aboutLines.join('\r\n'));
    }

    const commands = {
        mnuFileLoad: mnuFileLoad_Click,
        mnuFileSave: mnuFileSave_Click,
        mnuFileBackups: mnuFileBackups_Click,
        mnuFileAbout: mnuFileAbout_Click,
    };

    function run(name) {
        Promise.resolve(commands[name]()).catch(error =>
            Dialogs.warn(warningTitle, `Something went wrong: ${reason(error)}.`));
    }

    // While the tab is visible, the page looks at the file it holds every
    // few seconds, as the desktop window does, and says when something
    // else changed it: a save overtaken after it said "Saved" is told too.
    const watchEvery = 3000;
    async function watch() {
        if (busy || !loaded || !loaded.handle || loaded.modified === null || document.visibilityState !== 'visible')
            return;
        const watched = loaded;
        let file;
        try {
            file = await watched.handle.getFile();
        } catch {
            return;  // a save says what keeps the file from being read
        }
        if (busy || loaded !== watched || (file.size === watched.size && file.lastModified === watched.modified) ||
            watched.toldOf === file.lastModified)
            return;
        watched.toldOf = file.lastModified;
        say(`${shown(watched.name)} was changed by another program or tab since this page last read or wrote it: ` +
            'the boxes show the values of the version before, and the next save asks before it replaces the new one.');
    }
    root.setInterval(watch, watchEvery);
    document.addEventListener('visibilitychange', watch);

    // For install.js: a savestate the system hands to the installed page.
    root.Editor = {openHandle: async handle => openFile(await handle.getFile(), handle)};

    Form.setUp(null);
    for (const [name] of Object.entries(commands)) {
        const item = document.querySelector(`[data-name=${name}]`);
        item.addEventListener('click', () => {
            // The menu closes first, so that the focus is on its title, where
            // a dialog the command opens gives it back.
            if (item.closest('[role=menu]'))
                Form.closeMenu(true);
            run(name);
        });
    }

    document.addEventListener('keydown', event => {
        const shortcut = (event.ctrlKey !== event.metaKey) && !event.altKey && !event.shiftKey;
        if (!shortcut || document.querySelector('dialog[open]'))
            return;
        const name = {o: 'mnuFileLoad', s: 'mnuFileSave'}[event.key.toLowerCase()];
        if (!name)
            return;
        event.preventDefault();
        Form.closeMenu();
        run(name);
    });

    fileInput.addEventListener('change', () => {
        const [file] = fileInput.files;
        if (file)
            openFile(file, null).finally(() => { fileInput.value = ''; });
    });

    // A file dropped anywhere opens; where the browser hands out a handle
    // for it, Save writes back into it.
    document.addEventListener('dragover', event => {
        if (event.dataTransfer.types.includes('Files'))
            event.preventDefault();
    });
    document.addEventListener('drop', event => {
        if (!event.dataTransfer.types.includes('Files'))
            return;
        event.preventDefault();
        const items = [...event.dataTransfer.items].filter(item => item.kind === 'file');
        if (items.length !== 1) {
            Dialogs.warn(warningTitle, 'Drop one savestate at a time.');
            return;
        }
        const entry = items[0].webkitGetAsEntry ? items[0].webkitGetAsEntry() : null;
        if (entry && entry.isDirectory) {
            Dialogs.warn(warningTitle, `${shown(entry.name)} is a folder: drop one savestate from it ` +
                `(${slotExtensions.join(' ')}).`);
            return;
        }
        const handlePromise = items[0].getAsFileSystemHandle ? items[0].getAsFileSystemHandle() : null;
        const file = items[0].getAsFile();
        Promise.resolve(handlePromise).then(handle =>
            openFile(file, handle && handle.kind === 'file' && handle.createWritable ? handle : null),
        error => openFile(file, null, `The browser gave no way to write into it (${reason(error)}). `));
    });
})(this);
