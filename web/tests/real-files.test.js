// Saves into real files of the disk, in Chromium with a window on a
// virtual display of its own: a file reaches the page by a drop through
// the browser's own input, and the browser's question whether the page
// may write into it is answered from the keyboard, as a player answers it.
// Another program (vantorra-cli) writes the file inside the save's last
// step, and two browser profiles save one file at once.
'use strict';
const assert = require('assert');
const {execFileSync, spawn} = require('child_process');
const fs = require('fs');
const path = require('path');
const {after, before, test} = require('node:test');

const {launch, serve} = require('./browser.js');
const {demoBytes, cliShow, cliSet, cliSetFile, scratchFolder} = require('./tools.js');
const {box, save, dropFile, answer} = require('./actions.js');

let display;
let xvfb;
let server;
let demo;
let folder;

// An X display no one else uses.
async function startDisplay() {
    for (let number = 200 + Math.floor(Math.random() * 500); ; ++number) {
        if (fs.existsSync(`/tmp/.X11-unix/X${number}`) || fs.existsSync(`/tmp/.X${number}-lock`))
            continue;
        const started = spawn('Xvfb', [`:${number}`, '-screen', '0', '2048x768x24', '-nolisten', 'tcp'], {stdio: 'ignore'});
        while (started.exitCode === null && !fs.existsSync(`/tmp/.X11-unix/X${number}`))
            await new Promise(resolve => setTimeout(resolve, 100));
        if (started.exitCode === null)
            return {name: `:${number}`, process: started};
    }
}

before(async () => {
    xvfb = await startDisplay();
    display = xvfb.name;
    server = await serve();
    demo = demoBytes();
    folder = scratchFolder();
});

after(async () => {
    await server.close();
    xvfb.process.kill();
    fs.rmSync(folder, {recursive: true, force: true});
});

// A page of the served editor in a browser of its own, its window at left.
async function openBrowser(left) {
    const context = await launch({display, left});
    const page = await context.newPage();
    page.windowLeft = left;
    // Tells the test when the page waits for the browser's question.
    await page.addInitScript(() => {
        const request = FileSystemHandle.prototype.requestPermission;
        FileSystemHandle.prototype.requestPermission = async function (options) {
            window.askingToWrite = true;
            try {
                return await request.call(this, options);
            } finally {
                window.askingToWrite = false;
            }
        };
    });
    await page.goto(server.url);
    await page.waitForSelector('html[data-ready=true]');
    return {context, page};
}

const status = page => page.$eval('#status', element => element.textContent);

// Closes the open message, or answers No to the open question.
async function dismiss(page) {
    const kind = await page.$eval('#dlgMessage', dialog => (dialog.open ? dialog.dataset.kind : null));
    if (kind)
        await answer(page, kind === 'question' ? 'btnNo' : 'btnOk');
}

async function loadByDrop(page, file) {
    await page.$eval('#status', element => { element.textContent = ''; });
    await dropFile(page, file);
    await page.waitForFunction(() => document.getElementById('dlgMessage').open ||
        document.getElementById('status').textContent.startsWith('Loaded'), null, {timeout: 0});
    if (await page.$eval('#dlgMessage', dialog => dialog.open))
        await answer(page, 'btnYes');  // the edits of a save that lost: thrown away
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('Save writes back'),
        null, {timeout: 0});
}

// Saves and answers the browser's question with "Save changes" (its
// Cancel has the focus): the keys go to the window under the pointer.
async function saveGranting(page) {
    await save(page);
    await page.waitForFunction(() => window.askingToWrite, null, {timeout: 0});
    const keys = {env: {...process.env, DISPLAY: display}};
    execFileSync('xdotool', ['mousemove', String(page.windowLeft + 400), '400'], keys);
    while (await page.evaluate(() => window.askingToWrite)) {
        await page.waitForTimeout(2000);  // time for the question to be drawn
        if (await page.evaluate(() => window.askingToWrite))
            execFileSync('xdotool', ['key', 'Tab', 'Return'], keys);
    }
}

// Waits until the page's save has ended; its status and open message.
async function outcome(page) {
    await page.waitForFunction(() => document.getElementById('dlgMessage').open ||
        !document.documentElement.classList.contains('busy'), null, {timeout: 0});
    return page.evaluate(() => {
        const dialog = document.getElementById('dlgMessage');
        return {status: document.getElementById('status').textContent,
            dialog: dialog.open ? dialog.querySelector('p').textContent : null};
    });
}

