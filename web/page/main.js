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
    let loaded = null;  // {name, bytes, handle, savestate}: the file Save writes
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

    const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

    // Runs one command at a time, with the busy pointer while it works.
    async function command(work) {
        if (busy)
            return;
        busy = true;
        document.documentElement.classList.add('busy');
        try {
            await work();
        } catch (error) {
            await Dialogs.warn(warningTitle, `Something went wrong: ${error.message}`);
        } finally {
            document.documentElement.classList.remove('busy');
            busy = false;
        }
    }

    async function bytesOf(file) {
        return new Uint8Array(await file.arrayBuffer());
    }

    function openFile(file, handle) {
        return command(async () => {
            let bytes;
            try {
                bytes = await bytesOf(file);
            } catch (error) {
                await Dialogs.warn(warningTitle, `The savestate could not be loaded.\n\n${file.name}: it cannot be ` +
                    `read (${error.message}); choose it again.`);
                return;
            }
            const result = (await coreReady).load(file.name, bytes);
            if (result.error) {
                await Dialogs.warn(warningTitle, `The savestate could not be loaded.\n\n${result.error}`);
                return;
            }
            Form.showTexts(result.texts);
            loaded = {name: file.name, bytes, handle, savestate: result.savestate};
            say(handle
                ? `Loaded ${file.name}. Save writes back into this file.`
                : `Loaded ${file.name}. Save downloads the saved file under the same name.`);
            if (!result.savestate)
                await Dialogs.warn(warningTitle, `${file.name} does not start like a Zsnes savestate, so the values ` +
                    'shown may mean nothing.\n\nSave will ask before writing into it.');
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

    function download(name, bytes) {
        const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.hidden = true;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // Keeps what a save replaces; where the browser keeps nothing for the
    // page, the user decides whether to save without a backup.
    async function keepBackup(name, bytes) {
        try {
            await Backups.keep(name, bytes);
            return true;
        } catch (error) {
            return Dialogs.ask(warningTitle, `The content that this save replaces in ${name} cannot be kept in ` +
                `File > Backups: ${error.message}.\n\nSave anyway, without a backup?`);
        }
    }

    function mnuFileSave_Click() {
        return command(async () => {
            if (!loaded)
                return;
            const texts = Form.texts();
            const groups = Form.fillGroups();
            // Every box is checked before anything else happens.
            const check = core.save(loaded.name, loaded.bytes, texts, groups, false);
            if (check.result === 'failed') {
                await Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${check.error}`);
                const box = document.querySelector(`input[data-name="${CSS.escape(check.box)}"]`);
                if (box)
                    Form.reveal(box);
                return;
            }

            let handle = loaded.handle;
            let note = '';
            if (handle && !(await mayWrite(handle))) {
                handle = null;
                note = 'The browser did not let this page write into the file, so it went to your downloads instead. ';
            }
            let base = loaded.bytes;  // the version the save is built from
            if (handle) {
                try {
                    base = await bytesOf(await handle.getFile());
                } catch (error) {
                    await Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${loaded.name}: it ` +
                        `cannot be read again (${error.message}), so nothing was written; load it again.`);
                    return;
                }
                if (!sameBytes(base, loaded.bytes) && !(await Dialogs.ask(warningTitle,
                    `${loaded.name} has changed on disk since it was loaded, perhaps because the emulator saved ` +
                    'into it.\n\nOverwrite it with the values shown here? Its new version will be kept in ' +
                    'File > Backups.'))) {
                    say(`Nothing was written: ${loaded.name} keeps the version another program wrote.`);
                    return;
                }
            }
            let saved = core.save(loaded.name, base, texts, groups, false);
            if (saved.result === 'needsConsent') {
                if (!(await Dialogs.ask(warningTitle, `${loaded.name} does not start like a Zsnes savestate.\n\n` +
                    'Write the values shown here into it anyway?')))
                    return;
                saved = core.save(loaded.name, base, texts, groups, true);
            }
            if (saved.result === 'failed') {
                await Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${saved.error}`);
                return;
            }
            if (saved.result === 'unchanged') {
                Form.showTexts(saved.texts);
                loaded.bytes = base;
                say(`Nothing to save: ${loaded.name} already holds these values, so nothing was ` +
                    `${handle ? 'written' : 'downloaded'}.`);
                return;
            }
            if (!(await keepBackup(loaded.name, base))) {
                say('Nothing was written.');
                return;
            }
            if (!handle) {
                download(loaded.name, saved.bytes);
                Form.showTexts(saved.texts);
                loaded.bytes = saved.bytes;
                const where = `${note}The saved savestate went to your browser's downloads as ${loaded.name}.`;
                say(where);
                await Dialogs.inform(warningTitle, `${where}\n\nMove it over the slot file ${loaded.name} in ` +
                    'the emulator\'s savestate folder (replace the old one), then load that slot in the emulator.');
                return;
            }
            const writable = await handle.createWritable();
            try {
                await writable.write(saved.bytes);
                await writable.close();
            } catch (error) {
                await writable.abort().catch(() => {});
                await Dialogs.warn(warningTitle, `The savestate could not be saved.\n\n${loaded.name}: ` +
                    `${error.message}; the file was left as it was.`);
                return;
            }
            // Show what the file now holds, as the desktop does.
            const written = await bytesOf(await handle.getFile());
            const reread = core.load(loaded.name, written);
            if (reread.error) {
                await Dialogs.warn(warningTitle, `The savestate was saved, but reading it back failed.\n\n${reread.error}`);
                return;
            }
            Form.showTexts(reread.texts);
            loaded.bytes = written;
            loaded.savestate = reread.savestate;
            say(`Saved into ${loaded.name}.`);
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
            backups = await Backups.list();
        } catch (error) {
            await Dialogs.warn(warningTitle, `The backups cannot be read: ${error.message}.`);
            return;
        }
        if (!backups.length) {
            const none = document.createElement('p');
            none.textContent = 'No backups yet: the first save of a file keeps one.';
            list.replaceChildren(none);
        } else {
            const table = document.createElement('table');
            const head = table.createTHead().insertRow();
            for (const title of ['File', 'Kept', 'Size', ''])
                head.append(Object.assign(document.createElement('th'), {textContent: title}));
            const body = table.createTBody();
            for (const backup of backups) {
                const row = body.insertRow();
                row.dataset.name = 'backup';
                row.insertCell().textContent = backup.name;
                const time = document.createElement('time');
                time.dateTime = new Date(backup.time).toISOString();
                time.textContent = new Date(backup.time).toLocaleString();
                row.insertCell().append(time);
                row.insertCell().textContent = sizeText(backup.size);
                const button = document.createElement('button');
                button.type = 'button';
                button.textContent = 'Download';
                button.setAttribute('aria-label', `Download the backup of ${backup.name} kept ${time.textContent}`);
                button.addEventListener('click', () => download(backup.name, backup.bytes));
                row.insertCell().append(button);
            }
            list.replaceChildren(table);
        }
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
            Dialogs.warn(warningTitle, `Something went wrong: ${error.message}`));
    }

    // For install.js: a savestate the system hands to the installed page.
    root.Editor = {openHandle: async handle => openFile(await handle.getFile(), handle)};

    Form.setUp(null);
    for (const [name] of Object.entries(commands))
        document.querySelector(`[data-name=${name}]`).addEventListener('click', () => run(name));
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
            openFile(file, handle && handle.kind === 'file' && handle.createWritable ? handle : null));
    });
})(this);
