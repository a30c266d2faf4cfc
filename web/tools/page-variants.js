// The page's two other forms, made from the page's folder: the published
// page (its files named by their content's hash, a web app manifest and a
// service worker that keeps them) and the page as one self-contained file.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const pictures = ['boy.png', 'dog.png', 'vantorra-editor.png'];
const icons = [192, 512];  // the installed page's icons, made from the 32-pixel drawing
// The icon a system may cut to its own shape: the drawing within the middle 80 %.
const maskableIcon = 'vantorra-editor-maskable.png';
// The page's own pictures, shown where the browser offers to install it.
const screenshots = ['web-general.png', 'web-boy.png', 'web-dog.png'];
const docs = path.join(__dirname, '..', '..', 'docs');
const howTo = fs.readFileSync(path.join(__dirname, '..', 'page', 'how-to.txt'), 'utf8');
const workerTemplate = fs.readFileSync(path.join(__dirname, '..', 'page', 'sw.js'), 'utf8');

const sha256 = (data, encoding) => crypto.createHash('sha256').update(data).digest(encoding);
const escapeHtml = text => text.replace(/[&<>"]/g, c => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);

// The how-to as a section that opens on a click: its first line the title,
// each further block a paragraph.
function howToHtml() {
    const [title, ...blocks] = howTo.trim().split(/\n\s*\n/);
    const paragraphs = blocks.map(block => `    <p>${escapeHtml(block.replace(/\s*\n\s*/g, ' '))}</p>\n`).join('');
    return `  <details class="howto">\n    <summary>${escapeHtml(title)}</summary>\n${paragraphs}  </details>\n`;
}

// Everything inside: style, pictures and script; the content security
// policy allows exactly that style and that script by their hashes.
function oneFile(folder, pageHtml) {
    const read = name => fs.readFileSync(path.join(folder, name));
    const style = `${read('editor.css')}\n${read('form.css')}`;
    const script = read('editor.js').toString();
    if (/<\/script|<!--/i.test(script) || /<\/style/i.test(style))
        throw new Error('the page\'s script or style holds a closing tag, so it cannot be put inside the page');
    const dataUrl = name => `data:image/png;base64,${read(name).toString('base64')}`;
    return pageHtml({
        policy: {script: [`'sha256-${sha256(script, 'base64')}'`], style: [`'sha256-${sha256(style, 'base64')}'`],
            img: ['data:']},
        head: `<link rel="icon" href="${dataUrl('vantorra-editor.png')}">\n<style>${style}</style>\n`,
        src: dataUrl,
        below: howToHtml(),
        end: `<script>${script}</script>\n`,
    });
}

// A hashed name looks like "editor.0123456789.js".
const hashedName = /^[a-z0-9-]+\.[0-9a-f]{10}\.(js|css|png)$/;

// A PNG's width and height, from its header.
function pngSize(data) {
    return `${data.readUInt32BE(16)}x${data.readUInt32BE(20)}`;
}

function siteFiles(folder, site, pageHtml, {name, oneFile: single, slotExtensions}) {
    fs.mkdirSync(site, {recursive: true});
    const hashed = {};
    const assets = ['editor.js', 'editor.css', 'form.css', ...pictures, ...icons.map(size => `vantorra-editor-${size}.png`),
        maskableIcon, ...screenshots];
    const sources = new Map(screenshots.map(picture => [picture, path.join(docs, picture)]));
    const sizes = {};
    for (const asset of assets) {
        const data = fs.readFileSync(sources.get(asset) || path.join(folder, asset));
        if (asset.endsWith('.png'))
            sizes[asset] = pngSize(data);
        const extension = path.extname(asset);
        hashed[asset] = `${path.basename(asset, extension)}.${sha256(data, 'hex').slice(0, 10)}${extension}`;
        fs.writeFileSync(path.join(site, hashed[asset]), data);
    }
    // The hashed files of earlier builds.
    const current = new Set(Object.values(hashed));
    for (const entry of fs.readdirSync(site, {withFileTypes: true}))
        if (entry.isFile() && hashedName.test(entry.name) && !current.has(entry.name))
            fs.unlinkSync(path.join(site, entry.name));

    // The name without the version, which an installed shortcut would keep.
    const appName = name.replace(/\s+v?\d+(\.\d+)*$/, '');
    const manifest = {
        id: './',
        name: appName,
        short_name: appName,
        description: 'Edit a Zsnes savestate of the game: gold, jewels, levels, hit points and items.',
        start_url: './',
        scope: './',
        display: 'standalone',
        background_color: '#d4d0c8',
        theme_color: '#3a5f94',
        icons: [{src: hashed['vantorra-editor.png'], sizes: '32x32', type: 'image/png'},
            ...icons.map(size => ({src: hashed[`vantorra-editor-${size}.png`], sizes: `${size}x${size}`, type: 'image/png'})),
            {src: hashed[maskableIcon], sizes: sizes[maskableIcon], type: 'image/png', purpose: 'maskable'}],
        screenshots: screenshots.map(picture => ({src: hashed[picture], sizes: sizes[picture], type: 'image/png',
            label: `The editor's ${picture.replace(/^web-|\.png$/g, '')} page`})),
        // A window for each file that the system hands over.
        file_handlers: [{action: './', accept: {'application/x-zsnes-savestate': slotExtensions},
            launch_type: 'multiple-clients'}],
    };
    fs.writeFileSync(path.join(site, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');
    fs.writeFileSync(path.join(site, 'vantorra-editor.html'), single);
    const index = pageHtml({
        policy: {script: ["'self'"], style: ["'self'"], img: ["'self'"], extra: ["manifest-src 'self'", "worker-src 'self'"]},
        head: `<link rel="manifest" href="manifest.webmanifest">\n<link rel="icon" href="${hashed['vantorra-editor.png']}">\n` +
            `<link rel="stylesheet" href="${hashed['editor.css']}">\n<link rel="stylesheet" href="${hashed['form.css']}">\n` +
            `<script src="${hashed['editor.js']}" defer></script>\n`,
        src: picture => hashed[picture],
        below: '  <p class="offline"><a href="vantorra-editor.html" download>Download for offline use</a>: ' +
            'the editor as one file that works from your disk, without a connection.</p>\n' + howToHtml(),
        end: '',
    });
    fs.writeFileSync(path.join(site, 'index.html'), index);

    // The worker keeps every file the page needs; its version changes with any of them.
    const kept = ['./', 'manifest.webmanifest', 'vantorra-editor.html', ...current];
    const version = 'vantorra-' + sha256(index + single + [...current].join(), 'hex').slice(0, 10);
    let worker = workerTemplate;
    for (const [line, value] of [[/^const version = .*;$/m, `const version = ${JSON.stringify(version)};`],
        [/^const files = .*;$/m, `const files = ${JSON.stringify(kept)};`]]) {
        if (!line.test(worker))
            throw new Error(`web/page/sw.js has no line ${line}`);
        worker = worker.replace(line, value);
    }
    fs.writeFileSync(path.join(site, 'sw.js'), worker);
}

module.exports = {oneFile, siteFiles};
