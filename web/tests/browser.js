// Debian's Chromium, driven by playwright-core, for the page's tests, its
// screenshots and its benchmarks. Nothing here downloads a browser.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {chromium} = require('playwright-core');

const repo = path.resolve(__dirname, '..', '..');
const dist = process.env.VANTORRA_WEB_DIST || path.join(repo, 'build-web', 'dist');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

// A fresh profile for every launch, removed on close.
async function launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorra-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: true,
        acceptDownloads: true,
        viewport: {width: 800, height: 600},
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'],
    });
    const close = context.close.bind(context);
    context.close = async () => {
        await close();
        fs.rmSync(profile, {recursive: true, force: true});
    };
    return context;
}

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png'};

// Serves a folder on 127.0.0.1, on a port the system picks.
function serve(folder = dist) {
    return new Promise((resolve, reject) => {
        const server = http.createServer((request, response) => {
            const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
            const file = path.join(folder, name.endsWith('/') ? name + 'index.html' : name);
            if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
            fs.createReadStream(file).pipe(response);
        });
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => resolve({
            url: `http://127.0.0.1:${server.address().port}/`,
            close: () => new Promise(done => server.close(done)),
        }));
    });
}

const fileUrl = (folder = dist) => 'file://' + path.join(folder, 'index.html');

// Opens the page and waits until the form is drawn and the core is ready.
// Every request the page makes is recorded in page.requests.
async function openPage(context, url = fileUrl()) {
    const page = await context.newPage();
    page.requests = [];
    page.problems = [];
    page.on('request', request => page.requests.push(request.url()));
    page.on('console', message => {
        if (message.type() === 'error' || message.type() === 'warning')
            page.problems.push(message.text());
    });
    page.on('pageerror', error => page.problems.push(error.message));
    await page.goto(url);
    await page.waitForSelector('html[data-ready=true]');
    return page;
}

module.exports = {repo, dist, launch, serve, fileUrl, openPage};
