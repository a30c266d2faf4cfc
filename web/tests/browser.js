// Debian's Chromium, driven by playwright-core, for the page's tests, its
// screenshots and its benchmarks. Nothing here downloads a browser.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {chromium} = require('playwright-core');
const {serve: serveFolder} = require('../tools/serve.js');

const repo = path.resolve(__dirname, '..', '..');
const dist = process.env.VANTORRA_WEB_DIST || path.join(repo, 'build-web', 'dist');
// The core as the page runs it, for node.
const coreModule = process.env.VANTORRA_CORE_MODULE || path.join(repo, 'build-web', 'vantorra-core.js');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

const chromiumArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic'];

// A fresh profile for every launch, removed on close; headless, or with
// a window on the X display given ({display, left}: the window's left edge).
async function launch({display = null, left = 0} = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorra-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: !display,
        acceptDownloads: true,
        viewport: {width: 800, height: 600},
        args: display ? [...chromiumArgs.filter(arg => arg !== '--headless'), `--window-position=${left},0`] : chromiumArgs,
        ...(display ? {env: {...process.env, DISPLAY: display}} : {}),
    });
    context.profile = profile;
    const close = context.close.bind(context);
    context.close = async () => {
        await close();
        fs.rmSync(profile, {recursive: true, force: true});
    };
    return context;
}

// A browser with a context that keeps nothing on the disk, as a private
// window; closing the context closes the browser.
async function launchOffTheRecord() {
    const browser = await chromium.launch({executablePath: chromiumPath, headless: true,
        args: chromiumArgs});
    const context = await browser.newContext({acceptDownloads: true, viewport: {width: 800, height: 600}});
    context.close = () => browser.close();
    return context;
}

// Serves the page's folder on 127.0.0.1, on a port the system picks.
const serve = (folder = dist) => serveFolder(folder);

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

module.exports = {repo, dist, coreModule, launch, launchOffTheRecord, serve, fileUrl, openPage};
