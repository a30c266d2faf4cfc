// Files read whole or in part, and bytes compared.
(function (root) {
    'use strict';

    // A file up to this size (far beyond a savestate's) is read whole at
    // load and held in the tab; of a larger one, only what a step needs is
    // read, so that it never lies whole in the page's memory.
    const heldSize = 16 << 20;

    function sameBytes(a, b) {
        if (a.length !== b.length)
            return false;
        for (let i = 0; i < a.length; ++i) {
            if (a[i] !== b[i])
                return false;
        }
        return true;
    }

    async function bytesOf(blob) {
        return new Uint8Array(await blob.arrayBuffer());
    }

    root.Content = {heldSize, sameBytes, bytesOf};
})(this);
