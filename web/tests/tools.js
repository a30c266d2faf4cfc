// The native programs the page's tests compare with: vantorra-cli and the
// demo savestate's maker, from the build folder named by the environment.
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {repo} = require('./browser.js');

const cli = process.env.VANTORRA_CLI || path.join(repo, 'build', 'cli', 'vantorra-cli');
const demoMaker = process.env.VANTORRA_DEMO_MAKER || path.join(repo, 'build', 'demo', 'make-demo-state');

function scratchFolder() {
    return fs.mkdtempSync(path.join(os.tmpdir(), 'vantorra-page-'));
}

// The demo savestate's bytes.
function demoBytes() {
    const folder = scratchFolder();
    try {
        execFileSync(demoMaker, [path.join(folder, 'demo.zs1')]);
        return fs.readFileSync(path.join(folder, 'demo.zs1'));
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

// What vantorra-cli show prints for bytes: the texts in load order.
function cliShow(bytes) {
    return cliRun(bytes, ['show']).texts;
}

// What vantorra-cli set makes of bytes: {bytes, texts}.
function cliSet(bytes, edits, extra = []) {
    return cliRun(bytes, ['set', ...Object.entries(edits).map(([box, text]) => `${box}=${text}`), ...extra]);
}

// Runs vantorra-cli set on a file in place.
function cliSetFile(file, edits) {
    execFileSync(cli, ['set', file, ...Object.entries(edits).map(([box, text]) => `${box}=${text}`)]);
}

function cliRun(bytes, [command, ...rest]) {
    const folder = scratchFolder();
    const file = path.join(folder, 'state.zs1');
    try {
        fs.writeFileSync(file, bytes);
        const out = execFileSync(cli, [command, file, ...rest], {encoding: 'utf8'});
        const texts = Object.fromEntries(out.split('\n').filter(Boolean).map(line => line.split('\t')));
        return {bytes: fs.readFileSync(file), texts};
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

module.exports = {cli, demoMaker, demoBytes, cliShow, cliSet, cliSetFile, scratchFolder};
