// Writes the page's index.html and form.css from the form's design, as the
// core module reports it, so the page is the window's form drawn in HTML;
// then, from that folder, the published page and the page as one file.
// Usage: node make-page.js CORE_MODULE FOLDER [SITE_FOLDER ONE_FILE]
'use strict';
const fs = require('fs');
const path = require('path');
const VantorraCore = require('../page/core.js');
const {siteFiles, oneFile} = require('./page-variants.js');

const px = twips => Math.trunc(twips / design.twipsPerPixel);
let design;
// How the page refers to its files: the folder's page by their names.
const folderLook = {
    policy: {script: ["'self'"], style: ["'self'"], img: ["'self'"]},
    head: '<link rel="icon" href="vantorra-editor.png">\n<link rel="stylesheet" href="editor.css">\n' +
        '<link rel="stylesheet" href="form.css">\n<script src="editor.js" defer></script>\n',
    src: name => name,
    below: '',
    end: '',
};

function policyOf(look) {
    return [
        "default-src 'none'",
        `script-src ${look.policy.script.join(' ')} 'wasm-unsafe-eval'`,
        `style-src ${look.policy.style.join(' ')}`,
        `img-src ${look.policy.img.join(' ')}`,
        ...(look.policy.extra || []),
        "connect-src 'none'",
        "form-action 'none'",
        "base-uri 'none'",
    ].join('; ');
}

