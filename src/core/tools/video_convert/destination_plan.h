#pragma once

#include "core/platform/platform.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// Why a row does not write to the destination that the destination rule gives it.
enum class DestinationClash {
    None,
    // The wanted file is a source of the same run.
    Source,
    // Another row of the run writes there already.
    OtherRow,
    // Something is on disk there.
    Exists,
};

// Where one row of a run writes.
struct PlannedDestination {
    QString dst;
    // What the destination rule gives; equal to `dst` when there was no clash.
    QString wanted;
    DestinationClash clash = DestinationClash::None;
    // With OtherRow: the index (into the sources) of the row that writes to `wanted`.
    int other = -1;
};

// The destinations of one run, one per source, planned in order: each source gets the
// destination rule's file unless that is a source of the run, another row's destination
// or anything already on disk (by normalised path, with links resolved where they exist);
// such a row takes the next free "{name}({i}).{ext}" in the same folder. So no source and
// no existing file is ever a destination, and no two rows share one.
QList<PlannedDestination> plan_destinations(const QStringList& sources, const QString& out_dir,
                                            const QString& mux,
                                            Platform platform = current_platform());

} // namespace morvane
