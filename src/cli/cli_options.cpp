/*
 * Turns the arguments after the program name into one CliCommand: a render, scan or history
 * request with its options filled in, or text to print with an exit status. Leading --lang options
 * are checked and dropped first. The command word then picks one of three QCommandLineParser
 * setups, each built afresh per call. Any refused option, value or count goes through usage_error,
 * which yields the message plus the usage text for standard error with BAD_INPUT. Help and version
 * text go to standard output with DONE. Nothing here checks that a path exists or that Nuke can
 * start.
 */
#include "cli/cli_options.h"

#include "cli/cli_output.h"
#include "cli/terminal_view.h"
#include "core/app_info.h"
#include "core/engine/verdict.h"
#include "core/platform/frame_range.h"
#include "core/platform/shell_words.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>

namespace morvane {

namespace {

// Made when used: the language's translator is installed by then.
QString usage() {
    // All the usage text shares the "morvane::CliOptions" context with the other messages of this
    // file, so one translation file serves them.
    return QCoreApplication::translate(
        "morvane::CliOptions",
        "用法：\n"
        "  morvane-cli render [选项] 路径…   渲染这些 .nk 脚本和文件夹中的脚本\n"
        "  morvane-cli render --tasks 文件 [选项]\n"
        "  morvane-cli scan [--json] 路径…   列出脚本的帧范围和 Write 节点\n"
        "  morvane-cli history [--json] [--last N] [--failed] [--script 文字]\n"
        "                                     列出最近的渲染批次及其任务\n"
        "  morvane-cli history --batch 编号    一个批次的任务、结果和日志文件\n"
        "  morvane-cli --help | --version\n"
        "\n"
        "任何命令都可加 --lang zh_CN|en：界面语言（默认跟随 LANG / LC_ALL）。\n"
        "“morvane-cli render --help” 列出渲染的全部选项。\n");
}

// Held without dashes: the parsers take it as an option name, and parse_cli_arguments prepends
// "--" to find it ahead of the command.
const QString LANG_OPTION = QStringLiteral("lang");

// The --lang option, which every command accepts; the program reads it before parsing.
QCommandLineOption lang_option() {
    // The value name only shows in the help text; the parser accepts any value, which is why
    // languages_known checks it afterwards.
    return {LANG_OPTION,
            QCoreApplication::translate("morvane::CliOptions",
                                        "界面语言：zh_CN 或 en（默认跟随 LANG / LC_ALL）"),
            QStringLiteral("zh_CN|en")};
}

// Whether `value` names a language the program speaks.
bool known_language(const QString& value) {
    // The match is exact and case-sensitive, so "en_US" or "zh_cn" is refused.
    return value == QLatin1String("zh_CN") || value == QLatin1String("en");
}

QString bad_language_text() {
    return QCoreApplication::translate("morvane::CliOptions", "--lang 只接受 zh_CN 或 en");
}

// Whether every --lang that `p` read names a known language.
bool languages_known(const QCommandLineParser& p) {
    // values() returns every occurrence, so "--lang en --lang fr" is refused as a whole; with no
    // --lang at all, all_of over the empty list gives true.
    const QStringList values = p.values(LANG_OPTION);
    return std::all_of(values.begin(), values.end(), known_language);
}

// Any non-zero code sends the text to standard error, so only help and version reach standard
// output, the one case in which run_cli turns a failed write into its exit status.
CliCommand print(const QString& text, int code) {
    CliCommand c;
    c.kind = CliCommand::Kind::Print;
    c.text = text;
    c.exit_code = code;
    c.to_stderr = code != 0;
    return c;
}

// The error line comes first, then the whole usage text, and the status is always BAD_INPUT.
CliCommand usage_error(const QString& message) {
    // The message may quote a value given with control characters.
    return print(error_line(printable_text(message)) + u'\n' + usage(), cli_exit::BAD_INPUT);
}

// Returns nullopt both when the option is absent and when its value is bad; only `error` tells
// them apart, so callers check it after all their calls. Each bad value overwrites `error`, so the
// last one is reported. Example: " 3 " trims to 3; "3.5", "abc" or 200 for a 1–128 range fail.
std::optional<int> int_value(const QCommandLineParser& p, const QString& name, int min, int max,
                             QString* error) {
    if (!p.isSet(name))
        return std::nullopt;
    bool ok = false;
    const int v = p.value(name).trimmed().toInt(&ok);
    if (!ok || v < min || v > max) {
        *error =
            QCoreApplication::translate("morvane::CliOptions", "--%1 需要 %2 到 %3 之间的整数：%4")
                .arg(name)
                .arg(min)
                .arg(max)
                .arg(p.value(name));
        return std::nullopt;
    }
    return v;
}

// Every render option lands in RenderCommand; optional fields stay unset when not given, so an
// absent option differs from one given an empty value.
CliCommand parse_render(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QCoreApplication::translate(
        "morvane::CliOptions", "渲染 .nk 脚本，与窗口相同的规则、日志和判定。"));
    // A single-dash word is read as one long option, so "-threads 4" means --threads rather than a
    // run of one-letter flags.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addHelpOption();
    p.addPositionalArgument(QCoreApplication::translate("morvane::CliOptions", "路径"),
                            QCoreApplication::translate("morvane::CliOptions", ".nk 脚本或文件夹"),
                            QCoreApplication::translate("morvane::CliOptions", "[路径…]"));
    p.addOptions({
        {QStringLiteral("tasks"),
         QCoreApplication::translate("morvane::CliOptions",
                                     "渲染任务列表文件（窗口自动保存的格式）"),
         QCoreApplication::translate("morvane::CliOptions", "文件")},
        {QStringLiteral("nuke"),
         QCoreApplication::translate("morvane::CliOptions", "Nuke 可执行文件"),
         QCoreApplication::translate("morvane::CliOptions", "路径")},
        {QStringLiteral("nuke-args"),
         QCoreApplication::translate("morvane::CliOptions", "Nuke 的附加参数"),
         QCoreApplication::translate("morvane::CliOptions", "参数")},
        {{QStringLiteral("j"), QStringLiteral("threads")},
         QCoreApplication::translate("morvane::CliOptions", "同时渲染的任务数"),
         QStringLiteral("N")},
        {QStringLiteral("sequential"),
         QCoreApplication::translate("morvane::CliOptions", "按顺序逐个渲染")},
        {QStringLiteral("frames"),
         QCoreApplication::translate("morvane::CliOptions", "所有脚本的帧范围"),
         QStringLiteral("FIRST-LAST")},
        {QStringLiteral("node"),
         QCoreApplication::translate("morvane::CliOptions", "要渲染的 Write 节点"),
         QStringLiteral("NAME")},
        {QStringLiteral("chunk"),
         QCoreApplication::translate("morvane::CliOptions", "每次 Nuke 调用渲染的帧数（0 为整段）"),
         QStringLiteral("N")},
        {QStringLiteral("retries"),
         QCoreApplication::translate("morvane::CliOptions", "失败重试次数（0–10）"),
         QStringLiteral("N")},
        {QStringLiteral("stall-timeout"),
         QCoreApplication::translate("morvane::CliOptions", "无输出多少秒视为卡住（0 为不限）"),
         QStringLiteral("S")},
        {QStringLiteral("errors-fail"),
         QCoreApplication::translate("morvane::CliOptions", "输出报错视为失败")},
        {QStringLiteral("no-errors-fail"),
         QCoreApplication::translate("morvane::CliOptions", "帧齐全时输出报错不算失败")},
        {QStringLiteral("json"),
         QCoreApplication::translate("morvane::CliOptions", "在标准输出逐行输出 JSON 事件")},
        {QStringLiteral("log"),
         QCoreApplication::translate("morvane::CliOptions", "渲染日志文件（默认为窗口的当日日志）"),
         QCoreApplication::translate("morvane::CliOptions", "文件")},
        {QStringLiteral("dry-run"),
         QCoreApplication::translate("morvane::CliOptions", "只列出将要运行的 Nuke 命令")},
        {QStringLiteral("farm"),
         QCoreApplication::translate("morvane::CliOptions", "提交到渲染农场（slurm）"),
         QCoreApplication::translate("morvane::CliOptions", "类型")},
        {QStringLiteral("farm-dir"),
         QCoreApplication::translate("morvane::CliOptions", "农场文件夹（各节点上路径相同）"),
         QCoreApplication::translate("morvane::CliOptions", "文件夹")},
        {QStringLiteral("partition"),
         QCoreApplication::translate("morvane::CliOptions", "Slurm 分区"), QStringLiteral("NAME")},
        {QStringLiteral("slurm-args"),
         QCoreApplication::translate("morvane::CliOptions", "sbatch 的附加参数"),
         QCoreApplication::translate("morvane::CliOptions", "参数")},
        {QStringLiteral("licenses"),
         QCoreApplication::translate("morvane::CliOptions",
                                     "每个农场任务占用的 Slurm 许可证（如 nuke_r:1）"),
         QCoreApplication::translate("morvane::CliOptions", "列表")},
    });
    p.addOption(lang_option());
    // A program name is prepended because the parser takes the first entry as one. parse() is used
    // rather than process(), so errors and --help come back as a CliCommand instead of ending the
    // program here.
    if (!p.parse(QStringList{QStringLiteral("morvane-cli render")} + args))
        return usage_error(p.errorText());
    // The language check comes before help, so "--help --lang fr" is refused.
    if (!languages_known(p))
        return usage_error(bad_language_text());
    if (p.isSet(QStringLiteral("help")))
        return print(p.helpText(), cli_exit::DONE);

