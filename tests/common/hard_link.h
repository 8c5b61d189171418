#pragma once

// A second name for an existing file (a hard link), for tests of file identity.
#include <QFile>
#include <QString>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace morvane::test {

inline bool make_hard_link(const QString& target, const QString& link) {
#if defined(_WIN32)
    return CreateHardLinkW(reinterpret_cast<LPCWSTR>(link.utf16()),
                           reinterpret_cast<LPCWSTR>(target.utf16()), nullptr) != 0;
#else
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

} // namespace morvane::test
