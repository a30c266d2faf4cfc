// What a save would do to the file loaded, shown as the windows show it:
// the title's mark while a save would change the file, and the tint and
// tooltip of each ticked fill it would write. The core decides both.
(function (root) {
    'use strict';

    const document = root.document;

    // One of the windows' sentences with the file's name in it.
    const sentence = (core, name, fileName) => core.design().says[name].replace('%1', fileName);

    const Pending = {
        sentence,

        // loaded: {name, head} or null; shown: a name as messages show it.
        // Returns whether a save would change the file.
        show(core, loaded, shown) {
            const pending = loaded
                ? core.pending(loaded.head, Form.texts(), Form.fillGroups())
                : {changes: false, fills: 0};
            const title = core.design().title;
            const after = `${pending.changes ? '*' : ''} \u2014 ${title}`;
            document.title = loaded ? `${shown(loaded.name)}${after}` : title;
            // A long name gives way in the title bar; the mark stays.
            const parts = loaded ? [shown(loaded.name), after] : [title];
            document.querySelector('.titlebar h1').replaceChildren(...parts.map(text => {
                const part = document.createElement('span');
                part.textContent = text;
                return part;
            }));
            const tip = loaded ? sentence(core, 'fillPending', shown(loaded.name)) : '';
            for (const checkBox of Form.checkBoxes) {
                const control = checkBox.closest('.check');
                const marked = (pending.fills & Number(checkBox.dataset.fillGroup || 0)) !== 0;
                control.classList.toggle('pending', marked);
                if (marked)
                    control.title = tip;
                else
                    control.removeAttribute('title');
            }
            return pending.changes;
        },
    };

    root.Pending = Pending;
})(this);
