// What a player meets around a save: a download moved over the slot file
// and saved into again, a file too large to hold replaced on the disk,
// loading again over edits not saved, a ticked fill a save would write,
// names with direction controls, a dropped folder, Alt+F, a file of the
// disk changed by another program, and axe-core on every view.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const {test} = require('node:test');

const {serve, fileUrl, openPage} = require('./browser.js');
const {pageFixture} = require('./fixture.js');
const {cliSet, cliSetFile} = require('./tools.js');
const {box, loadThroughInput, dialogText, answer, type, save, statusText, dropFile} = require('./actions.js');

let browser;
let design;
let demo;
let folder;
pageFixture(made => ({browser, design, demo, folder} = made));

function stateFile(name, bytes) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    return file;
}

// Moves a downloaded save over the slot file, as a player does.
function moveOver(downloaded, file) {
    fs.copyFileSync(downloaded, `${file}.new`);
    fs.renameSync(`${file}.new`, file);
}

test('a download save needs the file no more: moved over it, the next edit saves again, and loading again asks before it drops edits', async () => {
    const page = await openPage(browser);
    const file = stateFile('dlslot.zs1', demo);
    await loadThroughInput(page, file);
    await type(page, 'txtGold', '1');
    let downloaded = page.waitForEvent('download');
    await save(page);
    const first = await (await downloaded).path();
    await answer(page, 'btnOk');
    moveOver(first, file);
    await type(page, 'txtJewel', '2');
    downloaded = page.waitForEvent('download');
    await save(page);
    assert.match(await dialogText(page), /downloads, named dlslot\.zs1/);
    await answer(page, 'btnOk');
    assert.ok(fs.readFileSync(await (await downloaded).path()).equals(cliSet(demo, {txtGold: '1', txtJewel: '2'}).bytes));

    // The second download was not moved; loading the slot file again asks first.
    await type(page, 'txtCredit', '3');
    await page.setInputFiles('#fileInput', file);
    assert.strictEqual(await dialogText(page), 'Discard your changes to dlslot.zs1?');
    await answer(page, 'btnNo');
    await statusText(page, 'Loaded dlslot.zs1. The boxes keep your edits.');
    assert.strictEqual(await page.inputValue(box('txtCredit')), '3');
    downloaded = page.waitForEvent('download');
    await save(page);
    await answer(page, 'btnOk');
    // The edit not saved stands over what the file holds.
    assert.ok(fs.readFileSync(await (await downloaded).path()).equals(cliSet(fs.readFileSync(file), {txtCredit: '3'}).bytes));
    await page.setInputFiles('#fileInput', file);
    await statusText(page, 'Loaded dlslot.zs1. Save downloads');  // nothing unsaved: nothing asked
    await page.close();
});

test('a ticked fill a save would write marks the title and its check box, and loading over it asks with No as the default', async () => {
    const page = await openPage(browser);
    const withFormulas = cliSet(demo, {}, ['--fill', 'formulas']).bytes;
    assert.ok(!withFormulas.equals(demo));
    const plain = stateFile('plain.zs1', demo);
    const filled = stateFile('filled.zs1', withFormulas);
    const formulas = 'label.check:has(input[data-name=chkFormulas])';
    const title = async () => [await page.title(), await page.$eval('.titlebar h1', h1 => h1.textContent)];
    const marks = () => page.$$eval('label.check', labels => labels.filter(label => label.classList.contains('pending'))
        .map(label => [label.querySelector('input').dataset.name, label.title, getComputedStyle(label).backgroundColor]));
    const tint = `rgb(${design.boxColours.mark.join(', ')})`;

    await loadThroughInput(page, plain);
    assert.deepStrictEqual(await title(), Array(2).fill(`plain.zs1 \u2014 ${design.title}`));
    await page.check(`${formulas} input`);
    assert.deepStrictEqual(await title(), Array(2).fill(`plain.zs1* \u2014 ${design.title}`));
    assert.deepStrictEqual(await marks(), [['chkFormulas', 'Save will write this into plain.zs1.', tint]]);

    // A ticked fill the file already holds marks nothing; the tick stays.
    await page.setInputFiles('#fileInput', filled);
    assert.strictEqual(await dialogText(page), 'Discard your changes to plain.zs1?');
    await answer(page, 'btnYes');
    await statusText(page, 'Loaded filled.zs1.');
    assert.deepStrictEqual(await title(), Array(2).fill(`filled.zs1 \u2014 ${design.title}`));
    assert.ok(await page.isChecked(`${formulas} input`));
    assert.deepStrictEqual(await marks(), []);

    // An edit and then a file without the fill: Enter answers No, which
    // keeps the edit over the new file's values, and its fill is pending.
    await type(page, 'txtGold', '7');
    assert.deepStrictEqual(await title(), Array(2).fill(`filled.zs1* \u2014 ${design.title}`));
    await page.setInputFiles('#fileInput', plain);
    assert.strictEqual(await dialogText(page), 'Discard your changes to filled.zs1?');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.name), 'btnNo');
    await page.keyboard.press('Enter');
    await statusText(page, 'Loaded plain.zs1. The boxes keep your edits.');
    assert.strictEqual(await page.inputValue(box('txtGold')), '7');
    assert.deepStrictEqual(await title(), Array(2).fill(`plain.zs1* \u2014 ${design.title}`));
    assert.deepStrictEqual(await marks(), [['chkFormulas', 'Save will write this into plain.zs1.', tint]]);

    // Saved, the file holds both, and nothing is marked.
    const downloaded = page.waitForEvent('download');
    await save(page);
    await answer(page, 'btnOk');
    assert.ok(fs.readFileSync(await (await downloaded).path()).equals(cliSet(demo, {txtGold: '7'}, ['--fill', 'formulas']).bytes));
    assert.deepStrictEqual(await title(), Array(2).fill(`plain.zs1 \u2014 ${design.title}`));
    assert.deepStrictEqual(await marks(), []);
    await page.close();
});

