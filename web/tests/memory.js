// The resident memory of a browser's renderers, from /proc (Linux only):
// how much the busiest of them grew while a step ran.
'use strict';
const fs = require('fs');

function processes() {
    const all = [];
    for (const pid of fs.readdirSync('/proc').filter(name => /^\d+$/.test(name))) {
        try {
            const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
            const parent = Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]);
            all.push({pid: Number(pid), parent, cmdline});
        } catch {
            // the process ended meanwhile
        }
    }
    return all;
}

// The renderers of the browser started with this profile folder.
function renderers(profile) {
    const all = processes();
    const browser = all.find(p => p.cmdline.includes(`--user-data-dir=${profile}`) && !p.cmdline.includes('--type='));
    if (!browser)
        throw new Error(`no browser runs with the profile ${profile}`);
    const inside = new Set([browser.pid]);
    for (let grew = true; grew;) {
        grew = false;
        for (const p of all) {
            if (inside.has(p.parent) && !inside.has(p.pid)) {
                inside.add(p.pid);
                grew = true;
            }
        }
    }
    return all.filter(p => inside.has(p.pid) && p.cmdline.includes('--type=renderer')).map(p => p.pid);
}

const kibibytes = (pid, field) =>
    Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))[1]);

// Runs step and resolves with its result and the most that any renderer's
// peak resident memory rose above its resident memory before, in bytes.
async function rendererGrowth(profile, step) {
    const before = new Map();
    for (const pid of renderers(profile)) {
        fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');  // starts the peak afresh
        before.set(pid, kibibytes(pid, 'VmRSS'));
    }
    const result = await step();
    let growth = 0;
    for (const [pid, resident] of before)
        growth = Math.max(growth, kibibytes(pid, 'VmHWM') - resident);
    return {result, growth: growth * 1024};
}

module.exports = {rendererGrowth};
