// Saving into a file when something else is going on: two tabs saving one
// file at once, a storage that fails, a file that changes or cannot be
// reached at the wrong moment. The page is served from 127.0.0.1 and its
// files are handles from the origin-private file system.
'use strict';
const assert = require('assert');
const fs = require('fs');
const {after, before, test} = require('node:test');

const {launch, serve} = require('./browser.js');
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

async function loadInPlace(page, name) {
    await page.keyboard.press('Control+o');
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
                assert.match(other, /Another tab of this page is saving into race\.zs1 right now|race\.zs1 has changed on disk since it was loaded/, where);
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
                await page.evaluate(() => Backups.keep('seed.zs1', new Blob(['seed'])).catch(() => {}));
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
            'saved file under the same name.');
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
