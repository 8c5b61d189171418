#pragma once

// For GUI benchmarks: a throw-away home, the offscreen platform, and seams that keep every
// box, desktop opening and started program away from the machine.
#include "../../tests/common/fake_prompter.h"
#include "../../tests/common/test_env.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"

namespace morvane::bench {

// Call before the application object exists; `boxes` records what would have been shown.
inline void quiet_gui_session(test::FakePrompter& boxes) {
    test::isolate_user_dirs();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    set_prompter(&boxes);
    set_desktop_opener([](const QUrl&) { return true; });
    set_process_launcher([](const QString&, const QStringList&) { return true; });
}

} // namespace morvane::bench
