/*
 * Reads the window program's command line into a WindowArguments. parse_window_arguments separates
 * options from names, checks --frames with parse_frame_range and --node with valid_node_name, then
 * passes the names through command_line_paths. Any refusal returns at once through refused, which
 * carries only the error text and a default handover.
 */
#include "core/platform/command_line.h"

#include "core/platform/paths.h"

#include <QCoreApplication>

namespace morvane {

QStringList command_line_paths(const QStringList& arguments, const QString& cwd) {
    QStringList paths;
    for (const QString& arg : arguments) {
        // Empty arguments are dropped before normalisation.
        if (arg.isEmpty())
            continue;
        const QString path = normalize_path(arg, current_platform(), cwd);
        // An argument whose normalised form is empty adds nothing.
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

namespace {

WindowArguments refused(const QString& reason) {
    WindowArguments out;
    out.error = reason;
    return out;
}

} // namespace

WindowArguments parse_window_arguments(const QStringList& arguments, const QString& cwd) {
    const QString frames_option = QStringLiteral("--frames");
    const QString node_option = QStringLiteral("--node");
    WindowArguments out;
    QStringList names;
    bool frames_given = false;
    bool node_given = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--")) {
            // Every remaining argument is taken as a name exactly as given, even one that starts
            // with "-" or reads "--help".
            names += arguments.mid(i + 1);
            break;
        }
        // Help only sets the flag: later arguments are still read, so a bad option after it still
        // refuses the line.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.help = true;
            continue;
        }
        // A lone "-" starts with '-', so it is handled as an option and refused as unknown.
        if (!arg.startsWith(u'-')) {
            names.append(arg);
            continue;
        }
        // An option, with its value after "=" or in the next argument.
        const qsizetype equals = arg.indexOf(u'=');
        // "--frames=1-10" gives the option "--frames" with the value "1-10". Without "=", the
        // whole argument is the option.
        const QString option = equals < 0 ? arg : arg.left(equals);
        if (option != frames_option && option != node_option)
            return refused(
                QCoreApplication::translate("morvane::CommandLine", "未知选项：%1").arg(option));
        // A reference to the matching flag lets one check refuse a repeat of either option.
        bool& given = option == frames_option ? frames_given : node_given;
        if (given)
            return refused(QCoreApplication::translate("morvane::CommandLine", "选项 %1 只能给一次")
                               .arg(option));
        given = true;
        QString value;
        if (equals >= 0) {
            // "--node=" gives an empty value, which is refused below.
            value = arg.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with "-", so "--frames
            // -5--1" works.
            value = arguments[++i];
        } else {
            return refused(option == frames_option
                               ? QCoreApplication::translate("morvane::CommandLine",
                                                             "--frames 缺少帧范围（FIRST-LAST）")
                               : QCoreApplication::translate("morvane::CommandLine",
                                                             "--node 缺少 Write 节点名"));
        }
        if (option == frames_option) {
            QString problem;
            out.handover.frames = parse_frame_range(value, &problem);
            if (!out.handover.frames)
                return refused(QCoreApplication::translate("morvane::CommandLine", "--frames：%1")
                                   .arg(problem));
        } else {
            if (value.isEmpty())
                return refused(
                    QCoreApplication::translate("morvane::CommandLine", "--node 的节点名为空"));
            if (!valid_node_name(value))
                return refused(
                    QCoreApplication::translate("morvane::CommandLine",
                                                "--node 的节点名无效（含控制字符或超过 %1 个字符）")
                        .arg(MAX_NODE_NAME_CHARS));
            out.handover.node = value;
        }
    }
    out.handover.paths = command_line_paths(names, cwd);
    // Help is exempt from this check. Paths that normalised to empty also count as missing, so
    // "--node Write1" alone is refused, while "--help --node Write1" is accepted.
    if (!out.help && (frames_given || node_given) && out.handover.paths.isEmpty())
        return refused(
            QCoreApplication::translate("morvane::CommandLine", "%1 需要至少一个脚本路径")
                .arg(frames_given ? frames_option : node_option));
    return out;
}

QString window_usage() {
    return QCoreApplication::translate(
        "morvane::CommandLine", "用法：morvane [--frames FIRST-LAST] [--node NAME] [--] 路径…\n"
                                "  --frames FIRST-LAST  新任务的帧范围（一个数 N 即 N-N）\n"
                                "  --node NAME          新任务要渲染的 Write 节点\n"
                                "  路径可以是 .nk 脚本或文件夹；已有窗口时交给该窗口。\n");
}

} // namespace morvane
