// Files and blobs read in pieces, so that a large file never lies whole in
// the page's memory.
(function (root) {
    'use strict';

    const pieceSize = 1 << 20;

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

    // Whether two blobs hold the same bytes, read a piece at a time.
    async function sameContent(a, b) {
        if (a.size !== b.size)
            return false;
        for (let at = 0; at < a.size; at += pieceSize) {
            const [x, y] = await Promise.all([bytesOf(a.slice(at, at + pieceSize)), bytesOf(b.slice(at, at + pieceSize))]);
            if (!sameBytes(x, y))
                return false;
        }
        return true;
    }

    root.Content = {sameBytes, bytesOf, sameContent};
})(this);
