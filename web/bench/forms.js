// Measures how soon the page's other forms are ready, each against a static
// copy of itself without its script, interleaved round by round: the
// published page served from 127.0.0.1 (kept by its service worker after the
// first visit), and the one file opened from the disk.
// Usage: node forms.js [ROUNDS]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {launch, repo} = require('../tests/browser.js');
const {serve} = require('../tools/serve.js');
const {median, range, readyRounds} = require('./bench.js');

const rounds = Number(process.argv[2] || 30);
const build = path.join(repo, 'build-web');
const withoutScripts = html => html.replace(/<script[^>]*>[\s\S]*?<\/script>\n?/g, '');

async function measure(context, way, pageUrl, copyUrl) {
    const {ratios, pageTimes, staticTimes} = await readyRounds(context, pageUrl, copyUrl, rounds);
    console.log(`Ready, ${way}, ${rounds} interleaved rounds (ms from navigation start):`);
    console.log(`  page:             median ${median(pageTimes).toFixed(1)}, range ${range(pageTimes)}`);
    console.log(`  static copy:      median ${median(staticTimes).toFixed(1)}, range ${range(staticTimes)}`);
    console.log(`  ratio per round:  median ${median(ratios).toFixed(2)}, range ${range(ratios)}`);
}

async function main() {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorra-forms-'));
    const context = await launch();
    try {
        const site = path.join(build, 'site');
        const siteCopy = path.join(scratch, 'site');
        fs.cpSync(site, siteCopy, {recursive: true});
        fs.rmSync(path.join(siteCopy, 'sw.js'));
        fs.writeFileSync(path.join(siteCopy, 'index.html'), withoutScripts(fs.readFileSync(path.join(site, 'index.html'), 'utf8')));
        const oneFile = path.join(build, 'vantorra-editor.html');
        const oneCopy = path.join(scratch, 'one-file.html');
        fs.writeFileSync(oneCopy, withoutScripts(fs.readFileSync(oneFile, 'utf8')));

        const servers = [await serve(site), await serve(siteCopy)];
        await measure(context, 'the published page served from 127.0.0.1', servers[0].url, servers[1].url);
        await Promise.all(servers.map(server => server.close()));
        await measure(context, 'the one file opened from the disk (file://)', 'file://' + oneFile, 'file://' + oneCopy);
        const siteBytes = fs.readdirSync(site).filter(name => name !== 'vantorra-editor.html')
            .reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0);
        console.log(`The published page's files (without the one file it offers): ${siteBytes.toLocaleString('en')} bytes`);
        console.log(`The one file: ${fs.statSync(oneFile).size.toLocaleString('en')} bytes   (target for each: <= 300 KB)`);
    } finally {
        await context.close();
        fs.rmSync(scratch, {recursive: true, force: true});
    }
}

main().catch(error => {
    console.error(`forms: ${error.message}`);
    process.exit(1);
});
