#include "core/render/path_expressions.h"

#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QStringView>
#include <optional>

namespace morvane {

namespace {

bool is_name_start(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

bool is_name_char(QChar c) {
    return is_name_start(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

// TCL's "$env(NAME)" starting at `i`.
struct TclEnvReference {
    QStringView name; // up to the ")", or to the end of the text when none closes it
    qsizetype end;    // just after the ")", or the end of the text
    bool closed;      // a ")" ends the reference
};

// The "$env(" reference at `i`, or nothing when `text` holds none there.
std::optional<TclEnvReference> tcl_env_reference_at(QStringView text, qsizetype i) {
    if (!text.mid(i).startsWith(u"$env("))
        return std::nullopt;
    const qsizetype open = i + 4;
    const qsizetype close = text.indexOf(u')', open + 1);
    if (close < 0)
        return TclEnvReference{text.mid(open + 1), text.size(), false};
    return TclEnvReference{text.mid(open + 1, close - open - 1), close + 1, true};
}

// The name of the first variable reference left in `path`, or the empty text.
QString unexpanded_variable(const QString& path, Platform platform) {
    const qsizetype n = path.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (path[i] == u'$' && path[i + 1] == u'{') {
            const qsizetype close = path.indexOf(u'}', i + 2);
            return close < 0 ? path.mid(i + 2) : path.mid(i + 2, close - i - 2);
        }
        if (path[i] == u'$' && is_name_start(path[i + 1])) {
            qsizetype e = i + 1;
            while (e < n && is_name_char(path[e]))
                ++e;
            // TCL's "$env(X)" names the variable X.
            if (const std::optional<TclEnvReference> tcl = tcl_env_reference_at(path, i))
                return tcl->name.isEmpty() ? QStringLiteral("env") : tcl->name.toString();
            return path.mid(i + 1, e - i - 1);
        }
        if (platform == Platform::Windows && path[i] == u'%' && is_name_start(path[i + 1])) {
            qsizetype e = i + 1;
            while (e < n && is_name_char(path[e]))
                ++e;
            const QString name = path.mid(i + 1, e - i - 1);
            // "%V%04d" and the like are view and frame patterns next to each other.
            const bool pattern = name == u"V" || name == u"v" || name == u"d";
            if (e < n && path[e] == u'%' && !pattern)
                return name;
        }
    }
    return QString();
}

} // namespace

QString expand_env_vars(const QString& text, Platform platform, const QProcessEnvironment& env) {
    // One pass from left to right: a value that itself holds a reference is not expanded again.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto put = [&](const QString& name, qsizetype from, qsizetype to) {
        if (!name.isEmpty() && env.contains(name))
            out += env.value(name);
        else
            out += QStringView(text).mid(from, to - from);
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'$' && i + 1 < n && text[i + 1] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 2);
            if (close >= 0) {
                put(text.mid(i + 2, close - i - 2), i, close + 1);
                i = close + 1;
                continue;
            }
        } else if (c == u'$') {
            qsizetype end = i + 1;
            while (end < n && is_name_char(text[end]))
                ++end;
            const std::optional<TclEnvReference> tcl = tcl_env_reference_at(text, i);
            if (tcl && tcl->closed && !tcl->name.isEmpty()) {
                put(tcl->name.toString(), i, tcl->end);
                i = tcl->end;
                continue;
            }
            if (end > i + 1) {
                put(text.mid(i + 1, end - i - 1), i, end);
                i = end;
                continue;
            }
        } else if (c == u'%' && platform == Platform::Windows) {
            const qsizetype close = text.indexOf(u'%', i + 1);
            if (close >= 0) {
                put(text.mid(i + 1, close - i - 1), i, close + 1);
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString unresolvable_path_reason(const QString& path, Platform platform) {
    if (path.contains(u'['))
        return QCoreApplication::translate("morvane::PathExpressions", "路径含 TCL 表达式");
    const QString var = unexpanded_variable(path, platform);
    if (!var.isEmpty())
        return QCoreApplication::translate("morvane::PathExpressions", "环境变量未设置：%1")
            .arg(var);
    return QString();
}

QString resolve_write_file_path(const QString& value, const QString& nk_path, Platform platform,
                                const QProcessEnvironment& env, const QString& cwd) {
    QString v = value.trimmed();
    if (v.size() >= 2 &&
        ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        v = v.mid(1, v.size() - 2);
    v = expand_env_vars(v, platform, env);
    // An empty knob names no file; joining it would hand back the script's own folder.
    if (v.trimmed().isEmpty())
        return QString();
    if (!is_absolute_path(v, platform))
        v = join_path(folder_of(nk_path, platform), v, platform);
    return normalize_path(v, platform, cwd);
}

} // namespace morvane
