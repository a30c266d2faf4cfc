// Every box's name for assistive technology, from the design ("Dog: HP
// (left)"), set by dynamic annotation over the name Windows would take from
// the label made before it.
#include "accessiblenames.h"

#include "savestate/windows/text.h"

#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>

namespace editor {

bool nameForAssistiveTechnology(const std::vector<std::pair<HWND, std::string>> &names)
{
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccPropServices *services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void **>(&services)))) {
        if (SUCCEEDED(started))
            CoUninitialize();
        return false;
    }
    bool named = true;
    for (const auto &[window, name] : names) {
        const std::wstring wide = savestate::windows::wideOf(name);
        named = SUCCEEDED(services->SetHwndPropStr(window, DWORD(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                                   wide.c_str())) &&
                named;
    }
    services->Release();
    if (SUCCEEDED(started))
        CoUninitialize();
    return named;
}

}  // namespace editor
