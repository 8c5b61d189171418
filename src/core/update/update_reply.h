#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace morvane {

// What the version service's reply says, with the defaults for missing fields applied.
struct UpdateReply {
    bool has_version = false; // "status" is "success" and a version is named
    QString latest;
    QString notes;
    QString link;
};

// The text form of a reply value; empty for a value that counts as missing (absent, null,
// false, zero, an empty text, an empty array or object).
QString reply_value_text(const QVariant& value);

// Reads "status", "latest_version", "release_notes" and "download_link" from a reply object.
UpdateReply read_update_reply(const QVariantMap& reply);

// How much of a text from the version service a widget shows.
inline constexpr qsizetype SHOWN_TEXT_CHARS = 2000;
inline constexpr qsizetype SHOWN_TEXT_LINES = 40;

// The text cut to its first SHOWN_TEXT_CHARS characters and SHOWN_TEXT_LINES lines, with "…"
// where it was cut: laying out megabytes in a label would hold the window up for minutes.
QString shown_text(const QString& text);

// Turns every "<br>" form (any letter case, optional blanks, optional "/") into a line break.
QString with_line_breaks(const QString& notes);

// The one line a toast shows of the notes: the first line that is not blank, trimmed, cut as
// shown_text does.
QString toast_note(const QString& notes);

} // namespace morvane
