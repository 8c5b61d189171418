#include "core/platform/dpi_awareness.h"

#include <windows.h>

namespace morvane {

void request_dpi_awareness() {
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        if (auto fn =
                reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness")))
            fn(1);
        FreeLibrary(shcore);
    }
}

} // namespace morvane
