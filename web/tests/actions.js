// What a person does on the page, and what the tests read back from it.
'use strict';
const path = require('path');

const box = name => `input[data-name="${name}"]`;

async function loadThroughInput(page, file) {
    await page.setInputFiles('#fileInput', file);
    await page.waitForFunction(name => document.getElementById('status').textContent.includes(name),
        path.basename(file));
}

async function shownTexts(page) {
    return page.$$eval('input.box', inputs => Object.fromEntries(inputs.map(input => [input.dataset.name, input.value])));
}

// Waits for the open message or question; returns its text.
async function dialogText(page) {
    const dialog = await page.waitForSelector('dialog[data-name=dlgMessage][open]');
    return dialog.$eval('p', p => p.textContent);
}

// Answers the open dialog; returns once the command has gone on to its end
// or to its next dialog.
async function answer(page, button) {
    const shown = await page.$eval('#dlgMessage', dialog => dialog.dataset.shown);
    await page.click(`dialog[data-name=dlgMessage][open] [data-name=${button}]`);
    await page.waitForFunction(before => {
        const dialog = document.getElementById('dlgMessage');
        if (dialog.open)
            return dialog.dataset.shown !== before;
        return !document.documentElement.classList.contains('busy');
    }, shown);
}

// Types into a box as a person does, on the page that holds it.
async function type(page, name, text) {
    const pane = await page.$eval(box(name), input => input.closest('[role=tabpanel]').getAttribute('aria-labelledby'));
    await page.click(`#${pane}`);
    await page.click(box(name), {clickCount: 3});
    await page.keyboard.press('Backspace');
    await page.keyboard.type(text);
}

function countDownloads(page) {
    const downloads = [];
    page.on('download', download => downloads.push(download));
    return downloads;
}

async function save(page) {
    await page.keyboard.press('Control+s');
}

async function statusText(page, fragment) {
    await page.waitForFunction(text => document.getElementById('status').textContent.includes(text), fragment);
    return page.$eval('#status', status => status.textContent);
}

// In the page: the handle of a file of the origin-private file system by
// its path ("folder/name.zs1"), made with its folders when create is set.
function ownHandle() {
    window.ownHandle = async (filePath, create = false) => {
        const parts = filePath.split('/');
        let folder = await navigator.storage.getDirectory();
        for (const part of parts.slice(0, -1))
            folder = await folder.getDirectoryHandle(part, {create});
        return folder.getFileHandle(parts[parts.length - 1], {create});
    };
}

// Opens the served page with File > Load's picker handing out the handle
// of fileName (a path) in the origin-private file system, the same
// interface a picked file's handle has. init runs before the page's scripts.
async function openWithPicker(context, url, fileName, init = () => {}) {
    const page = await context.newPage();
    page.requests = [];
    page.problems = [];
    page.on('request', request => page.requests.push(request.url()));
    page.on('console', message => message.type() === 'error' && page.problems.push(message.text()));
    page.on('pageerror', error => page.problems.push(error.message));
    await page.addInitScript(ownHandle);
    await page.addInitScript(name => {
        window.showOpenFilePicker = async () => [await window.ownHandle(name)];
    }, fileName);
    await page.addInitScript(init);
    await page.goto(url);
    await page.waitForSelector('html[data-ready=true]');
    return page;
}

// Drops a file of the disk on the page as the system does, through the
// browser's own input: the page gets a handle of the real file (to read;
// writing would need the browser's permission prompt answered).
async function dropFile(page, file) {
    const session = await page.context().newCDPSession(page);
    try {
        const data = {items: [], files: [file], dragOperationsMask: 1};
        for (const type of ['dragEnter', 'dragOver', 'drop'])
            await session.send('Input.dispatchDragEvent', {type, x: 100, y: 100, data});
    } finally {
        await session.detach();
    }
}

// Bytes cross into the page as base64: a list of numbers is slow.
function writeOwnFile(page, name, bytes) {
    return page.evaluate(async ([fileName, data]) => {
        const handle = await window.ownHandle(fileName, true);
        const writable = await handle.createWritable();
        await writable.write(Uint8Array.from(atob(data), c => c.charCodeAt(0)));
        await writable.close();
    }, [name, Buffer.from(bytes).toString('base64')]);
}

async function readOwnFile(page, name) {
    return Buffer.from(await page.evaluate(async fileName => {
        const handle = await window.ownHandle(fileName);
        const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
        return btoa(Array.from(bytes, byte => String.fromCharCode(byte)).join(''));
    }, name), 'base64');
}

module.exports = {box, loadThroughInput, shownTexts, dialogText, answer, type, countDownloads, save, statusText,
    openWithPicker, dropFile, writeOwnFile, readOwnFile};
