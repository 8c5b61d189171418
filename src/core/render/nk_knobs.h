#pragma once

#include "core/render/nk_blocks.h"
#include "core/render/nk_text.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace morvane {

// The raw value of the `file` knob of the first Write block named `node_name` (case-sensitive),
// or nothing when no block has that name or that block has no `file` knob.
std::optional<QString> find_write_file_value(QByteArrayView text, const QString& node_name);

// The raw value of the knob `knob` (ASCII, letter case ignored) of the first Write block named
// `node_name`, or nothing as for the `file` knob.
std::optional<QString> find_write_knob_value(QByteArrayView text, const QString& node_name,
                                             std::string_view knob);

// Whether the first Write block named `node_name` has its `disable` knob set ("true" or 1):
// Nuke renders no file for it.
bool is_write_disabled(QByteArrayView text, const QString& node_name);

// The views that the script's Root block lists in its `views` knob, in order, without repeats;
// empty when the script has no Root block or its root names no views.
QStringList find_root_views(QByteArrayView text);

// Whether a `disable` knob's raw value turns the node off: "true" (letter case ignored, quotes
// allowed) or 1.
bool disable_value_set(const QString& raw);

namespace nk {

// First match of `\b<knob>\s+("[^"]+"|'[^']+'|[^\s}]+)` (letter case ignored) inside a
// block's body.
Span find_knob_value(Text t, const Block& b, Text knob);

// Where the script's frame range is written: the first match anywhere of `first_frame N` and of
// `last_frame N` (letter case ignored), each filled in from the first `frame_range A B` or
// `frame_range A-B` when missing; a span not found when neither names that end.
struct FrameKnobs {
    Span first;
    Span last;
};
FrameKnobs find_frame_knobs(Text t);

// The same search in steps, over windows of a text that comes in pieces: each step looks at
// the underscores of window[from, size) for the knobs still missing. Spans found are the
// window's. With `more` (text follows the window) `resume` is where the next window must go on
// (it must also hold the 8 bytes before it): at an underscore whose match needs the text that
// follows, or at the window's end; npos when the search is over.
struct FrameSearch {
    Span first;
    Span last;
    Span range_first;
    Span range_last;
    std::size_t resume = npos;
};
void search_frame_knobs(Text window, std::size_t from, bool more, FrameSearch& s);

} // namespace nk

} // namespace morvane
