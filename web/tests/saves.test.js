// Saving into a file when something else is going on: two tabs saving one
// file at once, a storage that fails, a file that changes or cannot be
// reached at the wrong moment. The page is served from 127.0.0.1 and its
// files are handles from the origin-private file system.
'use strict';
const assert = require('assert');
const fs = require('fs');
const {after, before, test} = require('node:test');

const {launch, launchOffTheRecord, serve} = require('./browser.js');
const {demoBytes, cliSet} = require('./tools.js');
const {box, dialogText, answer, type, save, statusText, openWithPicker, writeOwnFile, readOwnFile} = require('./actions.js');

let browser;
let server;
let demo;

before(async () => {
    browser = await launch();
    server = await serve();
    demo = demoBytes();
});

after(async () => {
    await browser.close();
    await server.close();
});

// Waits until the page's command has ended or shows a dialog; returns
// {status, dialog} (dialog: the open dialog's text, or null).
async function outcome(page) {
    await page.waitForFunction(() => document.getElementById('dlgMessage').open ||
        !document.documentElement.classList.contains('busy'));
    return page.evaluate(() => {
        const dialog = document.getElementById('dlgMessage');
        return {status: document.getElementById('status').textContent,
            dialog: dialog.open ? dialog.querySelector('p').textContent : null};
    });
}

// Loads the picked file; where the boxes hold edits not saved, throws them away.
async function loadInPlace(page, name) {
    await page.$eval('#status', status => { status.textContent = ''; });
    await page.keyboard.press('Control+o');
    const asked = await page.waitForFunction(loading => document.getElementById('dlgMessage').open ||
        document.getElementById('status').textContent.startsWith(`Loaded ${loading}.`), name);
    if (await page.$eval('#dlgMessage', dialog => dialog.open)) {
        assert.strictEqual(await dialogText(page), `Discard your changes to ${name}?`);
        await answer(page, 'btnYes');
    }
    await asked.dispose();
    await statusText(page, `Loaded ${name}. Save writes back into this file`);
}

test('two tabs saving one file at once never both say saved with an edit lost', async () => {
    const tabs = [await openWithPicker(browser, server.url, 'race.zs1'), await openWithPicker(browser, server.url, 'race.zs1')];
    const edits = [{txtGold: '111'}, {txtJewel: '222'}];
    try {
        for (const first of [0, 1]) {
            for (let attempt = 0; attempt < 2; ++attempt) {
                await writeOwnFile(tabs[0], 'race.zs1', demo);
                for (const [index, tab] of tabs.entries()) {
                    await loadInPlace(tab, 'race.zs1');
                    const [[name, text]] = Object.entries(edits[index]);
                    await tab.fill(box(name), text);
                }
                const order = first === 0 ? tabs : [...tabs].reverse();
                await Promise.all(order.map(tab => save(tab)));
                const results = await Promise.all(tabs.map(outcome));
                const saved = results.map(result => result.status === 'Saved into race.zs1.');
                const where = `tab ${first + 1} first, attempt ${attempt + 1}: ${JSON.stringify(results)}`;
                assert.ok(!(saved[0] && saved[1]), `both tabs say saved; ${where}`);
                assert.ok(saved[0] || saved[1], `neither tab saved; ${where}`);
                const winner = saved[0] ? 0 : 1;
                assert.ok((await readOwnFile(tabs[0], 'race.zs1')).equals(cliSet(demo, edits[winner]).bytes),
                    `the file holds the saving tab's edit; ${where}`);
                const other = results[1 - winner].dialog;
                assert.match(other, /race\.zs1 changed while this save was under way|race\.zs1 has changed on disk since it was loaded/, where);
                await answer(tabs[1 - winner], other.includes('Overwrite') ? 'btnNo' : 'btnOk');
            }
        }
    } finally {
        await Promise.all(tabs.map(tab => tab.close()));
    }
});

