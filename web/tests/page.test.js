// The page in Debian's Chromium: loading, saving as a download and in
// place, refusals and questions, backups, the keyboard, and the places of
// the controls, each checked against vantorra-cli and the form's design.
'use strict';
const assert = require('assert');
const {execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {test} = require('node:test');

const {dist, serve, fileUrl, openPage} = require('./browser.js');
const {pageFixture} = require('./fixture.js');
const {cliShow, cliSet} = require('./tools.js');
const {box, loadThroughInput, shownTexts, dialogText, answer, type, countDownloads, save, statusText, openWithPicker,
    writeOwnFile, readOwnFile} = require('./actions.js');

let browser;
let design;
let demo;
let folder;
pageFixture(made => ({browser, design, demo, folder} = made));

const boxes = () => design.fields.map(field => field.box);

function stateFile(name, bytes) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    return file;
}

test('loading the demo through the file input shows what vantorra-cli shows, named and marked like the window', async () => {
    const page = await openPage(browser);
    await loadThroughInput(page, stateFile('demo.zs1', demo));
    assert.deepStrictEqual(await shownTexts(page), cliShow(demo));

    // Boxes carry the window's accessible names and their labels.
    await page.click('#tab-3');
    assert.strictEqual(await page.getByRole('textbox', {name: 'Dog: Level'}).getAttribute('data-name'), 'txtLevel(1)');
    await page.click('#tab-2');
    assert.strictEqual(await page.getByRole('textbox', {name: 'Boy: HP (right)'}).getAttribute('data-name'), 'txtHPR(0)');
    await page.click('#tab-1');
    assert.strictEqual(await page.$eval('label[for="txtPetals"]', label => label.textContent), '# Petals:');
    assert.strictEqual(await page.$$eval('input[type=file]', inputs => inputs.length), 1);
    assert.strictEqual(await page.title(), `demo.zs1 \u2014 ${design.title}`);

    // A box that a save would not store as it reads is tinted, with the
    // reason as its tooltip, as in the window.
    await type(page, 'txtLevel(0)', '.5');
    assert.deepStrictEqual(await page.$eval(box('txtLevel(0)'), input => [input.className, input.title]),
        ['box marked', 'reads as 0.5; a save stores 0']);
    await type(page, 'txtLevel(0)', '-1');
    assert.strictEqual(await page.$eval(box('txtLevel(0)'), input => input.title), 'a save will refuse this: -1 is not between 0 and 255');
    await type(page, 'txtLevel(0)', '25');
    assert.deepStrictEqual(await page.$eval(box('txtLevel(0)'), input => [input.className, input.title]), ['box', '']);

    // Nothing but the page's own files was asked for, and nothing complained.
    const own = 'file://' + dist + '/';
    assert.deepStrictEqual(page.requests.filter(url => !url.startsWith(own)), []);
    assert.deepStrictEqual(page.problems, []);
    await page.close();
});

test('typing limits keep what fits of typed and pasted text, not of what a load shows', async () => {
    const page = await openPage(browser);
    const wide = Buffer.from(demo);
    wide.writeUInt16LE(65535, 5714);  // the Boy's attack, a box of three characters
    await loadThroughInput(page, stateFile('wide.zs1', wide));
    const attack = box('txtAttack(0)');
    assert.strictEqual(await page.inputValue(attack), '65535');
    await page.click('#tab-2');
    await page.click(attack);
    await page.keyboard.press('End');
    await page.keyboard.type('9');
    assert.strictEqual(await page.inputValue(attack), '65535', 'typing beyond the limit is refused');
    await page.keyboard.press('Backspace');
    assert.strictEqual(await page.inputValue(attack), '6553', 'shortening is allowed');
    await page.keyboard.press('Control+a');
    await page.keyboard.insertText('1234');
    assert.strictEqual(await page.inputValue(attack), '123', 'text typed in one piece keeps what fits');
    await page.keyboard.press('Home');
    await page.keyboard.type('7');
    assert.strictEqual(await page.inputValue(attack), '123', 'nothing fits, so nothing is added');
    // A paste takes as much as fits.
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.$eval(attack, input => {
        const data = new DataTransfer();
        data.setData('text/plain', '98765');
        input.dispatchEvent(new InputEvent('beforeinput', {inputType: 'insertFromPaste', dataTransfer: data, cancelable: true, bubbles: true}));
    });
    assert.strictEqual(await page.inputValue(attack), '129');
    await page.close();
});

