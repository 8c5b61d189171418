#pragma once

#include "core/platform/platform.h"
#include "core/tools/rename/replace_template.h"

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>

namespace morvane {

// A file name cut at its extension; the extension keeps its dot.
struct NameParts {
    QString stem;
    QString ext;
};

// Stem and extension of the file name of `path`: the extension runs from the last dot to the
// end unless that dot is the name's first or last character.
NameParts split_name(const QString& path);

// The file-name part of `path` by the separators of `platform`.
QString file_name_of(const QString& path, Platform platform = current_platform());

// True when anything (file, folder, or a link, even a broken one) is at `path`.
bool path_taken(const QString& path);

// A name that is free in `folder`: `name` itself, or the first free "{stem}({i}){ext}".
QString next_name(const QString& folder, const QString& name);

// As above, where a path counts as taken when `taken` says so (the caller adds its own
// reservations to what is on disk).
QString next_name(const QString& folder, const QString& name,
                  const std::function<bool(const QString& path)>& taken);

// The form of a path under which two paths name the same file by the platform's rules:
// on Windows letter case and the separator form do not matter.
QString path_key(const QString& path, Platform platform = current_platform());

// The three ways the renamer makes a new name.
enum class RenameMode { FindReplace, PrefixSuffix, Numbering };

// What the rule fields of the rename dialog hold.
struct RenameRule {
    RenameMode mode = RenameMode::FindReplace;
    QString find;
    QString replace;
    QString prefix;
    QString suffix;
    QString base;
    int pad = 1;
    int start = 0;
};

// The pattern options used for the find field, shared by the check of the field itself.
QRegularExpression make_find_pattern(const QString& pattern);

// Makes new file names by one rule; the pattern and the replacement are compiled once.
class NameBuilder {
public:
    explicit NameBuilder(const RenameRule& rule);

    // False when the rule cannot be applied (an invalid pattern or replacement).
    bool valid() const { return ok; }
    // The new file name for the file at `old_path` in table row `row`; empty when invalid.
    std::optional<QString> build(const QString& old_path, int row) const;

private:
    RenameRule rule;
    QRegularExpression re;
    std::optional<ReplaceTemplate> tmpl;
    bool ok = true;
};

} // namespace morvane