// Each case makes the page's storage fail in one way, through the browser's
// own IndexedDB: {init (runs before the page's scripts), reason (what the
// question must give as the browser's reason)}.
const storageFailures = [
    {
        name: 'a failing request',
        // Adding under a key that the store already holds fails the request.
        init: () => {
            const add = IDBObjectStore.prototype.add;
            IDBObjectStore.prototype.add = function (value) {
                return add.call(this, {...value, id: 1});
            };
        },
        seed: true,
        reason: /Key already exists in the object store/,
    },
    {
        name: 'a transaction aborted before its commit',
        init: () => {
            const add = IDBObjectStore.prototype.add;
            IDBObjectStore.prototype.add = function (value) {
                const request = add.call(this, value);
                request.addEventListener('success', () => request.transaction.abort());
                return request;
            };
        },
        reason: /the browser stopped the storage/,
    },
    {
        name: 'a quota error',
        // Chromium here does not hold IndexedDB to a quota set through the
        // DevTools protocol, so the browser's error is raised as the browser
        // raises it when the disk's share for the page is used up.
        init: () => {
            IDBObjectStore.prototype.add = function () {
                throw new DOMException('The operation failed because it would cause the application to exceed ' +
                    'its storage quota.', 'QuotaExceededError');
            };
        },
        reason: /exceed its storage quota/,
    },
];

storageFailures.forEach((failure, index) => {
    // A name of its own: a backup an earlier case kept of the same content
    // would make this save keep none, and so meet no failure of the storage.
    const name = `store${index}.zs1`;
    test(`a save asks whether to go on without a backup after ${failure.name}, with the browser's reason`, async () => {
        const page = await openWithPicker(browser, server.url, name, failure.init);
        try {
            if (failure.seed)  // a backup with the key that the failing request asks for
                await page.evaluate(() => Backups.keep('seed.zs1', null, {bytes: new Uint8Array([1])}).catch(() => {}));
            await writeOwnFile(page, name, demo);
            await loadInPlace(page, name);
            await type(page, 'txtGold', '4242');
            await save(page);
            const question = await dialogText(page);
            const [, reason] = question.match(new RegExp(`^The content that this save replaces in ${name.replace('.', '\\.')} cannot be kept in File > Backups: (.*[^.])\\.\n\nSave anyway, without a backup\\?$`, 's')) || [];
            assert.ok(reason, `the question: ${question}`);
            assert.match(reason, failure.reason);
            await answer(page, 'btnNo');
            await statusText(page, 'Nothing was written');
            assert.ok((await readOwnFile(page, name)).equals(demo));
            await save(page);
            await dialogText(page);
            await answer(page, 'btnYes');
            await statusText(page, `Saved into ${name}.`);
            assert.ok((await readOwnFile(page, name)).equals(cliSet(demo, {txtGold: '4242'}).bytes));
            assert.deepStrictEqual(page.problems, []);
        } finally {
            await page.close();
        }
    });
});

test('a file written while a save waits for an answer is not overwritten', async () => {
    const page = await openWithPicker(browser, server.url, 'late.zs1');
    try {
        await writeOwnFile(page, 'late.zs1', demo);
        await loadInPlace(page, 'late.zs1');
        const outside = Buffer.from(demo);
        outside.writeUInt16LE(4321, 5704);
        await writeOwnFile(page, 'late.zs1', outside);
        await type(page, 'txtGold', '9');
        await save(page);
        assert.match(await dialogText(page), /late\.zs1 has changed on disk since it was loaded/);
        // The emulator saves again while the question is open.
        const again = Buffer.from(outside);
        again.writeUInt16LE(1234, 5704);
        await writeOwnFile(page, 'late.zs1', again);
        await answer(page, 'btnYes');
        assert.match(await dialogText(page), /late\.zs1 changed while this save was under way[\s\S]*nothing was written/);
        await answer(page, 'btnOk');
        assert.ok((await readOwnFile(page, 'late.zs1')).equals(again));
    } finally {
        await page.close();
    }
});

// Each case makes one step of an in-place save fail: {init, expect (the
// warning), file (what the file then holds: 'before' or 'saved'), next
// (what the next save of the same values says)}.
const failingSteps = [
    {
        name: 'opening the file for writing',
        init: () => {
            const createWritable = FileSystemFileHandle.prototype.createWritable;
            FileSystemFileHandle.prototype.createWritable = function (options) {
                if (window.failNow)
                    return Promise.reject(new DOMException('The file is locked by another program.', 'NoModificationAllowedError'));
                return createWritable.call(this, options);
            };
        },
        expect: /^The savestate could not be saved\.\n\nstep\.zs1: The file is locked by another program; the file was left as it was\.$/,
        file: 'before',
    },
    {
        name: 'reading the file back after the write',
        init: () => {
            const getFile = FileSystemFileHandle.prototype.getFile;
            FileSystemFileHandle.prototype.getFile = function () {
                if (window.failNow && window.writtenOnce)
                    return Promise.reject(new DOMException('The file cannot be read.', 'NotReadableError'));
                return getFile.call(this);
            };
            const createWritable = FileSystemFileHandle.prototype.createWritable;
            FileSystemFileHandle.prototype.createWritable = async function (options) {
                const writable = await createWritable.call(this, options);
                const close = writable.close.bind(writable);
                writable.close = async () => {
                    await close();
                    window.writtenOnce = window.failNow;
                };
                return writable;
            };
        },
        expect: /^The savestate was saved, but reading it back failed \(The file cannot be read\), so the boxes show the values written\.$/,
        file: 'saved',
    },
];

