#pragma once

#include "core/platform/frame_range.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace morvane {

// What one start of the window program hands to the window: the scripts and folders it names,
// and the frame range and Write node that every new row of them gets (none: as a drop).
struct Handover {
    Handover() = default;
    // Just paths, as a drop names them.
    Handover(QStringList names) : paths(std::move(names)) {}
    Handover(std::initializer_list<QString> names) : paths(names) {}

    QStringList paths;
    std::optional<FrameRange> frames;
    QString node; // empty: each row keeps the node it would get from a drop

    bool operator==(const Handover&) const = default;
};

// The longest Write node name a start may hand over.
inline constexpr qsizetype MAX_NODE_NAME_CHARS = 1024;

// Whether `name` can name a Write node: not empty, at most MAX_NODE_NAME_CHARS long, and without
// control characters (it ends up on Nuke's command line and in the task list file).
bool valid_node_name(const QString& name);

} // namespace morvane
