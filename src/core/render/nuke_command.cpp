/*
 * Assembles the argument list that runs a Nuke render and chooses which Nuke command to use: the
 * executable field, then the environment value, then "nuke". The command is then checked either as
 * a file path or as a name looked up on PATH, through the callbacks the caller supplies.
 */
#include "core/render/nuke_command.h"

namespace morvane {

QString range_arg(int first, int last) {
    if (first == last)
        return QString::number(first);
    return QStringLiteral("%1-%2").arg(first).arg(last);
}

QStringList build_render_args(const QString& cmd, const QStringList& extra_flags,
                              const QString& node, const QString& nk, int first, int last) {
    QStringList args{cmd};
    args += extra_flags;
    if (node.isEmpty())
        args << QStringLiteral("-x");
    else
        args << QStringLiteral("-X") << node;
    // The script and the range always come last, after the extra flags and the node choice.
    args << nk << range_arg(first, last);
    return args;
}

QString nuke_command(const QString& field_text, const std::optional<QString>& nuke_cmd_env) {
    if (!field_text.isEmpty())
        return field_text;
    // An environment value that is present is returned as it stands, even when it is empty.
    if (nuke_cmd_env)
        return *nuke_cmd_env;
    return QStringLiteral("nuke");
}

CommandCheck check_nuke_command(const QString& cmd, Platform platform,
                                const std::function<bool(const QString&)>& file_exists,
                                const std::function<bool(const QString&)>& on_path) {
    // Only the platform's own separator marks a path, so on Windows "C:/Nuke/nuke.exe" is looked
    // up on PATH.
    const QChar sep = platform == Platform::Windows ? u'\\' : u'/';
    if (cmd.contains(sep))
        return file_exists(cmd) ? CommandCheck::Ok : CommandCheck::MissingFile;
    return on_path(cmd) ? CommandCheck::Ok : CommandCheck::NotOnPath;
}

} // namespace morvane