for (const step of failingSteps) {
    test(`a save into the file says so when ${step.name} fails`, async () => {
        const page = await openWithPicker(browser, server.url, 'step.zs1', step.init);
        try {
            await writeOwnFile(page, 'step.zs1', demo);
            await loadInPlace(page, 'step.zs1');
            await page.evaluate(() => { window.failNow = true; });
            await type(page, 'txtJewel', '31');
            await save(page);
            assert.match(await dialogText(page), step.expect);
            await answer(page, 'btnOk');
            const expected = step.file === 'saved' ? cliSet(demo, {txtJewel: '31'}).bytes : demo;
            await page.evaluate(() => { window.failNow = false; });
            assert.ok((await readOwnFile(page, 'step.zs1')).equals(expected));
            if (step.file === 'saved') {
                // The page knows what it wrote: the next save asks nothing.
                await save(page);
                await statusText(page, 'Nothing to save');
            }
        } finally {
            await page.close();
        }
    });
}

test('a dropped file whose handle cannot be had opens, and its save downloads', async () => {
    const page = await openWithPicker(browser, server.url, 'unused.zs1', () => {
        DataTransferItem.prototype.getAsFileSystemHandle = () =>
            Promise.reject(new DOMException('The file was moved.', 'NotFoundError'));
    });
    try {
        await page.evaluate(data => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], 'dropped.zs4'));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, demo.toString('base64'));
        assert.strictEqual(await statusText(page, 'dropped.zs4'),
            'Loaded dropped.zs4. The browser gave no way to write into it (The file was moved). Save downloads the ' +
            'saved file.');
        await type(page, 'txtGold', '12');
        const downloaded = page.waitForEvent('download');
        await save(page);
        const download = await downloaded;
        assert.strictEqual(download.suggestedFilename(), 'dropped.zs4');
        assert.ok(fs.readFileSync(await download.path()).equals(cliSet(demo, {txtGold: '12'}).bytes));
    } finally {
        await page.close();
    }
});

test('a write landing after the save\'s last read and before the file is replaced is kept, and the save says so', async t => {
    // Another program writes the file once the page's new head is in the
    // browser's copy of it, before that copy would replace the file.
    const page = await openWithPicker(browser, server.url, 'swap.zs1', () => {
        const write = FileSystemWritableFileStream.prototype.write;
        FileSystemWritableFileStream.prototype.write = async function (data) {
            const result = await write.call(this, data);
            const outside = window.outsideWrite;
            window.outsideWrite = null;
            if (outside) {
                const other = await (await window.ownHandle('swap.zs1')).createWritable();
                await other.write(outside);
                await other.close();
            }
            return result;
        };
    });
    try {
        await writeOwnFile(page, 'swap.zs1', demo);
        await loadInPlace(page, 'swap.zs1');
        await type(page, 'txtGold', '2024');
        await save(page);
        await statusText(page, 'Saved into swap.zs1.');
        const gap = await page.evaluate(() => performance.getEntriesByName('vantorra-replaced').pop().startTime -
            performance.getEntriesByName('vantorra-last-look').pop().startTime);
        t.diagnostic(`from the last look to the file replaced: ${gap.toFixed(1)} ms`);

        const outside = cliSet(cliSet(demo, {txtGold: '2024'}).bytes, {txtJewel: '77'}).bytes;
        await page.evaluate(data => { window.outsideWrite = Uint8Array.from(atob(data), c => c.charCodeAt(0)); },
            outside.toString('base64'));
        await type(page, 'txtCredit', '5');
        await save(page);
        assert.match(await dialogText(page), /^The savestate could not be saved\.\n\nswap\.zs1 changed while this save was under way.*so nothing was written/s);
        await answer(page, 'btnOk');
        assert.ok((await readOwnFile(page, 'swap.zs1')).equals(outside), 'the other program\'s write is kept');
        await save(page);
        assert.match(await dialogText(page), /swap\.zs1 has changed on disk since it was loaded/);
        await answer(page, 'btnNo');
    } finally {
        await page.close();
    }
});