test('a save downloads the bytes vantorra-cli saves, and a save that changes nothing downloads nothing', async () => {
    const page = await openPage(browser);
    const downloads = countDownloads(page);
    await loadThroughInput(page, stateFile('slot.zs3', demo));
    await save(page);
    await statusText(page, 'Nothing to save');
    assert.strictEqual(downloads.length, 0);

    const edits = {'txtGold': '99999', 'txtLevel(1)': '41', 'txtHPR(0)': '', 'txtAttack(1)': '-5', 'txtPetals': '2.5e3'};
    for (const [name, text] of Object.entries(edits))
        await type(page, name, text);
    await page.click('#tab-1');
    await page.check('input[data-name=chkWeap]');
    await page.check('input[data-name=chkSp]');
    const downloaded = page.waitForEvent('download');
    await page.click('[data-name=mnuFile]');
    await page.click('[data-name=mnuFileSave]');
    const download = await downloaded;
    assert.strictEqual(download.suggestedFilename(), 'slot.zs3');
    const expected = cliSet(demo, edits, ['--fill', 'weapons,special']);
    assert.ok(fs.readFileSync(await download.path()).equals(expected.bytes), 'the downloaded bytes are what vantorra-cli saves');
    assert.match(await dialogText(page), /downloads, named slot\.zs3\. Where the downloads already hold a file of that name, the browser may add a number to the new one's name: take the newest\.[\s\S]*replace the old one/);
    await answer(page, 'btnOk');
    assert.deepStrictEqual(await shownTexts(page), expected.texts, 'the boxes show what the download holds');

    // The next save starts from the downloaded version: nothing changed.
    await save(page);
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Nothing to save'));
    assert.strictEqual(downloads.length, 1);
    await page.close();
});

test('where the browser keeps no backups, a save asks before it goes on without one', async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => Object.defineProperty(window, 'indexedDB', {value: undefined}));
    await page.goto(fileUrl());
    await page.waitForSelector('html[data-ready=true]');
    const downloads = countDownloads(page);
    await loadThroughInput(page, stateFile('nobackup.zs1', demo));
    await type(page, 'txtGold', '5');
    await save(page);
    assert.match(await dialogText(page), /cannot be kept in File > Backups: this browser keeps no storage for pages\.\n\nSave anyway, without a backup\?/);
    await answer(page, 'btnNo');
    await statusText(page, 'Nothing was written');
    assert.strictEqual(downloads.length, 0);
    await save(page);
    await dialogText(page);
    const downloaded = page.waitForEvent('download');
    await answer(page, 'btnYes');
    assert.ok(fs.readFileSync(await (await downloaded).path()).equals(cliSet(demo, {txtGold: '5'}).bytes));
    await page.close();
});

test('a bad value is named by its page and label and nothing is saved', async () => {
    const page = await openPage(browser);
    const downloads = countDownloads(page);
    await loadThroughInput(page, stateFile('bad.zs1', demo));
    await type(page, 'txtGold', '1');
    await type(page, 'txtLevel(1)', '-1');
    await page.click('#tab-1');
    await save(page);
    assert.strictEqual(await dialogText(page), 'The savestate could not be saved.\n\nDog: Level: -1 is not between 0 and 255');
    await answer(page, 'btnOk');
    assert.strictEqual(await page.$eval('[role=tab][aria-selected=true]', tab => tab.textContent), 'Dog');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.name), 'txtLevel(1)');
    assert.strictEqual(downloads.length, 0);
    await page.close();
});

