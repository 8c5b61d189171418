#pragma once

// Test isolation: every test executable calls isolate_user_dirs() before it creates its
// application object, so that settings, logs and data land in a throw-away folder and the
// real user's files are never read or written.
#include "core/update/update_check_worker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace morvane::test {

// Points HOME and the XDG folders at a fresh temporary folder for the whole process.
inline QString isolate_user_dirs() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/morvane-test-XXXXXX"));
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/config");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
    // Windows built by tests run their silent version check against a closed local port.
    set_default_update_check_url(
        QStringLiteral("http://127.0.0.1:9/api/check_version?product_id=velmorine"));
    return home.path();
}

} // namespace morvane::test

// Use in place of QTEST_MAIN / QTEST_GUILESS_MAIN: isolates the user folders first.
#define MORVANE_TEST_MAIN(TestClass, AppClass)                                                     \
    int main(int argc, char** argv) {                                                              \
        morvane::test::isolate_user_dirs();                                                        \
        AppClass app(argc, argv);                                                                  \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
