#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

namespace morvane {

// What Qt's folder listings leave out: on POSIX, entries whose names are not valid UTF-8 (a
// QString cannot hold such a name without loss). Windows names are UTF-16 and always fit.
struct UndecodableEntries {
    int files = 0;             // regular files named so whose names end in the suffix
    QList<QByteArray> folders; // folders named so, as their bytes
};

// Adds the entries of `folder` (dot-entries aside) whose names are not valid UTF-8 to `out`:
// its folders, and its regular files ending in `suffix` (`cs` for the suffix's letter case).
void add_undecodable_entries(const QString& folder, QByteArrayView suffix, Qt::CaseSensitivity cs,
                             UndecodableEntries& out);

// The regular files ending in `suffix` below `folders`, whatever their names; folders in
// `searched` (real paths, already searched by name) and folders met twice are not counted.
int count_files_below(const QList<QByteArray>& folders, const QSet<QString>& searched,
                      QByteArrayView suffix, Qt::CaseSensitivity cs);

} // namespace morvane
