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
    // line breaks are dropped first (a one-line box holds none); an edit
    // that then leaves the text within the limit, or only takes characters
    // out, is made as it is; otherwise text arriving by any way (typing,
    // pasting, dropping) keeps as much as fits, and nothing when nothing
    // fits. Text set by a load is shown whole.
    function holdToLimit(box) {
        const limit = Number(box.dataset.limit);
        box.addEventListener('beforeinput', event => {
            if (!event.inputType.startsWith('insert'))
                return;  // deleting, undoing and redoing always work
            const raw = event.data ?? (event.dataTransfer ? event.dataTransfer.getData('text/plain') : '');
            const data = raw.replace(/[\r\n]/g, '');
            const before = box.value;
            const text = before.slice(0, box.selectionStart) + data + before.slice(box.selectionEnd);
            const fits = text.length <= limit || onlyRemoves(before, text);
            if (fits && data === raw)
                return;
            // The browser would turn each line break into a blank.
            event.preventDefault();
            if (fits) {
                insertText(box, data);
                return;
            }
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
            this.placeTexts();
            this.checkBoxes = [...document.querySelectorAll('input[type=checkbox][data-name]')];
            this.setUpTabs();
            this.setUpMenu();
        },

        // The window shows a box's text at its top, the line --text-top
        // below the box's top edge, level with its label's. A text input
        // centres its line instead, so each box gets a content box exactly
        // one line high, starting there.
        placeTexts() {
            const pane = document.querySelector('.pane:not([hidden])');
            const probe = document.createElement('span');
            probe.textContent = '0';
            pane.append(probe);
            const line = probe.getBoundingClientRect().height;
            probe.remove();
            const textTop = parseFloat(root.getComputedStyle(pane).getPropertyValue('--text-top'));
            for (const box of this.boxes) {
                const style = root.getComputedStyle(box);
                const border = parseFloat(style.borderTopWidth);
                const below = parseFloat(style.height) - textTop - line - parseFloat(style.borderBottomWidth);
                Object.assign(box.style, {lineHeight: `${line}px`, paddingTop: `${textTop - border}px`,
                    paddingBottom: `${Math.max(0, below)}px`});
            }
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

        // The menu bar follows the menu bar pattern of the web: one Tab
        // stop; Left and Right move along the bar (from an open menu into
        // the next one), Down, Enter and Space open a menu, Up and Down move
        // in it, Escape closes it, and an underlined letter runs its item.
        setUpMenu() {
            const bar = [...document.querySelectorAll('.menubar .menutitle')];
            const menuOf = title => title.hasAttribute('aria-controls')
                ? document.getElementById(title.getAttribute('aria-controls')) : null;
            const items = menu => [...menu.querySelectorAll('[role=menuitem]')];
            const accessKey = element => (element.querySelector('u')?.textContent || '').toLowerCase();
            let openTitle = null;
            const focusOnBar = title => {
                bar.forEach(other => { other.tabIndex = other === title ? 0 : -1; });
                title.focus();
            };
            const open = (title, focusItem) => {
                this.closeMenu();
                const menu = menuOf(title);
                menu.hidden = false;
                title.setAttribute('aria-expanded', 'true');
                openTitle = title;
                const list = items(menu);
                if (focusItem)
                    (focusItem === 'last' ? list[list.length - 1] : list[0]).focus();
            };
            this.closeMenu = (focusTitle = false) => {
                if (!openTitle)
                    return;
                const title = openTitle;
                openTitle = null;
                menuOf(title).hidden = true;
                title.setAttribute('aria-expanded', 'false');
                if (focusTitle)
                    focusOnBar(title);
            };
            const moveAlong = (title, step, intoMenu) => {
                const next = bar[(bar.indexOf(title) + step + bar.length) % bar.length];
                this.closeMenu();
                focusOnBar(next);
                if (intoMenu && menuOf(next))
                    open(next, 'first');
            };
            const plainKey = event => !event.ctrlKey && !event.altKey && !event.metaKey;

            bar.forEach((title, index) => {
                title.tabIndex = index === 0 ? 0 : -1;
                const menu = menuOf(title);
                if (menu)
                    title.addEventListener('click', () => (openTitle === title ? this.closeMenu() : open(title, null)));
                title.addEventListener('keydown', event => {
                    if (!plainKey(event))
                        return;
                    const key = event.key;
                    const target = bar.find(other => accessKey(other) === key.toLowerCase());
                    if (key === 'ArrowRight' || key === 'ArrowLeft')
                        moveAlong(title, key === 'ArrowRight' ? 1 : -1, false);
                    else if (key === 'Home' || key === 'End')
                        focusOnBar(key === 'Home' ? bar[0] : bar[bar.length - 1]);
                    else if (menu && (key === 'ArrowDown' || key === 'Enter' || key === ' '))
                        open(title, 'first');
                    else if (menu && key === 'ArrowUp')
                        open(title, 'last');
                    else if (target) {
                        focusOnBar(target);
                        if (menuOf(target))
                            open(target, 'first');
                        else
                            target.click();
                    } else {
                        return;
                    }
                    event.preventDefault();
                });
                if (!menu)
                    return;
                menu.addEventListener('keydown', event => {
                    if (!plainKey(event))
                        return;
                    const list = items(menu);
                    const at = list.indexOf(document.activeElement);
                    const key = event.key;
                    const target = list.find(item => accessKey(item) === key.toLowerCase());
                    if (key === 'Escape')
                        this.closeMenu(true);
                    else if (key === 'ArrowDown' || key === 'ArrowUp')
                        list[(at + (key === 'ArrowDown' ? 1 : list.length - 1)) % list.length].focus();
                    else if (key === 'Home' || key === 'End')
                        list[key === 'Home' ? 0 : list.length - 1].focus();
                    else if (key === 'ArrowRight' || key === 'ArrowLeft')
                        moveAlong(title, key === 'ArrowRight' ? 1 : -1, true);
                    else if (key === 'Tab')
                        return this.closeMenu(true);  // the Tab goes on from the title
                    else if (target)
                        target.click();
                    else
                        return;
                    event.preventDefault();
                });
            });
            // Alt with a title's underlined letter opens its menu here, before
            // the browser takes the key for a menu of its own.
            document.addEventListener('keydown', event => {
                if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey ||
                    document.querySelector('dialog[open]'))
                    return;
                const target = bar.find(title => accessKey(title) === event.key.toLowerCase());
                if (!target)
                    return;
                event.preventDefault();
                focusOnBar(target);
                if (menuOf(target))
                    open(target, 'first');
                else
                    target.click();
            });
            document.addEventListener('pointerdown', event => {
                if (!event.target.closest('.menu'))
                    this.closeMenu();
            });
        },
    };

    root.Form = Form;
})(this);
