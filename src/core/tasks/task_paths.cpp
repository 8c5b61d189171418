#include "core/tasks/task_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace morvane {

QString shorten(const QString& path, int limit) {
    const QList<uint> cps = path.toUcs4();
    if (cps.size() <= limit)
        return path;
    const QString head = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), 28);
    const QString tail =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + cps.size() - 36), 36);
    return head + QStringLiteral(" \u2026 ") + tail;
}

namespace {

// What the walk could not reach by name: Qt leaves out every entry whose name is not valid
// UTF-8, so the walk looks for them itself.
struct Unreached {
    int scripts = 0;           // scripts named so
    QList<QByteArray> folders; // folders named so, as their bytes
};

#if !defined(_WIN32)
bool valid_utf8(QByteArrayView name) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(name);
    return !utf8.hasError();
}

bool script_name(QByteArrayView name, Qt::CaseSensitivity cs) {
    if (name.size() <= 3)
        return false;
    const QByteArrayView tail = name.last(3);
    return cs == Qt::CaseSensitive ? tail == QByteArrayView(".nk")
                                   : qstrnicmp(tail.data(), 3, ".nk", 3) == 0;
}

// Calls `each` with the path and the status (links followed) of every entry of `folder`
// that is not a dot-entry and whose name passes `wanted`.
template <class Wanted, class Each>
void each_entry(const QByteArray& folder, Wanted wanted, Each each) {
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const QByteArrayView name(e->d_name);
        if (name.startsWith('.') || !wanted(name))
            continue;
        const QByteArray path = folder + '/' + name.toByteArray();
        struct stat st;
        if (::stat(path.constData(), &st) == 0)
            each(path, name, st);
    }
    closedir(dir);
}

using FolderId = std::pair<quint64, quint64>; // device and inode

std::optional<FolderId> folder_id(const QByteArray& path) {
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{quint64(st.st_dev), quint64(st.st_ino)};
}

// Every script below `folder`, whatever its names, in folders not in `seen`.
int scripts_below(const QByteArray& folder, Qt::CaseSensitivity cs, QSet<FolderId>& seen) {
    const std::optional<FolderId> id = folder_id(folder);
    if (!id || seen.contains(*id))
        return 0;
    seen.insert(*id);
    int n = 0;
    each_entry(
        folder, [](QByteArrayView) { return true; },
        [&](const QByteArray& path, QByteArrayView name, const struct stat& st) {
            if (S_ISDIR(st.st_mode))
                n += scripts_below(path, cs, seen);
            else if (S_ISREG(st.st_mode) && script_name(name, cs))
                ++n;
        });
    return n;
}
#endif

// The entries of `folder` that Qt leaves out for their names.
void note_unreached(const QString& folder, Qt::CaseSensitivity cs, Unreached& out) {
#if !defined(_WIN32)
    each_entry(
        QFile::encodeName(folder), [](QByteArrayView name) { return !valid_utf8(name); },
        [&](const QByteArray& path, QByteArrayView name, const struct stat& st) {
            if (S_ISDIR(st.st_mode))
                out.folders.append(path);
            else if (S_ISREG(st.st_mode) && script_name(name, cs))
                ++out.scripts;
        });
#else
    // Windows names are UTF-16: every one of them fits a QString.
    Q_UNUSED(folder);
    Q_UNUSED(cs);
    Q_UNUSED(out);
#endif
}

// The scripts the walk could not reach: those named so, and every one below the folders
// named so, except in folders the walk searched itself (`visited`, real paths).
int count_unreached(const Unreached& u, const QSet<QString>& visited, Qt::CaseSensitivity cs) {
#if !defined(_WIN32)
    int n = u.scripts;
    if (u.folders.isEmpty())
        return n;
    QSet<FolderId> seen;
    for (const QString& real : visited) {
        if (const std::optional<FolderId> id = folder_id(QFile::encodeName(real)))
            seen.insert(*id);
    }
    for (const QByteArray& folder : u.folders)
        n += scripts_below(folder, cs, seen);
    return n;
#else
    Q_UNUSED(visited);
    Q_UNUSED(cs);
    return u.scripts;
#endif
}

// Every "*.nk" below `folder`, without entering or matching dot-entries. Links to folders
// are followed; `visited` holds the real folders already searched, so a link that loops back
// or a folder reached twice is searched once.
void walk(const QString& folder, Platform platform, QSet<QString>& visited, QStringList& out,
          Unreached& unreached) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || visited.contains(real))
        return;
    visited.insert(real);
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    const Qt::CaseSensitivity cs =
        platform == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        if (name.startsWith(u'.'))
            continue;
        if (e.isDir())
            walk(e.filePath(), platform, visited, out, unreached);
        else if (e.isFile() && name.endsWith(QStringLiteral(".nk"), cs))
            out.append(QDir::toNativeSeparators(e.filePath()));
    }
    note_unreached(folder, cs, unreached);
}

} // namespace

ScriptSearch collect_dropped_scripts(const QStringList& normalized_paths, Platform platform) {
    ScriptSearch result;
    QStringList found;
    QSet<QString> visited;
    Unreached unreached;
    for (const QString& p : normalized_paths) {
        if (p.isEmpty())
            continue;
        if (undecodable_path(p)) {
            ++result.undecodable;
            continue;
        }
        const QFileInfo info(p);
        if (info.isDir())
            walk(p, platform, visited, found, unreached);
        else if (p.endsWith(QStringLiteral(".nk"), Qt::CaseInsensitive))
            found.append(p);
    }
    result.undecodable +=
        count_unreached(unreached, visited,
                        platform == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive);
    QSet<QString> seen;
    QStringList& unique = result.scripts;
    for (const QString& p : found) {
        if (!seen.contains(p)) {
            seen.insert(p);
            unique.append(p);
        }
    }
    // Ordinal order of code points; UTF-16 order differs only above the BMP.
    std::sort(unique.begin(), unique.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return result;
}

bool undecodable_path(const QString& path) {
    return path.contains(QChar(QChar::ReplacementCharacter)) && !QFileInfo::exists(path);
}

QString undecodable_skipped_text(int count) {
    return QStringLiteral("已跳过 %1 个脚本或文件夹：路径不是有效的 UTF-8 编码（如从 Windows "
                          "压缩包解出的 GBK 文件名），无法安全打开，请改名后再添加")
        .arg(count);
}

} // namespace morvane
