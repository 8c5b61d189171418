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
    args << nk << range_arg(first, last);
    return args;
}

} // namespace morvane
