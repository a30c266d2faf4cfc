// What most page test files share: one browser, the form's design, the
// demo's bytes and a scratch folder, made before the file's tests and
// removed after them.
'use strict';
const fs = require('fs');
const {after, before} = require('node:test');

const VantorraCore = require('../page/core.js');
const {coreModule, launch} = require('./browser.js');
const {demoBytes, scratchFolder} = require('./tools.js');

// use receives {browser, design, demo, folder} once they are made.
function pageFixture(use) {
    const made = {};
    before(async () => {
        made.browser = await launch();
        made.design = (await VantorraCore.create(require(coreModule))).design();
        made.demo = demoBytes();
        made.folder = scratchFolder();
        use(made);
    });
    after(async () => {
        await made.browser.close();
        fs.rmSync(made.folder, {recursive: true, force: true});
    });
}

module.exports = {pageFixture};