    RenderCommand r;
    r.paths = p.positionalArguments();
    r.tasks_file = p.value(QStringLiteral("tasks"));
    // Either source is enough; both may be given together.
    if (r.paths.isEmpty() && r.tasks_file.isEmpty())
        return usage_error(QCoreApplication::translate(
            "morvane::CliOptions", "没有要渲染的脚本：请给出路径或 --tasks 文件"));
    if (p.isSet(QStringLiteral("nuke")))
        r.nuke = p.value(QStringLiteral("nuke"));
    if (p.isSet(QStringLiteral("nuke-args"))) {
        r.nuke_args = p.value(QStringLiteral("nuke-args"));
        // The split only validates; the raw string is kept. It uses the quoting rules of the
        // platform the program runs on.
        if (!split_user_args(*r.nuke_args, current_platform()))
            return usage_error(
                QCoreApplication::translate("morvane::CliOptions", "%1：%2")
                    .arg(unsplittable_args_text(QStringLiteral("--nuke-args")), *r.nuke_args));
    }
    QString error;
    // Failures of the number options collect in `error` and are reported together after the last
    // one is read.
    r.threads = int_value(p, QStringLiteral("threads"), 1, 128, &error);
    r.sequential = p.isSet(QStringLiteral("sequential"));
    // A bad --threads value leaves threads unset, so that case skips this conflict and is reported
    // as a bad number instead.
    if (r.sequential && r.threads)
        return usage_error(QCoreApplication::translate("morvane::CliOptions",
                                                       "--threads 与 --sequential 不能同时使用"));
    if (p.isSet(QStringLiteral("frames"))) {
        const std::optional<FrameRange> frames =
            parse_frame_range(p.value(QStringLiteral("frames")));
        if (!frames)
            return usage_error(
                QCoreApplication::translate("morvane::CliOptions",
                                            "--frames 需要 FIRST-LAST 形式的帧范围：%1")
                    .arg(p.value(QStringLiteral("frames"))));
        // The parsed range is stored as a plain pair of first and last frames.
        r.frames = std::pair{frames->first, frames->last};
    }
    r.node = p.value(QStringLiteral("node"));
    // value_or(0) turns an absent or bad --chunk into 0, the whole range; a bad value is still
    // reported through `error`.
    r.chunk = int_value(p, QStringLiteral("chunk"), 0, 1'000'000, &error).value_or(0);
    r.retries = int_value(p, QStringLiteral("retries"), 0, VerdictRules::MAX_RETRIES, &error);
    // The upper bound is one year in seconds: 365 × 24 × 3600 = 31,536,000.
    r.stall_timeout = int_value(p, QStringLiteral("stall-timeout"), 0, 365 * 24 * 3600, &error);
    if (!error.isEmpty())
        return usage_error(error);
    // Giving neither flag leaves errors_fail unset, which differs from setting either one.
    if (p.isSet(QStringLiteral("errors-fail")) && p.isSet(QStringLiteral("no-errors-fail")))
        return usage_error(QCoreApplication::translate(
            "morvane::CliOptions", "--errors-fail 与 --no-errors-fail 不能同时使用"));
    if (p.isSet(QStringLiteral("errors-fail")))
        r.errors_fail = true;
    if (p.isSet(QStringLiteral("no-errors-fail")))
        r.errors_fail = false;
    r.json = p.isSet(QStringLiteral("json"));
    r.log_file = p.value(QStringLiteral("log"));
    r.dry_run = p.isSet(QStringLiteral("dry-run"));
    if (p.isSet(QStringLiteral("farm"))) {
        // The value must be exactly "slurm"; "Slurm" is refused.
        if (p.value(QStringLiteral("farm")) != QLatin1String("slurm"))
            return usage_error(
                QCoreApplication::translate("morvane::CliOptions", "--farm 只支持 slurm：%1")
                    .arg(p.value(QStringLiteral("farm"))));
        r.farm = true;
    }
    // The farm folder, partition and licenses are taken even without --farm; nothing here ties
    // them to it.
    if (p.isSet(QStringLiteral("farm-dir")))
        r.farm_dir = p.value(QStringLiteral("farm-dir"));
    if (p.isSet(QStringLiteral("partition")))
        r.partition = p.value(QStringLiteral("partition"));
    if (p.isSet(QStringLiteral("licenses")))
        r.licenses = p.value(QStringLiteral("licenses"));
    if (p.isSet(QStringLiteral("slurm-args"))) {
        r.slurm_args = p.value(QStringLiteral("slurm-args"));
        // The sbatch arguments are always split with Linux rules, whatever platform this runs on.
        if (!split_user_args(*r.slurm_args, Platform::Linux))
            return usage_error(
                QCoreApplication::translate("morvane::CliOptions", "%1：%2")
                    .arg(unsplittable_args_text(QStringLiteral("--slurm-args")), *r.slurm_args));
    }
    CliCommand c;
    c.kind = CliCommand::Kind::Render;
    c.render = r;
    return c;
}

// Paths are required, but that check comes after help, so "scan --help" works with none given.
CliCommand parse_scan(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QCoreApplication::translate(
        "morvane::CliOptions", "列出脚本的帧范围和 Write 节点，与表格所示相同。"));
    p.addHelpOption();
    p.addPositionalArgument(QCoreApplication::translate("morvane::CliOptions", "路径"),
                            QCoreApplication::translate("morvane::CliOptions", ".nk 脚本或文件夹"),
                            QCoreApplication::translate("morvane::CliOptions", "路径…"));
    p.addOption({QStringLiteral("json"),
                 QCoreApplication::translate("morvane::CliOptions", "每个脚本输出一行 JSON")});
    p.addOption(lang_option());
    if (!p.parse(QStringList{QStringLiteral("morvane-cli scan")} + args))
        return usage_error(p.errorText());
    if (!languages_known(p))
        return usage_error(bad_language_text());
    if (p.isSet(QStringLiteral("help")))
        return print(p.helpText(), cli_exit::DONE);
    CliCommand c;
    c.kind = CliCommand::Kind::Scan;
    c.scan.paths = p.positionalArguments();
    c.scan.json = p.isSet(QStringLiteral("json"));
    if (c.scan.paths.isEmpty())
        return usage_error(QCoreApplication::translate("morvane::CliOptions", "没有要列出的脚本"));
    return c;
}

