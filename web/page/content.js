// Files read whole or in part, versions of a file, and bytes compared.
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

    // A version of a file: {file, size, modified (null where not known),
    // head (its first headSize bytes), bytes}. A file up to heldSize is
    // read whole (bytes), so that no later save needs to read it again; of
    // a larger one only the head is read (bytes is null): only the head
    // goes into the core, and the rest is neither read nor changed.
    async function versionOf(file, headSize) {
        const version = {file, size: file.size, modified: file.lastModified};
        if (file.size <= heldSize) {
            const bytes = await bytesOf(file);
            return {...version, bytes, head: bytes.subarray(0, headSize)};
        }
        return {...version, bytes: null, head: await bytesOf(file.slice(0, headSize))};
    }

    // The version a handle's file holds now. A snapshot that the browser
    // refuses to read because the file was replaced meanwhile (by a save
    // of another tab, say), or a file not found for the moment while it
    // is being replaced, is taken again, a few times, a little later each.
    async function versionNow(handle, headSize) {
        for (let tries = 1; ; ++tries) {
            try {
                return await versionOf(await handle.getFile(), headSize);
            } catch (error) {
                if (!['NotReadableError', 'NotFoundError'].includes(error.name) || tries === 3)
                    throw error;
                await new Promise(resolve => root.setTimeout(resolve, 20 * tries));
            }
        }
    }

    const sameVersion = (a, b) => a.size === b.size && sameBytes(a.head, b.head) &&
        (a.modified === null || b.modified === null || a.modified === b.modified);

    root.Content = {heldSize, sameBytes, bytesOf, versionOf, versionNow, sameVersion};
})(this);
