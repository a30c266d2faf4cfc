// Takes a picture of each page of the editor in headless Chromium, with the
// demo savestate loaded: docs/web-general.png, docs/web-boy.png and
// docs/web-dog.png. Usage: node screenshots.js DEMO_SAVESTATE
'use strict';
const path = require('path');
const {repo, launch, openPage} = require('../tests/browser.js');

async function main() {
    const demo = process.argv[2];
    const context = await launch();
    try {
        const page = await openPage(context);
        await page.setInputFiles('#fileInput', demo);
        await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
        const tabs = await page.$$eval('[role=tab]', tabs => tabs.map(tab => tab.textContent.toLowerCase()));
        for (const [index, name] of tabs.entries()) {
            await page.click(`#tab-${index + 1}`);
            await page.mouse.move(0, 0);
            const file = path.join(repo, 'docs', `web-${name}.png`);
            await page.locator('.window').screenshot({path: file});
            console.log(`Saved ${path.relative(repo, file)}`);
        }
    } finally {
        await context.close();
    }
}

main().catch(error => {
    console.error(`screenshots: ${error.message}`);
    process.exit(1);
});