test('a file that does not start like a savestate is written only after a question', async () => {
    const page = await openPage(browser);
    const downloads = countDownloads(page);
    const plain = Buffer.alloc(design.stateHeadSize + 10, 7);
    await loadThroughInput(page, stateFile('plain.zs1', plain));
    assert.match(await dialogText(page), /plain\.zs1 does not start like a Zsnes savestate/);
    await answer(page, 'btnOk');
    await type(page, 'txtJewel', '12');
    await save(page);
    assert.match(await dialogText(page), /does not start like a Zsnes savestate\.\n\nWrite the values shown here into it anyway\?/);
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.name), 'btnNo', 'No is the default');
    await answer(page, 'btnNo');
    assert.strictEqual(downloads.length, 0);

    await save(page);
    await dialogText(page);
    const downloaded = page.waitForEvent('download');
    await answer(page, 'btnYes');
    const expected = cliSet(plain, {txtJewel: '12'}, ['--force']);
    assert.ok(fs.readFileSync(await (await downloaded).path()).equals(expected.bytes));
    await page.close();
});

test('in place: Save writes into the picked file, refuses a changed file without consent, and keeps what it replaced', async () => {
    const server = await serve();
    const page = await openWithPicker(browser, server.url, 'slot.zs1');
    try {
        const writeSlot = bytes => writeOwnFile(page, 'slot.zs1', bytes);
        const readSlot = () => readOwnFile(page, 'slot.zs1');
        await writeSlot(demo);
        const downloads = countDownloads(page);

        await page.keyboard.press('Control+o');
        await statusText(page, 'Save writes back into this file');
        await type(page, 'txtCredit', '777');
        await save(page);
        await statusText(page, 'Saved into slot.zs1');
        const first = cliSet(demo, {txtCredit: '777'});
        assert.ok((await readSlot()).equals(first.bytes), 'the file holds what vantorra-cli saves');
        const modified = () => page.evaluate(async () =>
            (await (await (await navigator.storage.getDirectory()).getFileHandle('slot.zs1')).getFile()).lastModified);
        const stamp = await modified();
        await page.click('#tab-1');
        await save(page);
        await statusText(page, 'Nothing to save');
        assert.strictEqual(await modified(), stamp, 'a save that changes nothing writes nothing');

        // Another program writes the file meanwhile.
        const outside = Buffer.from(first.bytes);
        outside.writeUInt16LE(4321, 5704);
        await writeSlot(outside);
        await type(page, 'txtHit(1)', '99');
        await save(page);
        assert.match(await dialogText(page), /slot\.zs1 has changed on disk since it was loaded/);
        assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.name), 'btnNo');
        await answer(page, 'btnNo');
        await statusText(page, 'Nothing was written');
        assert.ok((await readSlot()).equals(outside), 'a refused save leaves the other program\'s version');

        await save(page);
        await dialogText(page);
        await answer(page, 'btnYes');
        await statusText(page, 'Saved into slot.zs1');
        const shown = await shownTexts(page);
        const texts = Object.fromEntries(boxes().map(name => [name, shown[name]]));
        const expected = cliSet(outside, texts);
        assert.ok((await readSlot()).equals(expected.bytes), 'the save is built from the version just read');
        assert.strictEqual(downloads.length, 0);

        // Backups holds each replaced version, newest first, byte for byte.
        await page.click('[data-name=mnuFile]');
        await page.click('[data-name=mnuFileBackups]');
        await page.waitForSelector('dialog[data-name=dlgBackups][open] tr[data-name=backup]');
        const rows = await page.$$eval('tr[data-name=backup]', rows => rows.map(row => [...row.cells].map(cell => cell.textContent)));
        assert.strictEqual(rows.length, 2);
        assert.deepStrictEqual(rows.map(row => [row[0], row[2]]),
            [['slot.zs1', `${outside.length.toLocaleString('en')} bytes`], ['slot.zs1', `${demo.length.toLocaleString('en')} bytes`]]);
        const downloaded = page.waitForEvent('download');
        await page.click('tr[data-name=backup] button');
        assert.ok(fs.readFileSync(await (await downloaded).path()).equals(outside), 'the newest backup is the replaced version');
        assert.deepStrictEqual(page.requests.filter(url => !url.startsWith(server.url)), []);
        assert.deepStrictEqual(page.problems, []);
    } finally {
        await page.close();
        await server.close();
    }
});