function escapeHtml(text) {
    return text.replace(/[&<>"]/g, c => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
}

// A caption as stored ("&Load", "Misc. && Have all Items") as HTML, with
// the access key underlined; returns [html, access key or ''].
function caption(stored) {
    let html = '';
    let key = '';
    for (let i = 0; i < stored.length; ++i) {
        if (stored[i] === '&' && stored[i + 1] === '&') {
            html += '&amp;';
            ++i;
        } else if (stored[i] === '&' && i + 1 < stored.length && !key) {
            key = stored[i + 1];
            html += `<u>${escapeHtml(key)}</u>`;
            ++i;
        } else {
            html += escapeHtml(stored[i]);
        }
    }
    return [html, key.toLowerCase()];
}

// An element id from a control's name: "txtHPL(1)" -> "txtHPL-1".
const idOf = name => name.replace(/\((\d+)\)/, '-$1').replace(/[^A-Za-z0-9-]/g, '_');

const cssRules = [];
function place(id, [left, top, width, height]) {
    cssRules.push(`#${id} { left: ${px(left)}px; top: ${px(top)}px; width: ${px(width)}px; height: ${px(height)}px; }`);
}

// Orders a page's controls so that the document's order is the design's
// focus order: each box and check box at its place in that order, a label
// just before the box it names, a frame where its first control is.
function pageTree(page) {
    const focus = new Map(page.focusOrder.map((name, index) => [name, index]));
    const controls = page.controls.map(control => ({...control, children: []}));
    const byName = new Map(controls.map(control => [control.name, control]));
    let lastKey = -1;
    controls.forEach((control, index) => {
        if (control.kind === 'label') {
            const next = controls[index + 1];
            if (next && next.kind === 'textbox' && next.twips[1] === control.twips[1] && next.container === control.container) {
                control.labelFor = next;
                control.key = focus.get(next.name) - 0.5;
            } else {
                control.key = lastKey + 0.1;
            }
        } else if (control.kind !== 'frame') {
            if (!focus.has(control.name))
                throw new Error(`${control.name} is not in the focus order of ${page.tabCaption}`);
            control.key = focus.get(control.name);
        }
        if (control.key !== undefined)
            lastKey = control.key;
    });
    const root = {name: 'page', children: []};
    for (const control of controls)
        (control.container === 'page' ? root : byName.get(control.container)).children.push(control);
    const keyOf = control => control.kind === 'frame'
        ? Math.min(...control.children.map(keyOf)) : control.key;
    const sort = node => {
        node.children.sort((a, b) => keyOf(a) - keyOf(b));
        node.children.forEach(sort);
    };
    sort(root);
    const order = [];
    const walk = node => node.children.forEach(child => {
        if (child.kind === 'textbox' || child.kind === 'checkbox')
            order.push(child.name);
        walk(child);
    });
    walk(root);
    if (order.join() !== page.focusOrder.join())
        throw new Error(`the focus order of ${page.tabCaption} crosses its frames; the page cannot follow it`);
    return root;
}

function controlHtml(control, indent) {
    const id = idOf(control.name);
    place(id, control.twips);
    const name = escapeHtml(control.name);
    const [text] = caption(control.caption);
    switch (control.kind) {
    case 'frame': {
        const inner = control.children.map(child => controlHtml(child, indent + '  ')).join('');
        return `${indent}<div class="frame" role="group" id="${id}" data-name="${name}" aria-labelledby="${id}-caption">` +
            `<span class="caption" id="${id}-caption">${text}</span>\n${inner}${indent}</div>\n`;
    }
    case 'checkbox': {
        const group = control.fillGroup ? ` data-fill-group="${control.fillGroup}"` : '';
        return `${indent}<label class="check" id="${id}"><input type="checkbox" data-name="${name}"${group}>` +
            `<span>${text}</span></label>\n`;
    }
    case 'label':
        if (control.labelFor)
            return `${indent}<label class="label" id="${id}" data-name="${name}" for="${idOf(control.labelFor.name)}">${text}</label>\n`;
        return `${indent}<span class="label" id="${id}" data-name="${name}">${text}</span>\n`;
    case 'textbox':
        return `${indent}<input type="text" class="box" id="${id}" data-name="${name}" data-field="${control.field}" ` +
            `data-limit="${control.typingLimit}" aria-label="${escapeHtml(control.accessibleName)}" ` +
            `autocomplete="off" spellcheck="false">\n`;
    }
    throw new Error(`unknown kind of control: ${control.kind}`);
}

function menuItemHtml(item) {
    if (item.caption === '-')
        return `      <hr role="separator" data-name="${escapeHtml(item.name)}">\n`;
    return `      <button type="button" role="menuitem" data-name="${escapeHtml(item.name)}" tabindex="-1">` +
        `<span class="caption">${caption(item.caption)[0]}</span><span class="shortcut">${escapeHtml(item.shortcut)}</span></button>\n`;
}

// The menu bar: a command on the bar is a button, a drop-down a button
// that opens its list of items.
function menuHtml() {
    let bar = '';
    for (const item of design.menu.filter(entry => !entry.menu)) {
        const [text, key] = caption(item.caption);
        const name = escapeHtml(item.name);
        const dropDown = design.menu.filter(entry => entry.menu === item.name);
        if (!dropDown.length) {
            bar += `    <button type="button" role="menuitem" class="menutitle" data-name="${name}" accesskey="${key}">${text}</button>\n`;
            continue;
        }
        bar += `    <div class="menu">\n      <button type="button" role="menuitem" class="menutitle" data-name="${name}" ` +
            `aria-haspopup="menu" aria-expanded="false" aria-controls="${idOf(item.name)}-menu" accesskey="${key}">${text}</button>\n` +
            `    <div class="dropdown" role="menu" id="${idOf(item.name)}-menu" aria-label="${escapeHtml(caption(item.caption)[0].replace(/<\/?u>/g, ''))}" hidden>\n` +
            dropDown.map(menuItemHtml).join('') + '    </div>\n    </div>\n';
    }
    // The bar inside a navigation landmark, which its menubar role would replace.
    return `  <nav aria-label="Menu"><div class="menubar" role="menubar" aria-label="Menu">\n${bar}  </div></nav>\n`;
}

function pageHtml(look) {
    cssRules.length = 0;
    // The window's faces, or faces of the same widths where they are missing;
    // a stand-in that needs more room between its letters gets it.
    const face = family => `${design.fontPoints}pt ${design.faces[family].map(f => `"${f.family}"`).join(', ')}, sans-serif`;
    const spacing = family => Math.max(...design.faces[family].map(f => f.letterSpacing));
    const spaced = family => spacing(family) ? `; letter-spacing: ${spacing(family)}px` : '';
    cssRules.push(`html, .dropdown, dialog { font: ${face(design.windowFont)}${spaced(design.windowFont)}; }`);
    cssRules.push(`.pane { font: ${face(design.paneFont)}${spaced(design.paneFont)}; }`);
    // The boxes' colours, and the window's tint for a box a save would not
    // store as it reads and for a ticked fill a save would write.
    const rgb = ([red, green, blue]) => `rgb(${red} ${green} ${blue})`;
    const colours = design.boxColours;
    cssRules.push(`.box { background: ${rgb(colours.base)}; color: ${rgb(colours.text)}; }`);
    cssRules.push(`.box.marked, .check.pending { background: ${rgb(colours.mark)}; }`);
    const client = design.clientArea;
    cssRules.push(`#frmEditor { width: ${px(client[2])}px; height: ${px(client[3])}px; }`);
    place('tbsOptions', design.tabStrip);
    let tabs = '';
    let panes = '';
    design.pages.forEach((page, index) => {
        const paneId = idOf(page.paneName);
        place(paneId, design.pane);
        const selected = index === 0;
        const image = page.tabImage ? `<img src="${look.src(page.tabImage + '.png')}" alt="" width="16" height="16">` : '';
        tabs += `      <button type="button" role="tab" id="tab-${index + 1}" aria-controls="${paneId}" ` +
            `aria-selected="${selected}" tabindex="${selected ? 0 : -1}">${image}${caption(page.tabCaption)[0]}</button>\n`;
        const inner = pageTree(page).children.map(control => controlHtml(control, '      ')).join('');
        panes += `    <div class="pane" role="tabpanel" id="${paneId}" data-name="${escapeHtml(page.paneName)}" ` +
            `aria-labelledby="tab-${index + 1}"${selected ? '' : ' hidden'}>\n${inner}    </div>\n`;
    });
    const description = design.openFilter.split('|')[0];
    const title = escapeHtml(design.title);
    return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${policyOf(look)}">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>${title}</title>
${look.head}</head>
<body>
<div class="window">
  <header class="titlebar"><img src="${look.src('vantorra-editor.png')}" alt="" width="16" height="16"><h1><span>${title}</span></h1></header>
${menuHtml()}  <main class="client" id="frmEditor" data-name="frmEditor">
    <div class="tabstrip" role="tablist" id="tbsOptions" data-name="tbsOptions" aria-label="Pages">
${tabs}    </div>
${panes}  </main>
</div>
<footer class="below">
  <p class="hint">Open a savestate with <b>File &gt; Load</b> (Ctrl+O), drop it anywhere on this page, or choose it here:
    <input type="file" id="fileInput" aria-label="${escapeHtml(description)}" accept="${design.slotExtensions.join(',')}"></p>
  <p class="status" id="status" role="status" aria-live="polite"></p>
  <noscript><p class="status">This page needs JavaScript to read and save savestates.</p></noscript>
${look.below}</footer>
<dialog id="dlgMessage" data-name="dlgMessage" aria-labelledby="dlgMessage-title" aria-describedby="dlgMessage-text">
  <h2 id="dlgMessage-title"></h2>
  <div class="body"><span class="icon" aria-hidden="true"></span><p id="dlgMessage-text"></p></div>
  <div class="buttons"></div>
</dialog>
<dialog id="dlgBackups" data-name="dlgBackups" aria-labelledby="dlgBackups-title">
  <h2 id="dlgBackups-title">Backups</h2>
  <p>Before a save replaces a file's content, this page keeps a copy of that content here, in this browser (the newest 20 for each file).</p>
  <div class="backups"></div>
  <div class="buttons"><button type="button" data-name="btnBackupsClose">Close</button></div>
</dialog>
${look.end}</body>
</html>
`;
}

async function main() {
    const [corePath, outFolder, siteFolder, oneFilePath] = process.argv.slice(2);
    if (!corePath || !outFolder || !siteFolder !== !oneFilePath)
        throw new Error('usage: node make-page.js CORE_MODULE FOLDER [SITE_FOLDER ONE_FILE]');
    const core = await VantorraCore.create(require(path.resolve(corePath)));
    design = core.design();
    fs.mkdirSync(outFolder, {recursive: true});
    fs.writeFileSync(path.join(outFolder, 'index.html'), pageHtml(folderLook));
    fs.writeFileSync(path.join(outFolder, 'form.css'), '/* Made from the form\'s design by make-page.js. */\n' + cssRules.join('\n') + '\n');
    if (!siteFolder)
        return;
    const single = oneFile(outFolder, pageHtml);
    fs.writeFileSync(oneFilePath, single);
    siteFiles(outFolder, siteFolder, pageHtml, {name: design.title, oneFile: single, slotExtensions: design.slotExtensions});
}

main().catch(error => {
    console.error(`make-page: ${error.message}`);
    process.exit(1);
});
