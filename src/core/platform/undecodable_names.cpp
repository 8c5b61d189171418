/*
 * Finds folder entries whose byte names are not valid UTF-8 and counts matching files beneath
 * them. add_undecodable_entries lists one folder through the native byte listing, keeping only
 * such names. count_files_below then walks the folders collected this way, counting every entry
 * whatever its name. It keeps a set of device and inode pairs, seeded with the folders already
 * searched by name, so that no folder is counted twice and link loops end.
 */
#include "core/platform/undecodable_names.h"

#include "core/platform/native/folder_listing.h"

#include <QFile>
#include <QStringDecoder>
#include <optional>
#include <utility>

namespace morvane {

namespace {

bool valid_utf8(QByteArrayView name) {
    // Stateless: each name is checked on its own, and no leftover bytes carry over between calls.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(name);
    return !utf8.hasError();
}

QByteArrayView view_of(std::string_view bytes) {
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

bool has_suffix(QByteArrayView name, QByteArrayView suffix, Qt::CaseSensitivity cs) {
    // The name must have at least one byte before the suffix: with suffix ".x", "a.x" counts but
    // ".x" alone does not.
    if (name.size() <= suffix.size())
        return false;
    const QByteArrayView tail = name.last(suffix.size());
    return cs == Qt::CaseSensitive
               ? tail == suffix
               : qstrnicmp(tail.data(), tail.size(), suffix.data(), suffix.size()) == 0;
}

using FolderId = std::pair<quint64, quint64>; // device and inode

std::optional<FolderId> folder_id(const QByteArray& path) {
    if (const auto id = native::folder_identity(path.toStdString()))
        return FolderId{quint64(id->first), quint64(id->second)};
    return std::nullopt;
}

int files_below(const QByteArray& folder, QByteArrayView suffix, Qt::CaseSensitivity cs,
                QSet<FolderId>& seen) {
    const std::optional<FolderId> id = folder_id(folder);
    // A folder whose identity cannot be read is skipped. A folder already seen, whether searched
    // before or reached again through a link, adds nothing.
    if (!id || seen.contains(*id))
        return 0;
    seen.insert(*id);
    int n = 0;
    // This filter accepts every name, so below an undecodable folder decodable names are counted
    // too.
    native::for_each_byte_entry(
        folder.toStdString(), [](std::string_view) { return true; },
        [&](const native::ByteEntry& entry) {
            if (entry.is_dir)
                n += files_below(QByteArray::fromStdString(entry.path), suffix, cs, seen);
            else if (entry.is_file && has_suffix(view_of(entry.name), suffix, cs))
                ++n;
        });
    return n;
}

} // namespace

void add_undecodable_entries(const QString& folder, QByteArrayView suffix, Qt::CaseSensitivity cs,
                             UndecodableEntries& out) {
    native::for_each_byte_entry(
        QFile::encodeName(folder).toStdString(),
        [](std::string_view name) { return !valid_utf8(view_of(name)); },
        [&](const native::ByteEntry& entry) {
            if (entry.is_dir)
                out.folders.append(QByteArray::fromStdString(entry.path));
            else if (entry.is_file && has_suffix(view_of(entry.name), suffix, cs))
                ++out.files;
        });
}

int count_files_below(const QList<QByteArray>& folders, const QSet<QString>& searched,
                      QByteArrayView suffix, Qt::CaseSensitivity cs) {
    // With no folders, the identities of the searched set are never read.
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
}

} // namespace morvane