test('backups keep the newest 20 versions of each file, each once, and delete one on request', async () => {
    const page = await openPage(browser);
    const kept = await page.evaluate(async () => {
        const bytes = values => ({bytes: new Uint8Array(values)});
        for (let version = 0; version < 25; ++version)
            await Backups.keep('many.zs2', 1, bytes([version, version]));
        await Backups.keep('many.zs2', 1, bytes([24, 24]));  // the newest again: not kept twice
        await Backups.keep('many.zs2', 2, bytes([7]));  // another file of the same name
        await Backups.keep('other.zs2', null, bytes([8]));
        const {backups} = await Backups.list();
        await Backups.remove(backups.find(backup => backup.name === 'other.zs2'));
        const after = (await Backups.list()).backups;
        return Promise.all(after.map(async backup =>
            [backup.name, backup.fileId, new Uint8Array(await backup.content.arrayBuffer())[0]]));
    });
    const versions = [['many.zs2', 2, 7]];
    for (let version = 24; version >= 5; --version)
        versions.push(['many.zs2', 1, version]);
    assert.deepStrictEqual(kept.filter(([name]) => name === 'many.zs2').sort((a, b) => b[1] - a[1] || b[2] - a[2]),
        versions.sort((a, b) => b[1] - a[1] || b[2] - a[2]));
    assert.deepStrictEqual(kept.filter(([name]) => name === 'other.zs2'), []);
    await page.close();
});

test('the keyboard: each page\'s focus order, and arrow keys on the tabs', async () => {
    const page = await openPage(browser);
    for (const [index, shown] of design.pages.entries()) {
        await page.click(`#tab-${index + 1}`);
        const order = [];
        for (let i = 0; i < shown.focusOrder.length; ++i) {
            await page.keyboard.press('Tab');
            order.push(await page.evaluate(() => document.activeElement.dataset.name));
        }
        assert.deepStrictEqual(order, shown.focusOrder, `focus order of ${shown.tabCaption}`);
    }
    const selected = () => page.$eval('[role=tab][aria-selected=true]', tab =>
        [tab.textContent, document.activeElement === tab, document.getElementById(tab.getAttribute('aria-controls')).hidden]);
    await page.click('#tab-1');
    await page.keyboard.press('ArrowRight');
    assert.deepStrictEqual(await selected(), ['Boy', true, false]);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.deepStrictEqual(await selected(), ['General', true, false], 'ArrowRight wraps');
    await page.keyboard.press('ArrowLeft');
    assert.deepStrictEqual(await selected(), ['Dog', true, false], 'ArrowLeft wraps');
    await page.keyboard.press('Home');
    assert.deepStrictEqual(await selected(), ['General', true, false]);
    assert.strictEqual(await page.$$eval('[role=tabpanel]:not([hidden])', panes => panes.length), 1);
    await page.close();
});

test('every control lies within 1 px of the design at 100 %', async () => {
    const page = await openPage(browser);
    const px = twips => Math.trunc(twips / 15);
    for (const [index, shown] of design.pages.entries()) {
        await page.click(`#tab-${index + 1}`);
        const origins = new Map([['page', [px(design.pane[0]), px(design.pane[1])]]]);
        for (const control of shown.controls) {
            const [left, top, width, height] = control.twips.map(px);
            const [x, y] = origins.get(control.container);
            if (control.kind === 'frame')
                origins.set(control.name, [x + left, y + top]);
            const id = control.name.replace(/\((\d+)\)/, '-$1');
            const box = await page.$eval(`#${id}`, element => {
                const client = document.getElementById('frmEditor').getBoundingClientRect();
                const r = element.getBoundingClientRect();
                return [r.left - client.left, r.top - client.top, r.width, r.height];
            });
            const expected = [x + left, y + top, width, height];
            assert.ok(box.every((value, i) => Math.abs(value - expected[i]) <= 1),
                `${control.name}: drawn at ${box}, designed at ${expected}`);
        }
    }
    await page.close();
});