// History takes no paths; it shows the newest batches, with filters by failure, script text or one
// batch number.
CliCommand parse_history(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QCoreApplication::translate(
        "morvane::CliOptions", "列出历史记录中的渲染批次（最新的在前）及其任务。"));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("json"),
         QCoreApplication::translate("morvane::CliOptions", "每个批次、任务输出一行 JSON")},
        {QStringLiteral("last"),
         QCoreApplication::translate("morvane::CliOptions", "列出最近的 N 个批次（默认 10）"),
         QStringLiteral("N")},
        {QStringLiteral("failed"),
         QCoreApplication::translate("morvane::CliOptions", "只列出有失败任务的批次和失败的任务")},
        {QStringLiteral("script"),
         QCoreApplication::translate("morvane::CliOptions", "只列出脚本路径含此文字的任务"),
         QCoreApplication::translate("morvane::CliOptions", "文字")},
        {QStringLiteral("batch"),
         QCoreApplication::translate("morvane::CliOptions",
                                     "只列出这个批次的任务，以及各次尝试的日志文件"),
         QCoreApplication::translate("morvane::CliOptions", "编号")},
    });
    p.addOption(lang_option());
    if (!p.parse(QStringList{QStringLiteral("morvane-cli history")} + args))
        return usage_error(p.errorText());
    if (!languages_known(p))
        return usage_error(bad_language_text());
    if (p.isSet(QStringLiteral("help")))
        return print(p.helpText(), cli_exit::DONE);
    // Only the first extra argument is named in the message.
    if (!p.positionalArguments().isEmpty())
        return usage_error(
            QCoreApplication::translate("morvane::CliOptions", "history 不接受路径：%1")
                .arg(p.positionalArguments().first()));
    CliCommand c;
    c.kind = CliCommand::Kind::History;
    HistoryCommand& h = c.history;
    QString error;
    h.json = p.isSet(QStringLiteral("json"));
    // value_or keeps the struct's default of 10 when --last is absent or bad; a bad value is still
    // reported.
    h.last = int_value(p, QStringLiteral("last"), 1, 100'000, &error).value_or(h.last);
    h.failed = p.isSet(QStringLiteral("failed"));
    h.script = p.value(QStringLiteral("script"));
    if (p.isSet(QStringLiteral("batch"))) {
        bool ok = false;
        // The batch number is read as 64 bits; "0", "-3" or "abc" is refused.
        const qint64 id = p.value(QStringLiteral("batch")).trimmed().toLongLong(&ok);
        if (!ok || id <= 0)
            error = QCoreApplication::translate("morvane::CliOptions",
                                                "--batch 需要一个批次编号（正整数）：%1")
                        .arg(p.value(QStringLiteral("batch")));
        else
            h.batch = id;
    }
    // When several values are bad, a bad --batch overwrites a bad --last, so only the --batch
    // message is shown.
    if (!error.isEmpty())
        return usage_error(error);
    return c;
}

} // namespace

