// A savestate of 256 MiB (mostly a hole in the disk), far more than the
// page holds, loads and saves in place and as a download with the
// renderer's memory growing by less than 100 MB, and the saved bytes are
// what vantorra-cli set makes of it; two saves keep its rest once among
// the backups. No step has a deadline: the runner's own is the only one
// (how long these take is measured on 1 GiB by the page's benchmark).
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const {after, before, test} = require('node:test');

const VantorraCore = require('../page/core.js');
const {coreModule, launch, serve} = require('./browser.js');
const {demoBytes, cliShow, cliSetFile, scratchFolder} = require('./tools.js');
const {rendererGrowth} = require('./memory.js');
const {box, loadThroughInput, shownTexts, type, save, statusText, openWithPicker, dialogText, answer} = require('./actions.js');

const size = 256 << 20;
const memoryLimit = 100 * 1000 * 1000;
// Bytes far beyond the head, which a save must keep where they are.
const marks = [[200 << 20, 'the middle'], [size - 8, 'the end!']];
const edits = {'txtGold': '31337', 'txtLevel(0)': '42'};

let browser;
let server;
let demo;
let folder;
let headSize;

before(async () => {
    browser = await launch();
    server = await serve();
    demo = demoBytes();
    folder = scratchFolder();
    headSize = (await VantorraCore.create(require(coreModule))).design().stateHeadSize;
});

after(async () => {
    await browser.close();
    await server.close();
    fs.rmSync(folder, {recursive: true, force: true});
});

// The big savestate as a sparse file on the disk; with edits, as
// vantorra-cli set leaves it.
function bigFile(name, withEdits) {
    const file = path.join(folder, name);
    const descriptor = fs.openSync(file, 'w');
    try {
        fs.writeSync(descriptor, demo, 0, demo.length, 0);
        for (const [at, text] of marks)
            fs.writeSync(descriptor, Buffer.from(text), 0, text.length, at);
        fs.ftruncateSync(descriptor, size);
    } finally {
        fs.closeSync(descriptor);
    }
    if (withEdits)
        cliSetFile(file, withEdits);
    return file;
}

const pieceSize = 16 << 20;

// The files of this size that the browser keeps for pages' own file systems.
function ownFilesOfSize(profile, wanted) {
    return fs.readdirSync(profile, {recursive: true})
        .map(name => path.join(profile, name))
        .filter(file => file.includes(`${path.sep}File System${path.sep}`) &&
            fs.statSync(file, {throwIfNoEntry: false})?.isFile() && fs.statSync(file).size === wanted);
}

function sameFiles(first, second) {
    if (fs.statSync(first).size !== fs.statSync(second).size)
        return false;
    const [x, y] = [first, second].map(file => fs.openSync(file, 'r'));
    const [p, q] = [Buffer.alloc(pieceSize), Buffer.alloc(pieceSize)];
    try {
        for (let at = 0; at < size; at += pieceSize) {
            fs.readSync(x, p, 0, pieceSize, at);
            fs.readSync(y, q, 0, pieceSize, at);
            if (!p.equals(q))
                return false;
        }
        return true;
    } finally {
        fs.closeSync(x);
        fs.closeSync(y);
    }
}

async function edit(page) {
    for (const [name, text] of Object.entries(edits))
        await type(page, name, text);
}

test('a 256 MiB savestate loads and saves in place like a small one, its backups keeping its rest once', async t => {
    const page = await openWithPicker(browser, server.url, 'big.zs1');
    page.setDefaultTimeout(0);
    try {
        await page.evaluate(async ({data, marks, size}) => {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle('big.zs1', {create: true});
            const writable = await handle.createWritable();
            await writable.write(Uint8Array.from(atob(data), c => c.charCodeAt(0)));
            for (const [at, text] of marks)
                await writable.write({type: 'write', position: at, data: text});
            await writable.truncate(size);
            await writable.close();
        }, {data: demo.toString('base64'), marks, size});

        const {growth} = await rendererGrowth(browser.profile, async () => {
            await page.keyboard.press('Control+o');
            await statusText(page, 'Loaded big.zs1');
            assert.deepStrictEqual(await shownTexts(page), cliShow(demo));
            await edit(page);
            await save(page);
            await statusText(page, 'Saved into big.zs1.');
        });
        t.diagnostic(`the renderer grew by ${(growth / 1e6).toFixed(1)} MB`);
        assert.ok(growth < memoryLimit, `the renderer grew by ${(growth / 1e6).toFixed(1)} MB`);

        // The browser keeps the origin's private files as plain files in
        // its profile; reading the saved one there is far quicker than
        // through the page.
        const saved = ownFilesOfSize(browser.profile, size);
        assert.strictEqual(saved.length, 1, `files of 256 MiB among the page's own: ${saved}`);
        assert.ok(sameFiles(saved[0], bigFile('expected.zs1', edits)), 'the file holds what vantorra-cli saves');

        // A second save keeps a second backup, which shares the first one's rest.
        await type(page, 'txtJewel', '9');
        await page.$eval('#status', status => { status.textContent = ''; });  // the first save's words
        await save(page);
        await statusText(page, 'Saved into big.zs1.');
        const kept = await page.evaluate(() => new Promise((resolve, reject) => {
            const opening = indexedDB.open('vantorra-editor');
            opening.onerror = () => reject(opening.error);
            opening.onsuccess = () => {
                const transaction = opening.result.transaction(['backups', 'rests']);
                const backups = transaction.objectStore('backups').count();
                const rests = transaction.objectStore('rests').count();
                transaction.oncomplete = () => resolve([backups.result, rests.result]);
            };
        }));
        assert.deepStrictEqual(kept, [2, 1], 'two backups, one copy of the rest');
        await page.click('[data-name=mnuFile]');
        await page.click('[data-name=mnuFileBackups]');
        await page.waitForSelector('dialog[data-name=dlgBackups][open] tr[data-name=backup]');
        assert.match(await page.$eval('[data-name=storageUsed]', note => note.textContent),
            new RegExp(`take ${(size + headSize).toLocaleString('en')} bytes`));
        const downloaded = page.waitForEvent('download');
        await page.click('tr[data-name=backup]:last-child button[aria-label^=Download]');
        assert.ok(sameFiles(await (await downloaded).path(), bigFile('original.zs1')), 'the first backup is the file as it was');
    } finally {
        await page.close();
    }
});

test('a 256 MiB savestate loads and saves as a download like a small one', async t => {
    const page = await openWithPicker(browser, server.url, 'unused.zs2');
    page.setDefaultTimeout(0);
    const file = bigFile('big.zs2');
    try {
        let download;
        const {growth} = await rendererGrowth(browser.profile, async () => {
            await loadThroughInput(page, file);
            await edit(page);
            const downloaded = page.waitForEvent('download');
            await save(page);
            download = await downloaded;
            assert.match(await dialogText(page), /downloads, named big\.zs2/);
            await answer(page, 'btnOk');
            await download.path();
        });
        t.diagnostic(`the renderer grew by ${(growth / 1e6).toFixed(1)} MB`);
        assert.ok(growth < memoryLimit, `the renderer grew by ${(growth / 1e6).toFixed(1)} MB`);
        assert.ok(sameFiles(await download.path(), bigFile('expected.zs2', edits)), 'the download holds what vantorra-cli saves');
        await download.delete();
        assert.strictEqual(await page.inputValue(box('txtGold')), edits.txtGold);
    } finally {
        await page.close();
    }
});