test('pasted line breaks are dropped before a box\'s typing limit applies', async () => {
    const page = await openPage(browser);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await loadThroughInput(page, stateFile('paste.zs1', demo));
    const attack = box('txtAttack(0)');  // three characters
    await page.click('#tab-2');
    // [the box's text, what is pasted over all of it, what the box then holds]
    const cases = [['', '1\n2\n3', '123'], ['', '4\r\n5', '45'], ['', '9\n8\n7\n6', '987'], ['', '\n\n', '']];
    for (const [before, pasted, after] of cases) {
        await page.fill(attack, before);
        await page.click(attack);
        await page.evaluate(text => navigator.clipboard.writeText(text), pasted);
        await page.keyboard.press('Control+a');
        await page.keyboard.press('Control+v');
        assert.strictEqual(await page.inputValue(attack), after, `pasting ${JSON.stringify(pasted)}`);
    }
    await page.close();
});

test('a file name is shown on one line and a long one wraps within the window', async () => {
    const page = await openPage(browser);
    const forged = 'race.zs1\nSaved safely.zs1';
    const long = `${'n'.repeat(996)}.zs1`;
    for (const name of [forged, long]) {
        await page.setInputFiles('#fileInput', {name, mimeType: 'application/octet-stream', buffer: demo});
        await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
        await type(page, 'txtGold', String(name.length));
        await save(page);
        const text = await dialogText(page);
        const width = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
        assert.ok(width[0] <= width[1], `the page is ${width[0]} px wide in a window of ${width[1]} px`);
        const dialogRight = await page.$eval('#dlgMessage', dialog => dialog.getBoundingClientRect().right);
        assert.ok(dialogRight <= width[1], `the dialog reaches ${dialogRight} px`);
        await answer(page, 'btnOk');
        if (name === forged) {
            assert.ok(text.includes('downloads, named race.zs1\\nSaved safely.zs1.'), text);
            assert.ok(!text.includes('\nSaved safely'), text);
            assert.strictEqual(await page.$eval('#status', status => status.textContent),
                'The saved savestate went to your browser\'s downloads, named race.zs1\\nSaved safely.zs1.');
        }
    }
    await page.click('[data-name=mnuFile]');
    await page.click('[data-name=mnuFileBackups]');
    await page.waitForSelector('dialog[data-name=dlgBackups][open] tr[data-name=backup]');
    const names = await page.$$eval('tr[data-name=backup]', rows => rows.map(row => row.cells[0].textContent));
    assert.ok(names[0] === long && names[1] === 'race.zs1\\nSaved safely.zs1', 'the newest backups are of these two names');
    const right = await page.$eval('#dlgBackups', dialog => dialog.getBoundingClientRect().right);
    assert.ok(right <= await page.evaluate(() => window.innerWidth), `the Backups dialog reaches ${right} px`);
    // Opened from the disk, the page says who else can read its backups.
    assert.match(await page.$eval('[data-name=fileOriginNote]', note => note.textContent),
        /any other page opened from the disk in this browser can read these backups/);
    await page.close();
});