// The command word picks the parser; only that parser sees the words after it.
CliCommand parse_cli_arguments(const QStringList& given) {
    // The language may also come before the command: "--lang en" or "--lang=en".
    QStringList args = given;
    const QString lang = QStringLiteral("--") + LANG_OPTION;
    // Any number of leading --lang options are removed. Example: ["--lang", "en", "--lang=zh_CN",
    // "scan", "a.nk"] becomes ["scan", "a.nk"]. "--lang=" yields an empty value and is refused.
    while (!args.isEmpty() && (args.first() == lang || args.first().startsWith(lang + u'='))) {
        const bool separate = args.first() == lang;
        // A trailing "--lang" with no value after it is refused rather than read past the end.
        if (separate && args.size() < 2)
            return usage_error(bad_language_text());
        const QString value = separate ? args.at(1) : args.first().mid(lang.size() + 1);
        if (!known_language(value))
            return usage_error(bad_language_text());
        args.remove(0, separate ? 2 : 1);
    }
    if (args.isEmpty())
        return usage_error(QCoreApplication::translate("morvane::CliOptions", "缺少命令"));
    const QString& command = args.first();
    // Help is matched here only as the first word; "render --help" reaches parse_render and gets
    // the render help instead.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help"))
        return print(usage(), cli_exit::DONE);
    if (command == QLatin1String("--version") || command == QLatin1String("-v"))
        return print(QStringLiteral("morvane-cli %1\n").arg(QLatin1String(APP_VERSION)),
                     cli_exit::DONE);
    if (command == QLatin1String("render"))
        return parse_render(args.mid(1));
    if (command == QLatin1String("scan"))
        return parse_scan(args.mid(1));
    if (command == QLatin1String("history"))
        return parse_history(args.mid(1));
    // Anything else in command position, an unknown option included, is refused by name.
    return usage_error(
        QCoreApplication::translate("morvane::CliOptions", "未知命令：%1").arg(command));
}

} // namespace morvane
