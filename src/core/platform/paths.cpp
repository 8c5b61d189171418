/*
 * Pure path arithmetic that takes the target platform as an argument, so that Windows and POSIX
 * rules can both run on any host. normalize_path is the main entry: it turns file URLs into local
 * paths, makes relative paths absolute against a given current folder, and passes the result to
 * fold. fold splits off the root and resolves separators, "." and "..". is_absolute_path,
 * folder_of and join_path are smaller helpers that share the drive-letter test, and
 * get_default_data_dir alone touches the file system.
 */
#include "core/platform/paths.h"

#include "core/app_info.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace morvane {

namespace {

bool is_separator(QChar c, Platform platform) {
    return c == u'/' || (platform == Platform::Windows && c == u'\\');
}

// Drive-letter prefix such as "C:" (Windows only).
bool has_drive(const QString& p) {
    // Only an ASCII letter followed by a colon counts, so "C:" is a drive but "é:" stays an
    // ordinary relative name.
    return p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 128;
}

// Folds separators, "." and ".." the way the platform's path rules do, keeping the root.
QString fold(const QString& path, Platform platform) {
    const bool win = platform == Platform::Windows;
    const QChar sep = win ? u'\\' : u'/';
    QString p = path;
    // Forward slashes become backslashes first, so the split below only has to deal with one
    // separator.
    if (win)
        p.replace(u'/', u'\\');
    if (p.isEmpty())
        return QStringLiteral(".");

    QString root;
    qsizetype pos = 0;
    if (win) {
        // The loop takes at most two components after the leading pair: "\\srv\share\a" stops
        // after "share\", giving the root "\\srv\share\" with the body "a"; a bare "\\srv" becomes
        // the root "\\srv\".
        if (p.startsWith(QStringLiteral("\\\\"))) {
            // \\server\share is the root of a UNC path.
            qsizetype i = 2;
            int parts = 0;
            while (i < p.size() && parts < 2) {
                const qsizetype next = p.indexOf(u'\\', i);
                if (next < 0) {
                    i = p.size();
                    ++parts;
                    break;
                }
                i = next + 1;
                ++parts;
            }
            root = p.left(i);
            if (!root.endsWith(u'\\'))
                root += u'\\';
            pos = i;
        } else if (has_drive(p)) {
            // "C:" alone is drive-relative; only a following separator makes the root absolute,
            // which the test on the root's last character below relies on.
            root = p.left(2);
            pos = 2;
            if (pos < p.size() && p[pos] == u'\\') {
                root += u'\\';
                ++pos;
            }
        } else if (p.startsWith(u'\\')) {
            // A single leading backslash is rooted on the current drive.
            root = QStringLiteral("\\");
            pos = 1;
        }
    } else if (p.startsWith(u'/')) {
        // POSIX keeps exactly two leading slashes, folds three or more into one.
        if (p.startsWith(QStringLiteral("//")) && !p.startsWith(QStringLiteral("///")))
            root = QStringLiteral("//");
        else
            root = QStringLiteral("/");
        // All leading slashes are skipped, because the root already records whether there were one
        // or two.
        while (pos < p.size() && p[pos] == u'/')
            ++pos;
    }

    // "C:" has no trailing separator, so "C:.." keeps its ".." while "C:\.." folds to "C:\".
    const bool absolute = root.endsWith(sep);
    QStringList out;
    // Empty parts are dropped, so doubled separators collapse: "a//b" yields "a" and "b".
    const QStringList parts = p.mid(pos).split(sep, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u'.')
            continue;
        if (part == QStringLiteral("..")) {
            // ".." removes the previous name unless that name is itself a kept ".."; at an
            // absolute root it is dropped, so "/.." gives "/", while "../../a" keeps both.
            if (!out.isEmpty() && out.last() != QStringLiteral(".."))
                out.removeLast();
            else if (!absolute)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    const QString body = out.join(sep);
    // A relative path that cancels out entirely, such as "a/..", becomes ".".
    if (root.isEmpty() && body.isEmpty())
        return QStringLiteral(".");
    // For example, on POSIX "/a/./b/../c" gives "/a/c".
    return root + body;
}

} // namespace

bool is_absolute_path(const QString& path, Platform platform) {
    if (platform == Platform::Windows)
        return (has_drive(path) && path.size() > 2 && is_separator(path[2], platform)) ||
               (!path.isEmpty() && is_separator(path[0], platform));
    return path.startsWith(u'/');
}

QString folder_of(const QString& path, Platform platform) {
    qsizetype cut = path.lastIndexOf(u'/');
    if (platform == Platform::Windows)
        cut = std::max(cut, path.lastIndexOf(u'\\'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString join_path(const QString& folder, const QString& path, Platform platform) {
    if (platform == Platform::Windows && has_drive(path)) {
        // A drive path is only merged when the folder has the same drive, compared
        // case-insensitively: "C:\x\" with "c:foo" gives "C:\x\foo", while "D:foo" is returned
        // unchanged.
        if (!has_drive(folder) || folder.left(2).compare(path.left(2), Qt::CaseInsensitive) != 0)
            return path;
        return folder + path.mid(2);
    }
    // Everything else is plain concatenation, so the folder's trailing separator is what keeps the
    // names apart.
    return folder + path;
}

QString normalize_path(const QString& path, Platform platform, const QString& cwd) {
    if (path.isEmpty())
        return QString();
    QString p = path;
    if (p.startsWith(QStringLiteral("file://"))) {
        p = QUrl(p).toLocalFile();
        if (platform == Platform::Windows) {
            // "/C:/a" as read off a URL on a non-Windows host names the drive path "C:/a".
            if (p.size() >= 3 && p[0] == u'/' && has_drive(p.mid(1)))
                p.remove(0, 1);
            p.replace(u'/', u'\\');
        }
        // A URL that maps to no local file comes back empty, and so does the result.
        if (p.isEmpty())
            return QString();
    }
    // This test runs before the absoluteness test, so a "//server/share" path is never joined to
    // cwd.
    const bool unc = p.startsWith(QStringLiteral("\\\\")) || p.startsWith(QStringLiteral("//"));
    if (unc)
        return fold(p, platform);
    if (!is_absolute_path(p, platform)) {
        const QChar sep = platform == Platform::Windows ? u'\\' : u'/';
        if (platform == Platform::Windows && has_drive(p)) {
            // "C:foo" is relative to the drive's current folder; take the drive root.
            p = p.left(2) + sep + p.mid(2);
        } else {
            // A separator is added only when cwd lacks one: cwd "/home/u" with "a" gives
            // "/home/u/a".
            p = (cwd.endsWith(sep) || cwd.endsWith(u'/') ? cwd : cwd + sep) + p;
        }
    } else if (platform == Platform::Windows && !has_drive(p) && has_drive(cwd)) {
        // A rooted path without a drive takes the drive of the current folder.
        p = cwd.left(2) + p;
    }
    return fold(p, platform);
}

QString normalize_path(const QString& path) {
    // Uses the host platform and Qt's current directory.
    return normalize_path(path, current_platform(), QDir::currentPath());
}

QString get_default_data_dir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!dir.isEmpty() && QDir().mkpath(dir))
        return QDir::toNativeSeparators(dir);
    // The fallback is a hidden folder in the home folder, named by APP.
    const QString fallback = QDir::home().filePath(QStringLiteral(".") + QLatin1String(APP));
    QDir().mkpath(fallback); // best effort; callers cope with a folder they cannot write
    return QDir::toNativeSeparators(fallback);
}

} // namespace morvane
