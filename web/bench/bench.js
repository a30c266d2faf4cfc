// Measures the page in headless Chromium: how long it takes to be ready
// against a static copy of the same form without the module, interleaved
// round by round; how long a load takes from the bytes in memory to every
// box filled; and the size of all the page's files.
// Usage: node bench.js DEMO_SAVESTATE [ROUNDS]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {dist, launch} = require('../tests/browser.js');
const {serve} = require('../tools/serve.js');

const rounds = Number(process.argv[3] || 50);
const fillRepeats = 200;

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
        for (const [way, pageUrl, copyUrl] of ways) {
            // One warm-up of each, so that neither pays the browser's first start.
            await readyTime(context, pageUrl);
            await readyTime(context, copyUrl);
            const ratios = [];
            const pageTimes = [];
            const staticTimes = [];
            for (let round = 0; round < rounds; ++round) {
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
            results.push({way, ratios, pageTimes, staticTimes});
        }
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

module.exports = {median, range, readyTime};
