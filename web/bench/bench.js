// Measures the page in headless Chromium: how long it takes to be ready
// against a static copy of the same form without the module, interleaved
// round by round; how long a load takes from the bytes in memory to every
// box filled; a 1 GiB savestate against the demo, from the file to the
// boxes and through a whole save into the file; and the size of all the
// page's files.
// Usage: node bench.js DEMO_SAVESTATE [ROUNDS [BIG_FILE_ROUNDS]]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {dist, launch} = require('../tests/browser.js');
const {serve} = require('../tools/serve.js');

const rounds = Number(process.argv[3] || 50);
const bigRounds = Number(process.argv[4] || 5);
const fillRepeats = 200;
const bigSize = 1 << 30;

const median = values => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const range = values => `${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)}`;

// The same folder with every script left out: the form as plain HTML and CSS.
function staticCopy() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorra-static-'));
    for (const name of fs.readdirSync(dist)) {
        if (name.endsWith('.js'))
            continue;
        let content = fs.readFileSync(path.join(dist, name));
        if (name === 'index.html')
            content = content.toString().replace(/<script [^>]*><\/script>\n/g, '');
        fs.writeFileSync(path.join(folder, name), content);
    }
    return folder;
}

// Milliseconds from the start of navigation until the form is painted, the
// load event has ended and, for the page, its core is ready.
async function readyTime(context, url) {
    const page = await context.newPage();
    await page.goto(url);
    const time = await page.evaluate(() => new Promise(resolve => {
        const check = () => {
            const navigation = performance.getEntriesByType('navigation')[0];
            const paint = performance.getEntriesByName('first-contentful-paint')[0];
            const needsCore = Boolean(document.querySelector('script'));
            const ready = performance.getEntriesByName('vantorra-ready')[0];
            if (navigation.loadEventEnd > 0 && paint && (!needsCore || ready))
                resolve(Math.max(navigation.loadEventEnd, paint.startTime, ready ? ready.startTime : 0));
            else
                setTimeout(check, 5);
        };
        check();
    }));
    await page.close();
    return time;
}

// The demo and a 1 GiB savestate (the demo, then a hole in the disk) in
// the page's own file system, each loaded and saved in turn: how long from
// the file to every box filled (the median of 20 per round) and how long a
// whole save into the file takes, with the parts of it the browser does:
// keeping the backup and writing the file, and the window that the save's
// last look leaves (from that look to the file replaced). The backups
// stay from round to round, as a player's do: the 1 GiB file's rest is
// copied by the first save only.
// The page's ready time against its static copy's, in interleaved rounds
// after one warm-up of each (so that neither pays the browser's first
// start), and their ratio round by round.
async function readyRounds(context, pageUrl, copyUrl, count) {
    await readyTime(context, pageUrl);
    await readyTime(context, copyUrl);
    const ratios = [];
    const pageTimes = [];
    const staticTimes = [];
    for (let round = 0; round < count; ++round) {
        // Alternate which goes first, so that neither always follows the other.
        if (round % 2) {
            staticTimes.push(await readyTime(context, copyUrl));
            pageTimes.push(await readyTime(context, pageUrl));
        } else {
            pageTimes.push(await readyTime(context, pageUrl));
            staticTimes.push(await readyTime(context, copyUrl));
        }
        ratios.push(pageTimes[round] / staticTimes[round]);
    }
    return {ratios, pageTimes, staticTimes};
}

