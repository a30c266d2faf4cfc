// The form's behaviour: boxes held to their typing limits and marked by
// what a save makes of them, the tab strip, and the menu bar.
(function (root) {
    'use strict';

    const document = root.document;

    // Whether after is before with one run of characters taken out.
    function onlyRemoves(before, after) {
        const removed = before.length - after.length;
        if (removed <= 0)
            return false;
        let same = 0;
        while (same < after.length && after[same] === before[same])
            ++same;
        return before.slice(same + removed) === after.slice(same);
    }

    // A box's typing limit binds what the user adds, as the window's does:
    // an edit that leaves the text within the limit, or only takes
    // characters out, is made as it is; otherwise text arriving by any way
    // (typing, pasting, dropping) keeps as much as fits, and nothing when
    // nothing fits. Text set by a load is shown whole.
    function holdToLimit(box) {
        const limit = Number(box.dataset.limit);
        box.addEventListener('beforeinput', event => {
            if (!event.inputType.startsWith('insert'))
                return;  // deleting, undoing and redoing always work
            const raw = event.data ?? (event.dataTransfer ? event.dataTransfer.getData('text/plain') : '');
            const data = raw.replace(/[\r\n]/g, '');  // what a one-line box takes of it
            const before = box.value;
            const text = before.slice(0, box.selectionStart) + data + before.slice(box.selectionEnd);
            if (text.length <= limit || onlyRemoves(before, text))
                return;
            event.preventDefault();
            // What the edit keeps of the text before it, at its start and its end.
            let start = 0;
            while (start < before.length && start < text.length && before[start] === text[start])
                ++start;
            let end = 0;
            while (end < before.length - start && end < text.length - start &&
                   before[before.length - 1 - end] === text[text.length - 1 - end])
                ++end;
            const room = limit - (start + end);
            if (room <= 0)
                return;
            box.setSelectionRange(start, before.length - end);
            insertText(box, text.slice(start, text.length - end).slice(0, room));
        });
    }

    function insertText(box, text) {
        if (!text)
            return;
        // execCommand keeps the browser's undo; setRangeText is the fallback.
        if (!document.execCommand || !document.execCommand('insertText', false, text)) {
            box.setRangeText(text, box.selectionStart, box.selectionEnd, 'end');
            box.dispatchEvent(new Event('input', {bubbles: true}));
        }
    }

    const Form = {
        boxes: [],        // by field index
        checkBoxes: [],

        setUp(core) {
            this.core = core;
            for (const box of document.querySelectorAll('input.box')) {
                this.boxes[Number(box.dataset.field)] = box;
                holdToLimit(box);
                box.addEventListener('input', () => this.mark(box));
            }
            this.checkBoxes = [...document.querySelectorAll('input[type=checkbox][data-name]')];
            this.setUpTabs();
            this.setUpMenu();
        },

        // Tints a box whose text a save would not store as it reads; its
        // tooltip says what a save will do.
        mark(box) {
            if (!this.core)
                return;
            const reading = this.core.reading(Number(box.dataset.field), box.value);
            box.classList.toggle('marked', !reading.stored);
            if (reading.explanation)
                box.title = reading.explanation;
            else
                box.removeAttribute('title');
        },

        texts() {
            return this.boxes.map(box => box.value);
        },

        showTexts(texts) {
            texts.forEach((text, field) => {
                this.boxes[field].value = text;
                this.mark(this.boxes[field]);
            });
        },

        fillGroups() {
            return this.checkBoxes.reduce((groups, box) =>
                box.checked ? groups | Number(box.dataset.fillGroup || 0) : groups, 0);
        },

        tabs() {
            return [...document.querySelectorAll('#tbsOptions [role=tab]')];
        },

        selectTab(tab, {focus = false} = {}) {
            for (const other of this.tabs()) {
                const selected = other === tab;
                other.setAttribute('aria-selected', String(selected));
                other.tabIndex = selected ? 0 : -1;
                document.getElementById(other.getAttribute('aria-controls')).hidden = !selected;
            }
            if (focus)
                tab.focus();
        },

        // Shows the page that holds a control and puts the focus in it.
        reveal(control) {
            const pane = control.closest('[role=tabpanel]');
            this.selectTab(document.getElementById(pane.getAttribute('aria-labelledby')));
            control.focus();
            if (control.select)
                control.select();
        },

        // Tabs follow the usual pattern of the web: a click or the arrow
        // keys (and Home, End) select a tab; Ctrl+Tab is the browser's.
        setUpTabs() {
            const tabs = this.tabs();
            tabs.forEach((tab, index) => {
                tab.addEventListener('click', () => this.selectTab(tab, {focus: true}));
                tab.addEventListener('keydown', event => {
                    if (event.ctrlKey || event.altKey || event.metaKey)
                        return;
                    const next = {
                        ArrowRight: (index + 1) % tabs.length,
                        ArrowLeft: (index + tabs.length - 1) % tabs.length,
                        Home: 0,
                        End: tabs.length - 1,
                    }[event.key];
                    if (next === undefined)
                        return;
                    event.preventDefault();
                    this.selectTab(tabs[next], {focus: true});
                });
            });
        },

        setUpMenu() {
            const title = document.querySelector('[data-name=mnuFile]');
            const menu = document.getElementById(title.getAttribute('aria-controls'));
            const items = () => [...menu.querySelectorAll('[role=menuitem]')];
            const open = focusFirst => {
                menu.hidden = false;
                title.setAttribute('aria-expanded', 'true');
                if (focusFirst)
                    items()[0].focus();
            };
            this.closeMenu = (focusTitle = false) => {
                if (menu.hidden)
                    return;
                menu.hidden = true;
                title.setAttribute('aria-expanded', 'false');
                if (focusTitle)
                    title.focus();
            };
            title.addEventListener('click', () => (menu.hidden ? open(false) : this.closeMenu()));
            title.addEventListener('keydown', event => {
                if (event.key === 'ArrowDown' || event.key === 'Enter' || event.key === ' ') {
                    event.preventDefault();
                    open(true);
                }
            });
            menu.addEventListener('keydown', event => {
                const list = items();
                const at = list.indexOf(document.activeElement);
                if (event.key === 'Escape') {
                    event.preventDefault();
                    this.closeMenu(true);
                } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                    event.preventDefault();
                    const step = event.key === 'ArrowDown' ? 1 : list.length - 1;
                    list[(at + step) % list.length].focus();
                } else if (event.key === 'Tab') {
                    this.closeMenu();
                }
            });
            menu.addEventListener('click', () => this.closeMenu());
            document.addEventListener('pointerdown', event => {
                if (!event.target.closest('.menu'))
                    this.closeMenu();
            });
        },
    };

    root.Form = Form;
})(this);
