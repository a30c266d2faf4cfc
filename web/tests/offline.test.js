// The page's other forms in Debian's Chromium: the one self-contained file
// opened from the disk, and the published page kept by its service worker,
// installable with file handlers.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const {after, before, test} = require('node:test');

const {repo, launch, serve, openPage} = require('./browser.js');
const {demoBytes, cliShow, cliSet, scratchFolder} = require('./tools.js');

const build = process.env.VANTORRA_WEB_BUILD || path.join(repo, 'build-web');
const oneFile = path.join(build, 'vantorra-editor.html');
const site = path.join(build, 'site');
const slotExtensions = ['.zst', ...Array.from({length: 9}, (_, i) => `.zs${i + 1}`)];
const edits = {txtGold: '12345', txtPetals: '77'};  // boxes of the page shown first

let browser;
let demo;
let folder;

before(async () => {
    browser = await launch();
    demo = demoBytes();
    folder = scratchFolder();
});

after(async () => {
    await browser.close();
    fs.rmSync(folder, {recursive: true, force: true});
});

async function shownTexts(page) {
    return page.$$eval('input.box', inputs => Object.fromEntries(inputs.map(input => [input.dataset.name, input.value])));
}

async function fill(page, texts) {
    for (const [name, text] of Object.entries(texts))
        await page.fill(`input[data-name="${name}"]`, text);
}

async function statusIncludes(page, fragment) {
    await page.waitForFunction(text => document.getElementById('status').textContent.includes(text), fragment);
}

// Loads the demo through the file input, edits, saves as a download; returns its bytes.
async function loadEditDownload(page) {
    const file = path.join(folder, 'Vantorra.zs1');
    fs.writeFileSync(file, demo);
    await page.setInputFiles('#fileInput', file);
    await statusIncludes(page, 'Loaded Vantorra.zs1');
    assert.deepStrictEqual(await shownTexts(page), cliShow(demo));
    await fill(page, edits);
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
    assert.strictEqual(download.suggestedFilename(), 'Vantorra.zs1');
    return fs.readFileSync(await download.path());
}

test('the one file, opened from the disk, loads the demo and downloads what vantorra-cli set writes', async () => {
    const page = await openPage(browser, 'file://' + oneFile);
    assert.deepStrictEqual(await loadEditDownload(page), cliSet(demo, edits).bytes);
    // Everything is inside: data: pictures and nothing else asked for.
    assert.deepStrictEqual(page.requests.filter(url => !url.startsWith('data:') && url !== 'file://' + oneFile), []);
    assert.deepStrictEqual(page.problems, []);
    assert.strictEqual(await page.$$eval('link[rel=manifest]', links => links.length), 0, 'no manifest from the disk');
    assert.match(await page.$eval('details.howto', details => details.textContent), /File > Save/);
    await page.close();
});

test('served, the published page works offline after the first visit', async () => {
    const server = await serve(site);
    const context = await launch();
    try {
        const page = await openPage(context, server.url);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        await context.setOffline(true);
        await page.reload();
        await page.waitForSelector('html[data-ready=true]');
        assert.deepStrictEqual(await loadEditDownload(page), cliSet(demo, edits).bytes);
        assert.deepStrictEqual(page.problems, []);
        // The first visit says nothing about a new version.
        assert.doesNotMatch(await page.$eval('#status', status => status.textContent), /new version/);
    } finally {
        await context.close();
        await server.close();
    }
});

test('a visitor kept by the worker is told when a new version is published', async () => {
    const copy = path.join(folder, 'site');
    fs.cpSync(site, copy, {recursive: true});
    const server = await serve(copy);
    const context = await launch();
    try {
        const page = await openPage(context, server.url);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        const worker = path.join(copy, 'sw.js');
        fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/^const version = "(.*)";$/m, 'const version = "$1-next";'));
        await page.reload();
        await statusIncludes(page, 'A new version of the editor is ready: reload the page to use it.');
        assert.deepStrictEqual(page.problems, []);
    } finally {
        await context.close();
        await server.close();
    }
});

test('the installed page names its file handlers, and a savestate handed to it opens and saves in place', async () => {
    const server = await serve(site);
    const context = await launch();
    try {
        const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
        assert.deepStrictEqual(manifest.file_handlers.map(handler => Object.values(handler.accept).flat()), [slotExtensions]);
        assert.ok(manifest.icons.some(icon => icon.sizes === '512x512'));

        // The browser's launch queue, as an installed page gets it when the file manager opens a savestate.
        await context.addInitScript(() => Object.defineProperty(window, 'launchQueue', {
            value: {setConsumer: consumer => { window.launchConsumer = consumer; }}, configurable: true,
        }));
        const page = await openPage(context, server.url);
        assert.strictEqual(await page.$eval('link[rel=manifest]', link => link.getAttribute('href')), 'manifest.webmanifest');
        await page.evaluate(async bytes => {
            const folder = await navigator.storage.getDirectory();
            const handle = await folder.getFileHandle('Vantorra.zs2', {create: true});
            const writable = await handle.createWritable();
            await writable.write(new Uint8Array(bytes));
            await writable.close();
            window.launchConsumer({files: [handle]});
        }, [...demo]);
        await statusIncludes(page, 'Loaded Vantorra.zs2. Save writes back into this file.');
        assert.deepStrictEqual(await shownTexts(page), cliShow(demo));
        await fill(page, edits);
        await page.keyboard.press('Control+s');
        await statusIncludes(page, 'Saved into Vantorra.zs2');
        const saved = await page.evaluate(async () => {
            const folder = await navigator.storage.getDirectory();
            const file = await (await folder.getFileHandle('Vantorra.zs2')).getFile();
            return [...new Uint8Array(await file.arrayBuffer())];
        });
        assert.deepStrictEqual(Buffer.from(saved), cliSet(demo, edits).bytes);
        assert.deepStrictEqual(page.problems, []);
    } finally {
        await context.close();
        await server.close();
    }
});