async function bigFileRounds(context, demo) {
    const server = await serve(dist);
    const page = await context.newPage();
    try {
        await page.addInitScript(() => {
            window.showOpenFilePicker = async () =>
                [await (await navigator.storage.getDirectory()).getFileHandle(window.pickedName)];
            window.partTimes = {backup: 0, write: 0};
            const timed = (part, run) => async function (...args) {
                const start = performance.now();
                try {
                    return await run.apply(this, args);
                } finally {
                    window.partTimes[part] += performance.now() - start;
                }
            };
            addEventListener('DOMContentLoaded', () => { Backups.keep = timed('backup', Backups.keep); });
            const createWritable = FileSystemFileHandle.prototype.createWritable;
            FileSystemFileHandle.prototype.createWritable = async function (options) {
                const start = performance.now();
                const writable = await createWritable.call(this, options);
                const close = writable.close.bind(writable);
                writable.close = async () => {
                    await close();
                    window.partTimes.write += performance.now() - start;
                };
                return writable;
            };
        });
        await page.goto(server.url);
        await page.waitForSelector('html[data-ready=true]');
        await page.evaluate(async ({data, bigSize}) => {
            const root = await navigator.storage.getDirectory();
            for (const [name, size] of [['demo.zs1', 0], ['big.zs1', bigSize]]) {
                const writable = await (await root.getFileHandle(name, {create: true})).createWritable();
                await writable.write(Uint8Array.from(atob(data), c => c.charCodeAt(0)));
                if (size)
                    await writable.truncate(size);
                await writable.close();
            }
        }, {data: demo.toString('base64'), bigSize});

        const side = async (name, round) => {
            await page.evaluate(picked => { window.pickedName = picked; }, name);
            await page.keyboard.press('Control+o');
            await page.waitForFunction(picked => document.getElementById('status').textContent.startsWith(`Loaded ${picked}`), name);
            const fill = await page.evaluate(async picked => {
                const handle = await (await navigator.storage.getDirectory()).getFileHandle(picked);
                const times = [];
                for (let i = 0; i < 20; ++i) {
                    const start = performance.now();
                    const file = await handle.getFile();
                    const head = await Content.bytesOf(file.slice(0, Form.core.design().stateHeadSize));
                    Form.showTexts(Form.core.load(picked, head).texts);
                    times.push(performance.now() - start);
                }
                return times.sort((a, b) => a - b)[10];
            }, name);
            await page.fill('input[data-name=txtGold]', String(1000 + round));
            const saved = await page.evaluate(() => new Promise(resolve => {
                window.partTimes = {backup: 0, write: 0};
                const status = document.getElementById('status');
                const start = performance.now();
                const observer = new MutationObserver(() => {
                    if (status.textContent.startsWith('Saved into')) {
                        observer.disconnect();
                        const mark = name => performance.getEntriesByName(name).pop().startTime;
                        resolve({total: performance.now() - start, ...window.partTimes,
                            window: mark('vantorra-replaced') - mark('vantorra-last-look')});
                    }
                });
                observer.observe(status, {childList: true, characterData: true, subtree: true});
                document.querySelector('[data-name=mnuFileSave]').click();
            }));
            return {fill, saved};
        };
        const sides = {demo: [], big: []};
        for (let round = 0; round < bigRounds; ++round) {
            const order = round % 2 ? ['big', 'demo'] : ['demo', 'big'];
            for (const which of order)
                sides[which].push(await side(`${which}.zs1`, round));
        }
        await page.evaluate(async () => {
            const root = await navigator.storage.getDirectory();
            await root.removeEntry('demo.zs1');
            await root.removeEntry('big.zs1');
            await new Promise(resolve => {
                const deleting = indexedDB.deleteDatabase('vantorra-editor');
                deleting.onsuccess = deleting.onerror = resolve;
            });
        });
        return sides;
    } finally {
        await page.close();
        await server.close();
    }
}

