// Messages and questions as <dialog> elements.
(function (root) {
    'use strict';

    const document = root.document;

    // Shows the message dialog with the given buttons ({label, value,
    // name}); resolves with the value of the button chosen, or the value
    // of the last button when the dialog is cancelled with Escape.
    function showDialog(title, text, buttons, {information = false, focusValue} = {}) {
        const dialog = document.getElementById('dlgMessage');
        dialog.querySelector('h2').textContent = title;
        dialog.querySelector('p').textContent = text;
        dialog.classList.toggle('information', information);
        dialog.dataset.kind = buttons.length > 1 ? 'question' : 'message';
        const row = dialog.querySelector('.buttons');
        row.replaceChildren();
        const returnTo = document.activeElement;
        return new Promise(resolve => {
            for (const button of buttons) {
                const element = document.createElement('button');
                element.type = 'button';
                element.textContent = button.label;
                element.dataset.name = button.name;
                element.addEventListener('click', () => dialog.close(button.value));
                row.append(element);
            }
            dialog.addEventListener('close', () => {
                const value = dialog.returnValue || buttons[buttons.length - 1].value;
                if (returnTo && returnTo.isConnected)
                    returnTo.focus();
                resolve(value);
            }, {once: true});
            dialog.returnValue = '';
            dialog.dataset.shown = String(Number(dialog.dataset.shown || 0) + 1);
            dialog.showModal();
            const focused = buttons.find(button => button.value === focusValue) || buttons[0];
            row.querySelector(`[data-name="${focused.name}"]`).focus();
        });
    }

    const Dialogs = {
        // The reason an error gives, to stand inside a sentence: without
        // the full stop that the browser's messages often end in.
        reason(error) {
            const text = (error && (error.message || error.name)) || String(error);
            return text.replace(/[.\s]+$/, '');
        },
        warn(title, text) {
            return showDialog(title, text, [{label: 'OK', value: 'ok', name: 'btnOk'}]);
        },
        inform(title, text) {
            return showDialog(title, text, [{label: 'OK', value: 'ok', name: 'btnOk'}], {information: true});
        },
        // Asks a yes-or-no question with No as the default; true for yes.
        async ask(title, text) {
            const answer = await showDialog(title, text,
                [{label: 'Yes', value: 'yes', name: 'btnYes'}, {label: 'No', value: 'no', name: 'btnNo'}],
                {focusValue: 'no'});
            return answer === 'yes';
        },
    };

    root.Dialogs = Dialogs;
})(this);
