/*
 * Lets an edit box take text and files dragged onto it, through OLE drag and drop. acceptDrops
 * registers a target for the box; OLE then calls DragEnter, which notes what the drag carries,
 * DragOver, which answers from that note, and Drop, which fetches the data. Text goes into the box
 * under the pointer, while the first file's name is handed to the caller's callback. The thread
 * must have called OleInitialize first, or registration fails.
 */
#include "textdrop.h"

#include "savestate/windows/text.h"

#include <ole2.h>
#include <shlobj.h>

namespace editor {

namespace {

FORMATETC formatOf(CLIPFORMAT format) { return {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

class BoxDropTarget final : public IDropTarget {
public:
    BoxDropTarget(HWND box, std::function<void(const std::wstring &)> openFile)
        : box_(box), openFile_(std::move(openFile))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (id == IID_IUnknown || id == IID_IDropTarget) {
            *object = static_cast<IDropTarget *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because references_ is gone once the object deletes itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD, POINTL, DWORD *effect) override
    {
        FORMATETC text = formatOf(CF_UNICODETEXT), files = formatOf(CF_HDROP);
        // Files are asked for first, so a drag offering both a file and text counts as a file.
        carries_ = data->QueryGetData(&files) == S_OK ? Carries::File
                   : data->QueryGetData(&text) == S_OK ? Carries::Text
                                                       : Carries::Nothing;
        *effect = carries_ == Carries::Nothing ? DROPEFFECT_NONE : (*effect & DROPEFFECT_COPY);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *effect) override
    {
        *effect = carries_ == Carries::Nothing ? DROPEFFECT_NONE : (*effect & DROPEFFECT_COPY);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }

    // A copy, never a move: the source keeps what it dragged, unless none
    // of it was taken.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD, POINTL at, DWORD *effect) override
    {
        // The effect carries the source's permissions in and the result out, so it is read before
        // being overwritten; every early return then reports that nothing was taken.
        const DWORD allowed = *effect;
        *effect = DROPEFFECT_NONE;
        if (!(allowed & DROPEFFECT_COPY))
            return S_OK;
        FORMATETC format = formatOf(carries_ == Carries::File ? CF_HDROP : CF_UNICODETEXT);
        STGMEDIUM medium{};
        if (carries_ == Carries::Nothing || data->GetData(&format, &medium) != S_OK)
            return S_OK;
        if (carries_ == Carries::File) {
            const std::wstring name = firstDroppedFile(medium.hGlobal);
            ReleaseStgMedium(&medium);
            *effect = DROPEFFECT_COPY;
            openFile_(name);
            return S_OK;
        }
        std::wstring text;
        if (const auto *locked = static_cast<const wchar_t *>(GlobalLock(medium.hGlobal))) {
            // Bounded by the block as well as by the terminator: a 12-byte block yields at most 6
            // characters, even with no null in it.
            text.assign(locked, wcsnlen(locked, GlobalSize(medium.hGlobal) / sizeof(wchar_t)));
            GlobalUnlock(medium.hGlobal);
        }
        ReleaseStgMedium(&medium);
        // OLE gives screen coordinates, but EM_CHARFROMPOS wants them relative to the box.
        POINT point{at.x, at.y};
        ScreenToClient(box_, &point);
        if (insertDroppedText(box_, point, text))
            *effect = DROPEFFECT_COPY;
        return S_OK;
    }

private:
    enum class Carries { Nothing, Text, File };
    HWND box_;
    std::function<void(const std::wstring &)> openFile_;
    ULONG references_ = 1;
    Carries carries_ = Carries::Nothing;
};

}  // namespace

std::wstring firstDroppedFile(HGLOBAL drop)
{
    std::wstring name;
    if (const auto *files = static_cast<const DROPFILES *>(GlobalLock(drop))) {
        // pFiles is an offset in bytes, hence the char pointer. The names follow one another, each
        // null-terminated, so the assignment below stops after the first.
        const char *names = reinterpret_cast<const char *>(files) + files->pFiles;
        if (files->fWide)
            name = reinterpret_cast<const wchar_t *>(names);
        else
            name = savestate::windows::wideOf(names);  // ANSI drops come from old programs only
        GlobalUnlock(drop);
    }
    return name;
}

bool insertDroppedText(HWND box, POINT point, const std::wstring &text)
{
    std::wstring before(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
    before.resize(std::size_t(GetWindowTextW(box, before.data(), int(before.size()))));
    const LRESULT found = SendMessageW(box, EM_CHARFROMPOS, 0, MAKELPARAM(point.x, point.y));
    const WPARAM at = LOWORD(found);
    SendMessageW(box, EM_SETSEL, at, at);
    SendMessageW(box, EM_REPLACESEL, TRUE, LPARAM(text.c_str()));
    // The empty selection replaces nothing, so growth shows that text went in: 10 characters plus
    // 3 makes 13, true; a full box stays at 10, false.
    return GetWindowTextLengthW(box) != int(before.size());
}

bool acceptDrops(HWND box, std::function<void(const std::wstring &)> openFile)
{
    auto *target = new BoxDropTarget(box, std::move(openFile));
    const bool registered = SUCCEEDED(RegisterDragDrop(box, target));
    // Drops the creator's reference; if registration failed, it was the last and the target is
    // deleted here.
    target->Release();  // the registration holds it
    return registered;
}

}  // namespace editor