test('a file too large to hold, replaced on the disk, asks to be chosen again and the boxes keep their values', async () => {
    const page = await openPage(browser);
    const file = path.join(folder, 'large.zs2');
    const large = 32 << 20;
    const write = bytes => {
        fs.writeFileSync(`${file}.new`, bytes);
        fs.truncateSync(`${file}.new`, large);
        fs.renameSync(`${file}.new`, file);
    };
    write(demo);
    await loadThroughInput(page, file);
    await type(page, 'txtGold', '77');
    write(cliSet(demo, {txtJewel: '5'}).bytes);
    await save(page);
    assert.match(await dialogText(page), /^The savestate could not be saved\.\n\nlarge\.zs2: the browser no longer lets this page read the file it loaded .*Choose the file again with File > Load: the boxes keep their values\.$/s);
    await answer(page, 'btnOk');
    assert.strictEqual(await page.inputValue(box('txtGold')), '77');
    await page.setInputFiles('#fileInput', file);
    await dialogText(page);
    await answer(page, 'btnNo');
    const downloaded = page.waitForEvent('download');
    await save(page);
    await answer(page, 'btnOk');
    const saved = fs.readFileSync(await (await downloaded).path());
    assert.strictEqual(saved.length, large);
    assert.ok(saved.subarray(0, demo.length).equals(cliSet(demo, {txtJewel: '5', txtGold: '77'}).bytes));
    await page.close();
});

test('names with direction controls stay inside their sentence, and a dropped folder is named as one', async () => {
    const page = await openPage(browser, fileUrl());
    // [name, as the status shows it]
    const names = [['evil\u202Ezs1.txt.zs1', 'evil\\u202Ezs1.txt.zs1'], ['\u05E9\u05DE\u05D5\u05E8.zs1', '\u2068\u05E9\u05DE\u05D5\u05E8.zs1\u2069']];
    for (const [name, text] of names) {
        await page.setInputFiles('#fileInput', {name, mimeType: 'application/octet-stream', buffer: demo});
        assert.strictEqual(await statusText(page, 'Loaded'), `Loaded ${text}. Save downloads the saved file.`);
        await page.$eval('#status', status => { status.textContent = ''; });
    }
    await page.evaluate(() => {
        DataTransferItem.prototype.webkitGetAsEntry = () => ({isDirectory: true, name: 'saves'});
        const transfer = new DataTransfer();
        transfer.items.add(new File([], 'saves'));
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    });
    assert.match(await dialogText(page), /^saves is a folder: drop one savestate from it \(\.zst \.zs1/);
    await answer(page, 'btnOk');
    // Alt with the File menu's letter opens it on the page.
    await page.keyboard.press('Alt+f');
    assert.deepStrictEqual(await page.evaluate(() => [document.activeElement.dataset.name,
        document.querySelector('[data-name=mnuFile]').getAttribute('aria-expanded')]), ['mnuFileLoad', 'true']);
    await page.close();
});

test('axe-core finds no violation of moderate impact or above on any page, menu or dialog', async () => {
    const page = await openPage(browser);
    await loadThroughInput(page, stateFile('axe.zs1', demo));
    await type(page, 'txtGold', '3');
    await save(page);
    await dialogText(page);
    await answer(page, 'btnOk');
    await page.evaluate(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
    const check = async view => {
        const found = await page.evaluate(() => axe.run(document, {resultTypes: ['violations']}).then(result =>
            result.violations.filter(v => ['moderate', 'serious', 'critical'].includes(v.impact))
                .map(v => `${v.id} (${v.impact}): ${v.nodes.map(node => node.target.join(' ')).join(', ')}`)));
        assert.deepStrictEqual(found, [], view);
    };
    for (const [index] of design.pages.entries()) {
        await page.click(`#tab-${index + 1}`);
        await check(`page ${index + 1}`);
    }
    await page.click('[data-name=mnuFile]');
    await check('the File menu');
    await page.click('[data-name=mnuFileBackups]');
    await page.waitForSelector('dialog[data-name=dlgBackups][open] tr[data-name=backup]');
    await check('File > Backups');
    await page.click('[data-name=btnBackupsClose]');
    await type(page, 'txtLevel(0)', '-1');
    await save(page);
    await dialogText(page);
    await check('a message');
    await answer(page, 'btnOk');
    await page.close();
});

test('a file dropped from the disk and then changed there by vantorra-cli is told of within seconds', async () => {
    const server = await serve();
    const page = await openPage(browser, server.url);
    try {
        const file = stateFile('watched.zs2', demo);
        await dropFile(page, file);
        await statusText(page, 'Loaded watched.zs2. Save writes back into this file.');
        cliSetFile(file, {txtGold: '5'});
        await page.waitForFunction(() => document.getElementById('status').textContent.includes(
            'watched.zs2 was changed by another program or tab'), null, {timeout: 0});
    } finally {
        await page.close();
        await server.close();
    }
});