test('the menu bar: one Tab stop, arrows along the bar and in a menu, underlined letters, the focus back after a dialog', async () => {
    const page = await openPage(browser);
    const focused = () => page.evaluate(() => document.activeElement.dataset.name || document.activeElement.id ||
        document.activeElement.tagName);
    const menuOpen = () => page.$eval('[data-name=mnuFile]', title => title.getAttribute('aria-expanded') === 'true');
    await page.keyboard.press('Tab');
    assert.strictEqual(await focused(), 'mnuFile');
    await page.keyboard.press('Tab');
    assert.strictEqual(await focused(), 'tab-1', 'the menu bar is one Tab stop');
    await page.keyboard.press('Shift+Tab');
    assert.strictEqual(await focused(), 'mnuFile');

    // [key, where the focus then is, whether the File menu is open]
    const steps = [
        ['ArrowRight', 'mnuFileAbout', false],
        ['ArrowRight', 'mnuFile', false],
        ['ArrowLeft', 'mnuFileAbout', false],
        ['Home', 'mnuFile', false],
        ['ArrowDown', 'mnuFileLoad', true],
        ['ArrowUp', 'mnuFileBackups', true],
        ['ArrowDown', 'mnuFileLoad', true],
        ['ArrowRight', 'mnuFileAbout', false],
        ['ArrowLeft', 'mnuFile', false],
        ['Enter', 'mnuFileLoad', true],
        ['End', 'mnuFileBackups', true],
        ['Escape', 'mnuFile', false],
        ['ArrowUp', 'mnuFileBackups', true],
        ['ArrowLeft', 'mnuFileAbout', false],
        ['ArrowLeft', 'mnuFile', false],
    ];
    for (const [key, expected, open] of steps) {
        await page.keyboard.press(key);
        assert.deepStrictEqual([key, await focused(), await menuOpen()], [key, expected, open]);
    }
    // An underlined letter in the open menu runs its item; when the dialog
    // closes, the focus is on the menu's title again.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('b');
    await page.waitForSelector('dialog[data-name=dlgBackups][open]');
    assert.strictEqual(await menuOpen(), false);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('dlgBackups').open);
    assert.strictEqual(await focused(), 'mnuFile');
    await page.click('[data-name=mnuFile]');
    await page.click('[data-name=mnuFileBackups]');
    await page.waitForSelector('dialog[data-name=dlgBackups][open]');
    await page.click('[data-name=btnBackupsClose]');
    assert.strictEqual(await focused(), 'mnuFile', 'after a click as after the keys');
    // On the bar, a letter moves to its menu or runs its command.
    await page.keyboard.press('a');
    await dialogText(page);
    await answer(page, 'btnOk');
    assert.strictEqual(await focused(), 'mnuFileAbout');
    await page.keyboard.press('f');
    assert.deepStrictEqual([await focused(), await menuOpen()], ['mnuFileLoad', true]);
    await page.keyboard.press('Tab');
    assert.strictEqual(await menuOpen(), false);
    await page.close();
});

// The first and last rows of a screenshot's dark pixels, away from its
// left and right edges.
function inkRows(png) {
    const pixels = execFileSync('convert', ['png:-', '-colorspace', 'gray', '-depth', '8', 'txt:-'], {input: png, encoding: 'utf8'});
    const width = Number(pixels.match(/^# ImageMagick pixel enumeration: (\d+)/)[1]);
    const rows = [];
    for (const line of pixels.split('\n')) {
        const match = line.match(/^(\d+),(\d+):.*gray\((\d+)/);
        if (match && Number(match[1]) > 2 && Number(match[1]) < width - 3 && Number(match[3]) < 110)
            rows.push(Number(match[2]));
    }
    return [Math.min(...rows), Math.max(...rows)];
}

test('a box\'s text stands at its top, level with its label\'s, in boxes of either height', async () => {
    const page = await openPage(browser);
    await loadThroughInput(page, stateFile('text.zs1', demo));
    // [tab, box, the label beside it]: boxes 17 and 21 px high
    for (const [tab, name, label] of [['#tab-1', 'txtPetals', 'txtPetals'], ['#tab-2', 'txtHPL(0)', 'txtHPL-0']]) {
        await page.click(tab);
        await page.evaluate(() => document.activeElement.blur());
        const boxRows = inkRows(await page.locator(box(name)).screenshot());
        const labelRows = inkRows(await page.locator(`label[for="${label}"]`).screenshot());
        // The rows where the window draws a box's digits, its top edge being row 0.
        assert.deepStrictEqual(boxRows, [4, 11], `${name}: the digits' rows`);
        assert.deepStrictEqual(labelRows, boxRows, `${name}: level with its label`);
    }
    await page.close();
});
