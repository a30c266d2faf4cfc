// The core compiled to WebAssembly against the native one: random
// savestates and random box texts give the same texts and the same saved
// bytes, or the same error, as vantorra-cli, and the title's mark where it
// changed the file or refused.
'use strict';
const assert = require('assert');
const {execFile} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const {promisify} = require('util');

const VantorraCore = require('../page/core.js');
const {repo, coreModule} = require('./browser.js');

const cli = process.env.VANTORRA_CLI || path.join(repo, 'build', 'cli', 'vantorra-cli');
const cases = Number(process.env.VANTORRA_CORE_CASES || 1000);
const seed = Number(process.env.VANTORRA_SEED || 20261216);
const run = promisify(execFile);
// A sanitized build checks for leaks in its own tests; here that check at
// every exit would only slow the thousand runs down.
const cliEnvironment = {...process.env, ASAN_OPTIONS: [process.env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':')};

// A small seeded generator, so that a failing case can be made again.
function generator(start) {
    let state = start >>> 0;
    const next = () => {
        state = (state + 0x6D2B79F5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const below = n => Math.floor(next() * n);
    return {next, below, pick: list => list[below(list.length)]};
}

const oddTexts = ['', ' ', '  12 ', '1 2', '+5', '-0', '-0.4', '2.5', '3.5', '0.5', '-0.5', '255.5', '254.5', '-256',
    '-257', '65535', '65536', '65535.5', '16777215', '16777216', '16777215.5', '1E3', '1e-2', '1D2', '1d+2', '2.5e0',
    '&H', '&HFF', '&hff', '&H7FFFFFFF', '&HFFFFFFFF', '&HFFFFFFFFFF', '&H-1', '12abc', 'abc', '١٢', 'é', '½', '1.5E+2',
    '9e999', '-9e999', '.5', '5.', '-.5', 'e5', '0x10', '\t7', '7\n', '1,5', '１２', '😀', '--1', '+-1', '1e', '1e+',
    '2147483647', '2147483648', '-2147483648', '-2147483649', '1E9', '-1E9', '4294967296', '00012', '1.2.3', ' - 5'];

function randomText(random) {
    switch (random.below(6)) {
    case 0: return random.pick(oddTexts);
    case 1: return String(random.below(70000) - 300);
    case 2: return String(random.below(1 << 24) + random.pick([0, 0, 0.5, 0.25, 1000]));
    case 3: return String(random.below(300) - 20) + random.pick(['', '.5', '.49', '.51', 'e1', 'E-1', 'x', ' 9']);
    case 4: return random.pick(oddTexts) + random.pick(oddTexts);
    default: return random.pick([' ', '\t', '', '-', '+', '&H']) + String(random.below(1000)) + random.pick(['', ' ', 'é', 'D1']);
    }
}

// A text that a field of this kind stores, written in one of the ways a
// player might write it.
function fittingText(random, kind) {
    const highest = {byte: 255, word: 65535, triple: 16777215}[kind];
    const lowest = kind === 'byte' ? 0 : -256;
    const number = lowest + random.below(highest - lowest + 1);
    switch (random.below(8)) {
    case 0: return `${number}.5`.replace('-0.5', '-0.4');
    case 1: return ` ${String(number).split('').join(random.pick(['', ' ', '\t']))} `;
    case 2: return `&H${Math.max(0, number).toString(16)}`;
    case 3: return `${number}${random.pick(['abc', 'é', '😀', ',5', 'x1'])}`;
    case 4: return `${number / 10}E1`;
    case 5: return random.pick(['', '+0', '-0', '.4', '0.5', '1.5', '2.5']);
    default: return String(number);
    }
}

const signature = Buffer.from('ZSNES Save State File V143\x1a\x01', 'latin1');

// Savestates of any content and length beyond the head, stamped with the
// savestate header; every 25th file is too short and two more in 25 have no
// header.
function randomState(random, n, headSize) {
    const kind = n % 25;
    const size = kind === 3 ? random.below(headSize) : headSize + random.pick([0, 0, 1, random.below(4000)]);
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; ++i)
        bytes[i] = random.below(256);
    if (kind !== 4 && kind !== 5)
        signature.copy(bytes, 0, 0, Math.min(size, signature.length));
    return bytes;
}

const parseShown = out => out.split('\n').filter(Boolean).map(line => line.slice(line.indexOf('\t') + 1));

test('the WebAssembly core saves what the native one saves', async () => {
    assert.ok(fs.existsSync(cli), `${cli} is missing: build vantorra-cli first`);
    const core = await VantorraCore.create(require(coreModule));
    const design = core.design();
    const boxes = design.fields.map(field => field.box);
    const headSize = design.stateHeadSize;
    const random = generator(seed);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorra-core-'));
    const seen = {changed: 0, unchanged: 0, failed: 0, needsConsent: 0, tooShort: 0};
    try {
        // Every case is made first, so that the seed alone fixes them; the
        // command line then runs two at a time.
        const made = [];
        for (let n = 0; n < cases; ++n) {
            const bytes = randomState(random, n, headSize);
            const file = path.join(folder, `state-${n}.zs1`);
            const edits = new Map();
            const editCount = random.pick([0, 1, 2, 3, 5, 21]);
            const wild = random.below(10) < 3;
            for (let k = 0; k < editCount; ++k) {
                const field = random.below(boxes.length);
                edits.set(boxes[field], wild ? randomText(random) : fittingText(random, design.fields[field].kind));
            }
            const groups = design.fillGroups.filter(() => random.below(3) === 0);
            const force = random.below(2) === 0;
            made.push({n, bytes, file, edits, groups, force});
        }
        const runNative = async ({bytes, file, edits, groups, force}) => {
            fs.writeFileSync(file, bytes);
            const args = ['set', file, ...[...edits].map(([box, text]) => `${box}=${text}`)];
            if (groups.length)
                args.push('--fill', groups.map(group => group.name).join(','));
            if (force)
                args.push('--force');
            const native = await run(cli, args, {encoding: 'utf8', env: cliEnvironment}).then(
                result => ({status: 0, out: result.stdout, err: result.stderr}),
                failure => ({status: failure.code, out: failure.stdout, err: failure.stderr}));
            native.after = fs.readFileSync(file);
            fs.rmSync(file);
            fs.rmSync(file + '.bak', {force: true});
            return native;
        };
        const natives = [];
        let next = 0;
        await Promise.all([0, 1].map(async () => {
            while (next < made.length) {
                const at = next++;
                natives[at] = await runNative(made[at]);
            }
        }));

        for (const [at, {n, bytes, file, edits, groups, force}] of made.entries()) {
            const native = natives[at];
            const after = native.after;
            const label = `case ${n} (seed ${seed}): ${JSON.stringify([...edits])} fill ${groups.map(g => g.name)}${force ? ' force' : ''}`;
            const loaded = core.load(file, bytes);
            if (loaded.error) {
                ++seen.tooShort;
                assert.strictEqual(native.err, `vantorra-cli: ${loaded.error}\n`, label);
                assert.ok(after.equals(bytes), label);
                continue;
            }
            const texts = loaded.texts.slice();
            edits.forEach((text, box) => { texts[boxes.indexOf(box)] = text; });
            const bits = groups.reduce((sum, group) => sum | group.bit, 0);
            const pending = core.pending(bytes.subarray(0, headSize), texts, bits);
            const saved = core.save(file, bytes, texts, bits, force);
            ++seen[saved.result];
            if (!loaded.savestate && !force) {
                // The command line refuses such a file before it reads a
                // box; the page checks the boxes first, then asks.
                assert.ok(['failed', 'needsConsent'].includes(saved.result), label);
                assert.strictEqual(native.status, 1, label);
                assert.match(native.err, /does not start like a Zsnes savestate/, label);
                assert.ok(after.equals(bytes), label);
                continue;
            }
            switch (saved.result) {
            case 'failed': {
                assert.strictEqual(native.status, 1, label);
                const reason = native.err.slice(`vantorra-cli: ${saved.box}: `.length, -1);
                assert.ok(native.err.startsWith(`vantorra-cli: ${saved.box}: `), `${label}: ${native.err}`);
                assert.ok(saved.error.endsWith(` ${reason}`), `${label}: ${saved.error} / ${native.err}`);
                assert.ok(after.equals(bytes), label);
                break;
            }
            case 'needsConsent':
                assert.strictEqual(native.status, 1, label);
                assert.match(native.err, /does not start like a Zsnes savestate/, label);
                assert.ok(after.equals(bytes), label);
                break;
            case 'unchanged':
                assert.strictEqual(native.status, 0, `${label}: ${native.err}`);
                assert.ok(after.equals(bytes), label);
                assert.deepStrictEqual(parseShown(native.out), saved.texts, label);
                break;
            case 'changed':
                assert.strictEqual(native.status, 0, `${label}: ${native.err}`);
                assert.ok(after.equals(Buffer.from(saved.bytes)), `${label}: the saved bytes differ`);
                assert.deepStrictEqual(parseShown(native.out), saved.texts, label);
                break;
            }
            // The title's mark: a save would change the file where the
            // command line changed it or refused a box.
            assert.strictEqual(pending.changes, native.status !== 0 || !after.equals(bytes), `${label}: the mark`);
        }
    } finally {
        fs.rmSync(folder, {recursive: true, force: true});
    }
    console.log(`# ${cases} cases: ${JSON.stringify(seen)}`);
    // The random cases must reach every outcome, or they test too little.
    for (const [outcome, count] of Object.entries(seen))
        assert.ok(count > 0 || cases < 100, `no case ended as ${outcome}`);
});
