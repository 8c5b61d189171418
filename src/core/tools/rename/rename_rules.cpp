/*
 * Holds the batch rename's naming rules: splitting a name into stem and extension, finding a free
 * name by numbering, keying paths for comparison, and building new names. A NameBuilder is set up
 * once per rule and compiles the find pattern and replace template for FindReplace. Its build
 * method then derives each file's new name from the old path and the row.
 */
#include "core/tools/rename/rename_rules.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace morvane {

NameParts split_name(const QString& path) {
    const QString name = file_name_of(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading or trailing dot is not taken as an extension: ".bashrc" and "name." get an empty
    // extension, while "a.b.c" splits into "a.b" and ".c".
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString file_name_of(const QString& path, Platform platform) {
    qsizetype cut = path.lastIndexOf(u'/');
    if (platform == Platform::Windows)
        cut = std::max({cut, path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return path.mid(cut + 1);
}

bool path_taken(const QString& path) {
    const QFileInfo info(path);
    // A dangling symlink does not exist, yet it occupies the name, so it counts as taken.
    return info.exists() || info.isSymLink();
}

QString next_name(const QString& folder, const QString& name) {
    return next_name(folder, name, path_taken);
}

QString next_name(const QString& folder, const QString& name,
                  const std::function<bool(const QString& path)>& taken) {
    const QDir dir(folder);
    if (!taken(dir.filePath(name)))
        return name;
    const NameParts parts = split_name(name);
    // Tries stem(1)ext, stem(2)ext and so on upward: with shot.nk and shot(1).nk taken, the result
    // is shot(2).nk; the loop ends only when taken returns false.
    for (qint64 i = 1;; ++i) {
        // Concatenated: a "%1" in the file's own name must stay as it is.
        const QString candidate = parts.stem + u'(' + QString::number(i) + u')' + parts.ext;
        if (!taken(dir.filePath(candidate)))
            return candidate;
    }
}

QString path_key(const QString& path, Platform platform) {
    if (platform != Platform::Windows)
        return path;
    QString key = path;
    key.replace(u'/', u'\\');
    // Windows keys unify separators and fold case, so C:/A.nk and c:\a.nk compare equal; on other
    // platforms a path is its own key.
    return key.toCaseFolded();
}

QRegularExpression make_find_pattern(const QString& pattern) {
    // Unicode classes so that \w and \d take Chinese and other non-Latin names as words.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

NameBuilder::NameBuilder(const RenameRule& r) : rule(r) {
    if (rule.mode != RenameMode::FindReplace)
        return;
    re = make_find_pattern(rule.find);
    // An invalid pattern, or a replace template that does not parse, leaves ok false, and build
    // then returns nullopt for every path.
    ok = re.isValid();
    if (!ok)
        return;
    re.optimize();
    tmpl = ReplaceTemplate::parse(rule.replace, re);
    ok = tmpl.has_value();
}

std::optional<QString> NameBuilder::build(const QString& old_path, int row) const {
    if (!ok)
        return std::nullopt;
    const NameParts parts = split_name(old_path);
    switch (rule.mode) {
    case RenameMode::FindReplace:
        // Only the stem is searched and replaced; the extension is kept as it was.
        return tmpl->substitute(re, parts.stem) + parts.ext;
    case RenameMode::PrefixSuffix:
        return rule.prefix + parts.stem + rule.suffix + parts.ext;
    case RenameMode::Numbering:
        break;
    }
    // The number is row plus start, summed in 64 bits and zero-padded to pad digits: row 3, start
    // 1, pad 4 gives 0004; a negative pad means no padding.
    const QString number =
        QString::number(qint64(row) + rule.start).rightJustified(std::max(rule.pad, 0), u'0');
    return rule.base + number + parts.ext;
}

} // namespace morvane
