#include "core/tasks/task_paths.h"

#include "core/platform/undecodable_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace morvane {

namespace {

// Every "*.nk" below `folder`, without entering or matching dot-entries. Links to folders
// are followed; `visited` holds the real folders already searched, so a link that loops back
// or a folder reached twice is searched once.
void walk(const QString& folder, Platform platform, QSet<QString>& visited, QStringList& out,
          UndecodableEntries& unreached) {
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
    // Qt's listing leaves out names that are not valid UTF-8: they are counted, not lost.
    add_undecodable_entries(folder, ".nk", cs, unreached);
}

} // namespace

ScriptSearch collect_dropped_scripts(const QStringList& normalized_paths, Platform platform) {
    ScriptSearch result;
    QStringList found;
    QSet<QString> visited;
    UndecodableEntries unreached;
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
    const Qt::CaseSensitivity cs =
        platform == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    result.undecodable +=
        unreached.files + count_files_below(unreached.folders, visited, ".nk", cs);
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
    return QCoreApplication::translate(
        "morvane::TaskPaths",
        "已跳过 %n 个脚本或文件夹：路径不是有效的 UTF-8 编码（如从 Windows "
        "压缩包解出的 GBK 文件名），无法安全打开，请改名后再添加",
        nullptr, count);
}

} // namespace morvane
