// The core (compiled from the project's C++) behind a small JavaScript face.
// Used by the page and, under node, by the tests and the page's generator.
(function (root) {
    'use strict';

    const Result = ['failed', 'changed', 'unchanged', 'needsConsent'];

    class VantorraCore {
        static async create(createModule) {
            return new VantorraCore(await createModule());
        }

        constructor(module) {
            this.module = module;
            this.fieldCount = 0;
        }

        design() {
            if (!this.designData) {
                this.designData = JSON.parse(this.module.UTF8ToString(this.module._vt_design()));
                this.fieldCount = this.designData.fields.length;
            }
            return this.designData;
        }

        // Runs fn with text as a UTF-8 string in the module's memory.
        withString(text, fn) {
            const m = this.module;
            const size = m.lengthBytesUTF8(text) + 1;
            const pointer = m._malloc(size);
            try {
                m.stringToUTF8(text, pointer, size);
                return fn(pointer);
            } finally {
                m._free(pointer);
            }
        }

        putInput(bytes) {
            const pointer = this.module._vt_input(bytes.length);
            this.module.HEAPU8.set(bytes, pointer);
        }

        setTexts(texts) {
            texts.forEach((text, field) => this.withString(text, pointer => this.module._vt_setText(field, pointer)));
        }

        texts() {
            const texts = [];
            for (let field = 0; field < this.design().fields.length; ++field)
                texts.push(this.module.UTF8ToString(this.module._vt_text(field)));
            return texts;
        }

        message() {
            return this.module.UTF8ToString(this.module._vt_message());
        }

        // The box texts a file's head shows (its first stateHeadSize bytes,
        // or the whole file when it is shorter): {texts, savestate} or {error}.
        load(fileName, bytes) {
            this.putInput(bytes);
            const result = this.withString(fileName, pointer => this.module._vt_load(pointer));
            if (result === 0)
                return {error: this.message()};
            return {texts: this.texts(), savestate: result === 1};
        }

        // What a save makes of a head with these texts and fill groups:
        // {result: 'changed', bytes (the new head), texts}, {result: 'unchanged', texts},
        // {result: 'needsConsent'} for a file that is not a savestate, or
        // {result: 'failed', error, box}.
        save(fileName, bytes, texts, fillGroups, writeNonSavestate) {
            const m = this.module;
            this.putInput(bytes);
            this.setTexts(texts);
            const result = Result[this.withString(fileName, pointer =>
                m._vt_save(pointer, fillGroups, writeNonSavestate ? 1 : 0))];
            if (result === 'failed')
                return {result, error: this.message(), box: m.UTF8ToString(m._vt_errorBox())};
            if (result === 'needsConsent')
                return {result};
            const saved = {result, texts: this.texts()};
            if (result === 'changed')
                saved.bytes = m.HEAPU8.slice(m._vt_outputData(), m._vt_outputData() + m._vt_outputSize());
            return saved;
        }

        // What a save of these texts and fill groups would do to a file
        // whose head is bytes: {changes (whether it would change the file;
        // a box a save refuses counts), fills (the groups it would write
        // something with)}.
        pending(bytes, texts, fillGroups) {
            const m = this.module;
            this.putInput(bytes);
            this.setTexts(texts);
            return {changes: m._vt_saveWouldChange(fillGroups) === 1, fills: m._vt_fillsThatWouldWrite(fillGroups)};
        }

        // A file name or other text as a message shows it, on one line.
        printable(text) {
            return this.withString(text, pointer => this.module.UTF8ToString(this.module._vt_printable(pointer)));
        }

        // Whether a save stores a box's text as it reads, and if not, why.
        reading(field, text) {
            const stored = this.withString(text, pointer => this.module._vt_reading(field, pointer)) === 1;
            return {stored, explanation: this.message()};
        }
    }

    if (typeof module === 'object' && module.exports)
        module.exports = VantorraCore;
    else
        root.VantorraCore = VantorraCore;
})(this);
