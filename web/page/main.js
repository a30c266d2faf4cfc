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
    // version, as Content.versionOf gives it.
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
            showPending();
            document.documentElement.classList.remove('busy');
            busy = false;
            const next = queued;
            queued = null;
            if (next)
                next();
        }
    }

    // The title's mark and the pending fills; whether a save of the boxes
    // and the ticked fills would change the file loaded (the check boxes
    // stay as they are whatever is loaded).
    const showPending = () => Boolean(core) && Pending.show(core, loaded, shown);

    function openFile(file, handle, note = '') {
        if (busy) {
            queued = () => openFile(file, handle, note);
            say(`${shown(file.name)} opens once the page has finished what it is doing (answer its message, if one is open).`);
            return Promise.resolve();
        }
        return command(async () => {
            await coreReady;
            let version;
            try {
                version = await Content.versionOf(file, core.design().stateHeadSize);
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
            // Edits are not thrown away unasked. No keeps them, and the file
            // still opens: loading the file again after its download was
            // moved over it is how they are saved into it.
            const keepEdits = showPending() &&
                !(await Dialogs.ask(warningTitle, Pending.sentence(core, 'discardChanges', shown(loaded.name))));
            // Kept edits stand over what the file holds; every other box shows the file.
            // (The check boxes keep their ticks either way.)
            const boxes = Form.texts();
            const keptBoxes = keepEdits && boxes.some((text, field) => text !== loaded.texts[field]);
            Form.showTexts(keptBoxes
                ? result.texts.map((text, field) => (boxes[field] !== loaded.texts[field] ? boxes[field] : text))
                : result.texts);
            loaded = {name: file.name, handle, fileId: handle ? undefined : null, savestate: result.savestate,
                texts: result.texts, ...version};
            const kept = keptBoxes ? ' The boxes keep your edits.' : '';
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

    const couldNotSave = text => Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${text}`);

    // The saves of the file loaded, as they run now.
    const saves = () => Saving.of({core, loaded, say, shown, download});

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
                await saves().asDownload(texts, groups, 'The browser did not let this page write into the file, so it ' +
                    'went to your downloads instead. ');
                return;
            }
            if (handle)
                await saves().inPlace(handle, texts, groups);
            else
                await saves().asDownload(texts, groups, '');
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
        let now;
        try {
            const file = await watched.handle.getFile();
            now = {size: file.size, modified: file.lastModified,
                head: await Content.bytesOf(file.slice(0, watched.head.length))};
        } catch {
            return;  // a save says what keeps the file from being read
        }
        if (busy || loaded !== watched || Content.sameVersion(now, watched) || watched.toldOf === now.modified)
            return;
        watched.toldOf = now.modified;
        say(`${shown(watched.name)} was changed by another program or tab since this page last read or wrote it: ` +
            'the boxes show the values of the version before, and the next save asks before it replaces the new one.');
    }
    root.setInterval(watch, watchEvery);
    document.addEventListener('visibilitychange', watch);

    // For install.js: a savestate the system hands to the installed page.
    root.Editor = {openHandle: async handle => openFile(await handle.getFile(), handle)};

    Form.setUp(null);
    document.getElementById('frmEditor').addEventListener('input', showPending);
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