test('a question waiting in one tab holds up no other tab, and files of one name in two folders save apart', async () => {
    const tabs = {};
    try {
        tabs.asking = await openWithPicker(browser, server.url, 'dirA/x.zs1');
        tabs.same = await openWithPicker(browser, server.url, 'dirA/x.zs1');
        tabs.other = await openWithPicker(browser, server.url, 'dirB/x.zs1');
        await writeOwnFile(tabs.asking, 'dirA/x.zs1', demo);
        await writeOwnFile(tabs.asking, 'dirB/x.zs1', demo);
        await loadInPlace(tabs.asking, 'x.zs1');
        const outside = cliSet(demo, {'txtHit(1)': '3'}).bytes;
        await writeOwnFile(tabs.asking, 'dirA/x.zs1', outside);
        await loadInPlace(tabs.same, 'x.zs1');
        await loadInPlace(tabs.other, 'x.zs1');

        await type(tabs.asking, 'txtGold', '1');
        await save(tabs.asking);
        assert.match(await dialogText(tabs.asking), /x\.zs1 has changed on disk since it was loaded/);
        await type(tabs.same, 'txtJewel', '2');
        await save(tabs.same);
        await statusText(tabs.same, 'Saved into x.zs1.');
        await type(tabs.other, 'txtCredit', '3');
        await save(tabs.other);
        await statusText(tabs.other, 'Saved into x.zs1.');
        await answer(tabs.asking, 'btnYes');
        assert.match(await dialogText(tabs.asking), /x\.zs1 changed while this save was under way/);
        await answer(tabs.asking, 'btnOk');
        assert.ok((await readOwnFile(tabs.asking, 'dirA/x.zs1')).equals(cliSet(outside, {txtJewel: '2'}).bytes));
        assert.ok((await readOwnFile(tabs.asking, 'dirB/x.zs1')).equals(cliSet(demo, {txtCredit: '3'}).bytes));

        // File > Backups tells the two files apart.
        await tabs.other.click('[data-name=mnuFile]');
        await tabs.other.click('[data-name=mnuFileBackups]');
        await tabs.other.waitForSelector('dialog[data-name=dlgBackups][open] tr[data-name=backup]');
        const names = await tabs.other.$$eval('tr[data-name=backup]', rows => rows.map(row => row.cells[0].textContent));
        assert.deepStrictEqual(names.filter(name => name.startsWith('x.zs1')).sort(),
            ['x.zs1 (file 1 of this name)', 'x.zs1 (file 2 of this name)']);
    } finally {
        await Promise.all(Object.values(tabs).map(tab => tab.close()));
    }
});

test('the page says when another program or tab changes the file it holds', async () => {
    const page = await openWithPicker(browser, server.url, 'watched.zs1');
    try {
        await writeOwnFile(page, 'watched.zs1', demo);
        await loadInPlace(page, 'watched.zs1');
        await type(page, 'txtGold', '8');
        await save(page);
        await statusText(page, 'Saved into watched.zs1.');
        // Its own save is not taken for another program's: two looks later it still says saved.
        await page.waitForTimeout(7000);
        assert.strictEqual(await page.$eval('#status', status => status.textContent), 'Saved into watched.zs1.');
        await writeOwnFile(page, 'watched.zs1', demo);
        await page.waitForFunction(() => document.getElementById('status').textContent.includes(
            'watched.zs1 was changed by another program or tab'), null, {timeout: 0});
    } finally {
        await page.close();
    }
});

test('a backup made in an off-the-record context reads back after the save replaced the file', async () => {
    const context = await launchOffTheRecord();
    try {
        const page = await openWithPicker(context, server.url, 'private.zs1');
        await writeOwnFile(page, 'private.zs1', demo);
        await loadInPlace(page, 'private.zs1');
        await type(page, 'txtGold', '6');
        await save(page);
        await statusText(page, 'Saved into private.zs1.');
        const backup = await page.evaluate(async () => {
            const [newest] = (await Backups.list()).backups;
            return btoa(Array.from(new Uint8Array(await newest.content.arrayBuffer()), byte => String.fromCharCode(byte)).join(''));
        });
        assert.ok(Buffer.from(backup, 'base64').equals(demo), 'the backup holds the version the save replaced');
    } finally {
        await context.close();
    }
});
