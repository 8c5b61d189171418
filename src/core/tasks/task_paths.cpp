#include "core/tasks/task_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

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

// Every "*.nk" below `folder`, without entering or matching dot-entries. Links to folders
// are followed; `visited` holds the real folders already searched, so a link that loops back
// or a folder reached twice is searched once.
void walk(const QString& folder, Platform platform, QSet<QString>& visited, QStringList& out) {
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
            walk(e.filePath(), platform, visited, out);
        else if (e.isFile() && name.endsWith(QStringLiteral(".nk"), cs))
            out.append(QDir::toNativeSeparators(e.filePath()));
    }
}

} // namespace

QStringList collect_dropped_scripts(const QStringList& normalized_paths, Platform platform) {
    QStringList found;
    QSet<QString> visited;
    for (const QString& p : normalized_paths) {
        if (p.isEmpty())
            continue;
        const QFileInfo info(p);
        if (info.isDir())
            walk(p, platform, visited, found);
        else if (p.endsWith(QStringLiteral(".nk"), Qt::CaseInsensitive))
            found.append(p);
    }
    QSet<QString> seen;
    QStringList unique;
    for (const QString& p : found) {
        if (!seen.contains(p)) {
            seen.insert(p);
            unique.append(p);
        }
    }
    // Ordinal order of code points; UTF-16 order differs only above the BMP.
    std::sort(unique.begin(), unique.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return unique;
}

} // namespace morvane