async function main() {
    const demo = fs.readFileSync(process.argv[2]);
    const copy = staticCopy();
    const context = await launch();
    try {
        const servers = [await serve(dist), await serve(copy)];
        const ways = [
            ['opened from the folder (file://)', 'file://' + path.join(dist, 'index.html'), 'file://' + path.join(copy, 'index.html')],
            ['served from 127.0.0.1', servers[0].url, servers[1].url],
        ];
        const results = [];
        for (const [way, pageUrl, copyUrl] of ways)
            results.push({way, ...await readyRounds(context, pageUrl, copyUrl, rounds)});
        await Promise.all(servers.map(server => server.close()));

        const page = await context.newPage();
        await page.goto('file://' + path.join(dist, 'index.html'));
        await page.waitForSelector('html[data-ready=true]');
        const fills = await page.evaluate(({data, repeats}) => {
            const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
            const times = [];
            for (let i = 0; i < repeats; ++i) {
                const start = performance.now();
                const loaded = Form.core.load('demo.zs1', bytes);
                Form.showTexts(loaded.texts);
                times.push(performance.now() - start);
            }
            return times;
        }, {data: demo.toString('base64'), repeats: fillRepeats});
        await page.close();

        const big = await bigFileRounds(context, demo);

        const sizes = fs.readdirSync(dist).map(name => [name, fs.statSync(path.join(dist, name)).size]);
        const total = sizes.reduce((sum, [, size]) => sum + size, 0);

        for (const {way, ratios, pageTimes, staticTimes} of results) {
            console.log(`Page ready, ${way}, ${rounds} interleaved rounds (ms from navigation start):`);
            console.log(`  page with its core:  median ${median(pageTimes).toFixed(1)}, range ${range(pageTimes)}`);
            console.log(`  static form copy:    median ${median(staticTimes).toFixed(1)}, range ${range(staticTimes)}`);
            console.log(`  ratio per round:     median ${median(ratios).toFixed(2)}, range ${range(ratios)}   (target <= 1.3)`);
        }
        console.log(`Bytes in memory to all boxes filled, ${fillRepeats} loads of the demo (ms):`);
        console.log(`  median ${median(fills).toFixed(3)}, range ${range(fills)}   (target: median <= 1)`);
        const ratioOf = pick => big.big.map((result, round) => pick(result) / pick(big.demo[round]));
        const times = (which, pick) => big[which].map(pick);
        console.log(`A 1 GiB savestate against the demo, ${bigRounds} interleaved rounds (ms):`);
        for (const [what, pick] of [['file to boxes', r => r.fill], ['whole save', r => r.saved.total]]) {
            console.log(`  ${what.padEnd(14)} demo median ${median(times('demo', pick)).toFixed(1)}, ` +
                `1 GiB median ${median(times('big', pick)).toFixed(1)}, range ${range(times('big', pick))}`);
            console.log(`  ${''.padEnd(14)} ratio per round: median ${median(ratioOf(pick)).toFixed(2)}, ` +
                `range ${range(ratioOf(pick))}   (target <= 2)`);
        }
        const overWrite = big.big.map(r => r.saved.total / r.saved.write);
        console.log(`  1 GiB whole save over its write, per round: median ${median(overWrite).toFixed(2)}, ` +
            `range ${range(overWrite)}, first round ${overWrite[0].toFixed(2)}   (target <= 1.2)`);
        for (const part of ['backup', 'write', 'window']) {
            console.log(`  of the save, ${part.padEnd(7)} demo median ${median(times('demo', r => r.saved[part])).toFixed(1)}, ` +
                `1 GiB median ${median(times('big', r => r.saved[part])).toFixed(1)}`);
        }
        console.log(`All the page's files: ${total.toLocaleString('en')} bytes = ${(total / 1024).toFixed(1)} KiB   (target <= 300 KB)`);
        for (const [name, size] of sizes.sort((a, b) => b[1] - a[1]))
            console.log(`  ${name.padEnd(20)} ${size.toLocaleString('en').padStart(8)}`);
    } finally {
        await context.close();
        fs.rmSync(copy, {recursive: true, force: true});
    }
}

if (require.main === module) {
    main().catch(error => {
        console.error(`bench: ${error.message}`);
        process.exit(1);
    });
}

module.exports = {median, range, readyRounds};