test('vantorra-cli writing the file after the save\'s last read, before the file is replaced, keeps its write', async t => {
    const file = path.join(folder, 'slot.zs1');
    fs.writeFileSync(file, demo);
    const {context, page} = await openBrowser(0);
    try {
        const swaps = [];
        await page.exposeFunction('writeFromOutside', () => {
            swaps.push(fs.readdirSync(folder).filter(name => name.startsWith('slot.zs1') && name.endsWith('.crswap')));
            cliSetFile(file, {txtJewel: '77'});
        });
        // Once the new head is in the browser's copy of the file, and only when the test says so.
        await page.evaluate(() => {
            const write = FileSystemWritableFileStream.prototype.write;
            FileSystemWritableFileStream.prototype.write = async function (data) {
                const result = await write.call(this, data);
                if (window.outsideNow) {
                    window.outsideNow = false;
                    await window.writeFromOutside();
                }
                return result;
            };
        });
        await loadByDrop(page, file);
        await page.fill(box('txtGold'), '1');
        await saveGranting(page);
        assert.strictEqual((await outcome(page)).status, 'Saved into slot.zs1.');
        const first = fs.readFileSync(file);
        assert.ok(first.equals(cliSet(demo, {txtGold: '1'}).bytes));

        await page.evaluate(() => { window.outsideNow = true; });
        await page.fill(box('txtCredit'), '5');
        await save(page);
        const {dialog} = await outcome(page);
        t.diagnostic(`swap files while vantorra-cli wrote: ${JSON.stringify(swaps)}`);
        assert.deepStrictEqual(swaps.map(found => found.length), [1], 'vantorra-cli wrote while the browser\'s copy stood');
        assert.match(dialog, /slot\.zs1 changed while this save was under way.*so nothing was written/s);
        assert.ok(fs.readFileSync(file).equals(cliSet(first, {txtJewel: '77'}).bytes), 'vantorra-cli\'s write is kept');
        assert.deepStrictEqual(fs.readdirSync(folder).filter(name => name.endsWith('.crswap')), []);
    } finally {
        await context.close();
    }
});

test('two browser profiles saving one file at once: never an edit lost without a word to the tab that lost it', async t => {
    const file = path.join(folder, 'race.zs1');
    fs.writeFileSync(file, demo);
    const sides = [await openBrowser(0), await openBrowser(1024)];
    const edits = [{txtGold: '111'}, {txtJewel: '222'}];
    try {
        // Each profile lets the page write into the file once.
        for (const [index, {page}] of sides.entries()) {
            await loadByDrop(page, file);
            await page.fill(box(Object.keys(edits[index])[0]), '5');
            await saveGranting(page);
            await outcome(page);
        }
        let bothSaid = 0;
        const tries = 6;
        for (let attempt = 0; attempt < tries; ++attempt) {
            fs.writeFileSync(file, demo);
            for (const [index, {page}] of sides.entries()) {
                await loadByDrop(page, file);
                const [[name, text]] = Object.entries(edits[index]);
                await page.fill(box(name), text);
            }
            const order = attempt % 2 ? [...sides].reverse() : sides;
            await Promise.all(order.map(({page}) => save(page)));
            const first = await Promise.all(sides.map(({page}) => outcome(page)));
            const saidSaved = first.map(result => result.status === 'Saved into race.zs1.');
            if (saidSaved[0] && saidSaved[1])
                ++bothSaid;
            // A tab whose edit the file does not hold says so at once, or
            // once it next looks at its file (every few seconds).
            const held = cliShow(fs.readFileSync(file));
            for (const [index, {page}] of sides.entries()) {
                const [[name, text]] = Object.entries(edits[index]);
                if (held[name] === text)
                    continue;
                await page.waitForFunction(() => document.getElementById('dlgMessage').open ||
                    !document.getElementById('status').textContent.startsWith('Saved into'), null, {timeout: 120000})
                    .catch(async () => assert.fail(`try ${attempt + 1}: tab ${index + 1}'s edit is lost and it ` +
                        `still says "${await status(page)}" (first: ${JSON.stringify(first)})`));
            }
            for (const {page} of sides)
                await dismiss(page);
        }
        t.diagnostic(`both profiles said "Saved" at first in ${bothSaid} of ${tries} tries`);
    } finally {
        await Promise.all(sides.map(({context}) => context.close()));
    }
});
