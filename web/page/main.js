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
    // The file Save writes: {name, file (a File), head (its first bytes),
    // handle (or null), savestate}.
    let loaded = null;
    let busy = false;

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

    // A file name as messages show it: on one line, whatever it holds.
    const shown = name => core.printable(name);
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
        }
    }

    // Only a file's head goes into the core: the rest is neither read nor
    // changed, so a file of any size loads and saves like a small one.
    async function headOf(file) {
        return Content.bytesOf(file.slice(0, core.design().stateHeadSize));
    }

    // The file behind a handle as it is now: {file, head}.
    async function readAgain(handle) {
        const file = await handle.getFile();
        return {file, head: await headOf(file)};
    }

    const sameVersion = (a, b) => a.file.size === b.file.size && Content.sameBytes(a.head, b.head);

    function openFile(file, handle, note = '') {
        return command(async () => {
            await coreReady;
            let head;
            try {
                head = await headOf(file);
            } catch (error) {
                await Dialogs.warn(warningTitle, `The savestate could not be loaded.\n\n${shown(file.name)}: it cannot be ` +
                    `read (${reason(error)}); choose it again.`);
                return;
            }
            const result = core.load(file.name, head);
            if (result.error) {
                await Dialogs.warn(warningTitle, `The savestate could not be loaded.\n\n${result.error}`);
                return;
            }
            Form.showTexts(result.texts);
            loaded = {name: file.name, file, head, handle, savestate: result.savestate};
            say(handle
                ? `Loaded ${shown(file.name)}. Save writes back into this file.`
                : `Loaded ${shown(file.name)}. ${note}Save downloads the saved file under the same name.`);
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

    // Keeps what a save replaces (a Blob); where the browser keeps nothing
    // for the page, or its storage fails, the user decides whether to save
    // without a backup.
    async function keepBackup(name, content) {
        try {
            await Backups.keep(name, content);
            return true;
        } catch (error) {
            return Dialogs.ask(warningTitle, `The content that this save replaces in ${shown(name)} cannot be kept in ` +
                `File > Backups: ${reason(error)}.\n\nSave anyway, without a backup?`);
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

    // Saves as a download: a Blob of the new head and the rest of the
    // loaded file, which the browser reads from the disk.
    async function saveAsDownload(texts, groups, note) {
        const file = loaded.file;
        try {
            // The rest can still be read only while the file is as it was loaded.
            if (file.size > loaded.head.length)
                await file.slice(file.size - 1).arrayBuffer();
        } catch (error) {
            await couldNotSave(`${shown(loaded.name)}: it cannot be read again (${reason(error)}), so nothing ` +
                'was downloaded; load it again.');
            return;
        }
        const saved = await build(loaded.head, texts, groups);
        if (!saved)
            return;
        if (saved.result === 'unchanged') {
            Form.showTexts(saved.texts);
            say(`Nothing to save: ${shown(loaded.name)} already holds these values, so nothing was downloaded.`);
            return;
        }
        const rest = file.slice(loaded.head.length);
        if (!(await keepBackup(loaded.name, new Blob([loaded.head, rest])))) {
            say('Nothing was written.');
            return;
        }
        download(loaded.name, new Blob([saved.bytes, rest]));
        Form.showTexts(saved.texts);
        loaded.head = saved.bytes;
        const where = `${note}The saved savestate went to your browser's downloads as ${shown(loaded.name)}.`;
        say(where);
        await Dialogs.inform(warningTitle, `${where}\n\nMove it over the slot file ${shown(loaded.name)} in ` +
            'the emulator\'s savestate folder (replace the old one), then load that slot in the emulator.');
    }

    // Runs work while no other tab of this page saves into a file of this
    // name; where one does, refuses.
    async function aloneOn(name, work) {
        if (!root.navigator.locks)
            return work();
        return root.navigator.locks.request(`vantorra-editor save ${name}`, {ifAvailable: true}, lock => {
            if (lock)
                return work();
            return couldNotSave(`Another tab of this page is saving into ${shown(name)} right now, so nothing ` +
                'was written here. Save again once it has finished: this page then asks before it replaces ' +
                'that version.');
        });
    }

    // Saves into the file itself. What the save is built from is read
    // again and compared right before the write, and the head written is
    // read back after it.
    async function saveInPlace(handle, texts, groups) {
        const name = shown(loaded.name);
        const readOrRefuse = async () => {
            try {
                return await readAgain(handle);
            } catch (error) {
                await couldNotSave(`${name}: it cannot be read again (${reason(error)}), so nothing was written; ` +
                    'load it again.');
                return null;
            }
        };
        // Refuses when the file is no longer the version the save is built from.
        const stillAs = async base => {
            const now = await readOrRefuse();
            if (now && !sameVersion(now, base)) {
                await couldNotSave(`${name} changed while this save was under way, perhaps because the emulator ` +
                    'saved into it, so nothing was written. Save again to decide about its new version.');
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
            Object.assign(loaded, base);
            say(`Nothing to save: ${name} already holds these values, so nothing was written.`);
            return;
        }
        if (!(await keepBackup(loaded.name, base.file))) {
            say('Nothing was written.');
            return;
        }
        if (!(await stillAs(base)))
            return;
        let writable = null;
        try {
            writable = await handle.createWritable({keepExistingData: true});
            await writable.write({type: 'write', position: 0, data: saved.bytes});
            await writable.close();
        } catch (error) {
            if (writable)
                await writable.abort().catch(() => {});
            await couldNotSave(`${name}: ${reason(error)}; the file was left as it was.`);
            return;
        }
        // Show what the file now holds, as the desktop does.
        let written;
        try {
            written = await readAgain(handle);
        } catch (error) {
            Form.showTexts(saved.texts);
            Object.assign(loaded, {file: base.file, head: saved.bytes});
            say(`Saved into ${name}.`);
            await Dialogs.warn(warningTitle, `The savestate was saved, but reading it back failed (${reason(error)}), ` +
                'so the boxes show the values written.');
            return;
        }
        if (!sameVersion(written, {file: base.file, head: saved.bytes})) {
            say(`${name} does not hold what this save wrote.`);
            await Dialogs.warn(warningTitle, `${name} does not hold what this save wrote: another program wrote ` +
                'into it at the same moment. The version this save replaced is in File > Backups; the next save ' +
                'asks before it replaces what the file holds now.');
            return;
        }
        const reread = core.load(loaded.name, written.head);
        Form.showTexts(reread.texts);
        Object.assign(loaded, written, {savestate: reread.savestate});
        say(`Saved into ${name}.`);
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
                await aloneOn(loaded.name, () => saveInPlace(handle, texts, groups));
            else
                await saveAsDownload(texts, groups, '');
        });
    }

    function sizeText(size) {
        return `${size.toLocaleString('en')} bytes`;
    }

    async function mnuFileBackups_Click() {
        const dialog = document.getElementById('dlgBackups');
        const list = dialog.querySelector('.backups');
        let backups = [];
        try {
            await coreReady;
            backups = await Backups.list();
        } catch (error) {
            await Dialogs.warn(warningTitle, `The backups cannot be read: ${reason(error)}.`);
            return;
        }
        const shownList = [];
        if (root.location.protocol === 'file:') {
            // Every page opened from the disk shares one storage in the browser.
            const note = document.createElement('p');
            note.className = 'note';
            note.dataset.name = 'fileOriginNote';
            note.textContent = 'This page was opened from the disk: any other page opened from the disk in this ' +
                'browser can read these backups and replace them. Opened from a web address, the page keeps them ' +
                'to itself.';
            shownList.push(note);
        }
        if (!backups.length) {
            const none = document.createElement('p');
            none.textContent = 'No backups yet: the first save of a file keeps one.';
            shownList.push(none);
        } else {
            const table = document.createElement('table');
            const head = table.createTHead().insertRow();
            for (const title of ['File', 'Kept', 'Size', ''])
                head.append(Object.assign(document.createElement('th'), {textContent: title}));
            const body = table.createTBody();
            for (const backup of backups) {
                const row = body.insertRow();
                row.dataset.name = 'backup';
                row.insertCell().textContent = shown(backup.name);
                const time = document.createElement('time');
                time.dateTime = new Date(backup.time).toISOString();
                time.textContent = new Date(backup.time).toLocaleString();
                row.insertCell().append(time);
                row.insertCell().textContent = sizeText(backup.size);
                const button = document.createElement('button');
                button.type = 'button';
                button.textContent = 'Download';
                button.setAttribute('aria-label', `Download the backup of ${shown(backup.name)} kept ${time.textContent}`);
                button.addEventListener('click', () => download(backup.name, backup.content));
                row.insertCell().append(button);
            }
            shownList.push(table);
        }
        list.replaceChildren(...shownList);
        const opener = document.activeElement;
        dialog.addEventListener('close', () => {
            if (opener && opener.isConnected)
                opener.focus();
        }, {once: true});
        dialog.showModal();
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
    document.querySelector('[data-name=btnBackupsClose]').addEventListener('click', () =>
        document.getElementById('dlgBackups').close());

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
        const handlePromise = items[0].getAsFileSystemHandle ? items[0].getAsFileSystemHandle() : null;
        const file = items[0].getAsFile();
        Promise.resolve(handlePromise).then(handle =>
            openFile(file, handle && handle.kind === 'file' && handle.createWritable ? handle : null),
        error => openFile(file, null, `The browser gave no way to write into it (${reason(error)}). `));
    });
})(this);
