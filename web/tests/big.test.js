// A savestate of 1 GiB (mostly a hole in the disk) loads and saves in
// place and as a download with the renderer's memory growing by less than
// 100 MB, and the saved bytes are what vantorra-cli set makes of it.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const {after, before, test} = require('node:test');

const {launch, serve} = require('./browser.js');
const {demoBytes, cliShow, cliSetFile, scratchFolder} = require('./tools.js');
const {rendererGrowth} = require('./memory.js');
const {box, loadThroughInput, shownTexts, type, save, statusText, openWithPicker, dialogText, answer} = require('./actions.js');

const size = 1 << 30;
const memoryLimit = 100 * 1000 * 1000;
// Bytes far beyond the head, which a save must keep where they are.
const marks = [[600 * (1 << 20), 'the middle'], [size - 8, 'the end!']];
const edits = {'txtGold': '31337', 'txtLevel(0)': '42'};

let browser;
let server;
let demo;
let folder;

before(async () => {
    browser = await launch();
    server = await serve();
    demo = demoBytes();
    folder = scratchFolder();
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

test('a 1 GiB savestate loads and saves in place like a small one', async t => {
    const page = await openWithPicker(browser, server.url, 'big.zs1');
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
        assert.strictEqual(saved.length, 1, `files of 1 GiB among the page's own: ${saved}`);
        assert.ok(sameFiles(saved[0], bigFile('expected.zs1', edits)), 'the file holds what vantorra-cli saves');
        await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry('big.zs1'));
    } finally {
        await page.close();
    }
});

test('a 1 GiB savestate loads and saves as a download like a small one', async t => {
    const page = await openWithPicker(browser, server.url, 'unused.zs2');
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
