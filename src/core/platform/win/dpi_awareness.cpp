#include "core/platform/dpi_awareness.h"

#include <windows.h>

namespace morvane {

void request_dpi_awareness() {
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        // Through void(*)(), the one function type that casts to any other without a warning.
        if (auto fn = reinterpret_cast<SetAwareness>(
                reinterpret_cast<void (*)()>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
            fn(1);
        FreeLibrary(shcore);
    }
}

} // namespace morvane
