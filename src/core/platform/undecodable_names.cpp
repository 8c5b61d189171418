#include "core/platform/undecodable_names.h"

#include <QFile>
#include <QStringDecoder>
#include <optional>
#include <utility>

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace morvane {

#if !defined(_WIN32)
namespace {

bool valid_utf8(QByteArrayView name) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(name);
    return !utf8.hasError();
}

bool has_suffix(QByteArrayView name, QByteArrayView suffix, Qt::CaseSensitivity cs) {
    if (name.size() <= suffix.size())
        return false;
    const QByteArrayView tail = name.last(suffix.size());
    return cs == Qt::CaseSensitive
               ? tail == suffix
               : qstrnicmp(tail.data(), tail.size(), suffix.data(), suffix.size()) == 0;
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

int files_below(const QByteArray& folder, QByteArrayView suffix, Qt::CaseSensitivity cs,
                QSet<FolderId>& seen) {
    const std::optional<FolderId> id = folder_id(folder);
    if (!id || seen.contains(*id))
        return 0;
    seen.insert(*id);
    int n = 0;
    each_entry(
        folder, [](QByteArrayView) { return true; },
        [&](const QByteArray& path, QByteArrayView name, const struct stat& st) {
            if (S_ISDIR(st.st_mode))
                n += files_below(path, suffix, cs, seen);
            else if (S_ISREG(st.st_mode) && has_suffix(name, suffix, cs))
                ++n;
        });
    return n;
}

} // namespace
#endif

void add_undecodable_entries(const QString& folder, QByteArrayView suffix, Qt::CaseSensitivity cs,
                             UndecodableEntries& out) {
#if !defined(_WIN32)
    each_entry(
        QFile::encodeName(folder), [](QByteArrayView name) { return !valid_utf8(name); },
        [&](const QByteArray& path, QByteArrayView name, const struct stat& st) {
            if (S_ISDIR(st.st_mode))
                out.folders.append(path);
            else if (S_ISREG(st.st_mode) && has_suffix(name, suffix, cs))
                ++out.files;
        });
#else
    Q_UNUSED(folder);
    Q_UNUSED(suffix);
    Q_UNUSED(cs);
    Q_UNUSED(out);
#endif
}

int count_files_below(const QList<QByteArray>& folders, const QSet<QString>& searched,
                      QByteArrayView suffix, Qt::CaseSensitivity cs) {
#if !defined(_WIN32)
    if (folders.isEmpty())
        return 0;
    QSet<FolderId> seen;
    for (const QString& real : searched) {
        if (const std::optional<FolderId> id = folder_id(QFile::encodeName(real)))
            seen.insert(*id);
    }
    int n = 0;
    for (const QByteArray& folder : folders)
        n += files_below(folder, suffix, cs, seen);
    return n;
#else
    Q_UNUSED(folders);
    Q_UNUSED(searched);
    Q_UNUSED(suffix);
    Q_UNUSED(cs);
    return 0;
#endif
}

} // namespace morvane
