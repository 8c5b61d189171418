#pragma once

#include "core/platform/platform.h"

#include <QStringList>
#include <optional>

namespace morvane {

// One argument quoted for a POSIX shell: safe characters stay bare, everything else goes in
// single quotes with embedded single quotes written as '"'"'. An argument holding control
// characters (a tab aside) takes ANSI-C quoting instead, $'a\nb.nk', so that it stays on
// one line.
QString quote_posix(const QString& arg);

// An argument list as the Windows C runtime would parse it back (the list2cmdline rules).
// Control characters (a tab aside), which no Windows command line can carry, are shown
// as <U+000A>.
QString join_windows_command_line(const QStringList& args);

// An argument list quoted for display: Windows C-runtime rules on Windows, POSIX quoting
// elsewhere, joined by single blanks. Always one line.
QString join_command_line(const QStringList& args, Platform platform);

// `text` for a one-line log entry: unchanged unless it holds control characters (a tab
// aside); then in ANSI-C quoting ($'a\nb.nk'), or on Windows with each one as <U+000A>.
QString one_line_text(const QString& text, Platform platform);

// POSIX shell word splitting without any expansion; nullopt for an unclosed quote or a
// trailing backslash.
std::optional<QStringList> split_posix(const QString& text);

// The plain Windows word split: words end at white space, a word that starts with a quote
// runs to the matching quote and keeps both quote characters; nullopt for an unclosed quote.
std::optional<QStringList> split_windows_words(const QString& text);

// Extra arguments of the user: split by the platform's rules; nullopt for an unclosed quote or a
// trailing backslash, which is refused rather than taken as no arguments.
std::optional<QStringList> split_user_args(const QString& text, Platform platform);

// Why the extra arguments of `setting` (an option or a setting, as the user knows it) cannot be
// used.
QString unsplittable_args_text(const QString& setting);

} // namespace morvane
