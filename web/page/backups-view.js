// File > Backups: every backup, listed by file, each to download or
// delete, and how much of the browser's storage they take.
(function (root) {
    'use strict';

    const document = root.document;
    const dialog = document.getElementById('dlgBackups');
    const list = dialog.querySelector('.backups');
    dialog.querySelector('[data-name=btnBackupsClose]').addEventListener('click', () => dialog.close());

    const sizeText = size => `${size.toLocaleString('en')} bytes`;

    function button(text, label, action) {
        const element = document.createElement('button');
        element.type = 'button';
        element.textContent = text;
        element.setAttribute('aria-label', label);
        element.addEventListener('click', action);
        return element;
    }

    // A file's name as the list shows it: where backups of several files
    // of one name are kept, each is told apart by its number among them.
    function fileNames(backups, shown) {
        const files = new Map();
        for (const backup of backups) {
            const ofName = files.get(backup.name) || new Map();
            if (!ofName.has(backup.fileId))
                ofName.set(backup.fileId, ofName.size + 1);
            files.set(backup.name, ofName);
        }
        return backup => {
            const ofName = files.get(backup.name);
            return ofName.size > 1 ? `${shown(backup.name)} (file ${ofName.get(backup.fileId)} of this name)`
                : shown(backup.name);
        };
    }

    function note(name, text) {
        const paragraph = document.createElement('p');
        paragraph.className = 'note';
        paragraph.dataset.name = name;
        paragraph.textContent = text;
        return paragraph;
    }

    async function fill({shown, download}) {
        const {backups, used} = await Backups.list();
        const shownList = [];
        if (root.location.protocol === 'file:') {
            // Every page opened from the disk shares one storage in the browser.
            shownList.push(note('fileOriginNote', 'This page was opened from the disk: any other page opened from ' +
                'the disk in this browser can read these backups and replace them. Opened from a web address, the ' +
                'page keeps them to itself.'));
        }
        if (!backups.length) {
            shownList.push(note('noBackups', 'No backups yet: the first save of a file keeps one.'));
            list.replaceChildren(...shownList);
            return;
        }
        shownList.push(note('storageUsed', `These backups take ${sizeText(used)} of this browser's storage.`));
        const table = document.createElement('table');
        const head = table.createTHead().insertRow();
        for (const title of ['File', 'Kept', 'Size', 'Download', 'Delete'])
            head.append(Object.assign(document.createElement('th'), {textContent: title}));
        const body = table.createTBody();
        const nameOf = fileNames(backups, shown);
        // Each file's backups together, newest first; the file saved last first.
        const fileOf = backup => `${backup.fileId}/${backup.name}`;
        const rank = new Map();
        backups.forEach(backup => rank.has(fileOf(backup)) || rank.set(fileOf(backup), rank.size));
        const byFile = [...backups].sort((a, b) => rank.get(fileOf(a)) - rank.get(fileOf(b)));
        for (const backup of byFile) {
            const row = body.insertRow();
            row.dataset.name = 'backup';
            row.insertCell().textContent = nameOf(backup);
            const time = document.createElement('time');
            time.dateTime = new Date(backup.time).toISOString();
            time.textContent = new Date(backup.time).toLocaleString();
            row.insertCell().append(time);
            row.insertCell().textContent = sizeText(backup.size);
            const what = `the backup of ${nameOf(backup)} kept ${time.textContent}`;
            row.insertCell().append(button('Download', `Download ${what}`, () => download(backup.name, backup.content)));
            row.insertCell().append(button('Delete', `Delete ${what}`, async () => {
                try {
                    await Backups.remove(backup);
                    await fill({shown, download});
                } catch (error) {
                    await Dialogs.warn('Vantorra Editor', `The backup could not be deleted: ${Dialogs.reason(error)}.`);
                }
                dialog.querySelector('[data-name=btnBackupsClose]').focus();
            }));
        }
        shownList.push(table);
        list.replaceChildren(...shownList);
    }

    root.BackupsView = {
        async show(context) {
            await fill(context);
            const opener = document.activeElement;
            dialog.addEventListener('close', () => {
                if (opener && opener.isConnected)
                    opener.focus();
            }, {once: true});
            dialog.showModal();
        },
    };
})(this);
