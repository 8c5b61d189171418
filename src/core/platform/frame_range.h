#pragma once

#include <QString>
#include <optional>

namespace morvane {

// The first and last frame to render, both included.
struct FrameRange {
    int first = 1;
    int last = 1;
    bool operator==(const FrameRange&) const = default;
};

// "FIRST-LAST" (either may be negative: "-5--1") or one frame "N" (N-N), spaces allowed around
// the numbers; nothing when malformed, out of the int range or when FIRST is after LAST. With
// `problem`, says which of these it was.
std::optional<FrameRange> parse_frame_range(const QString& text, QString* problem = nullptr);

} // namespace morvane
