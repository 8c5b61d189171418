/*
 * Builds the text of one job array's POSIX shell script: a case on the element index picks the
 * frame range, and every word taken from the caller is single-quoted, so names with spaces, quotes
 * or `$` reach the render command unchanged.
 */
#include "core/farm/slurm_script.h"

#include "core/render/nuke_command.h"

namespace morvane {

// Closes the quote, writes an escaped quote and reopens it. For example, it's becomes 'it'\''s'.
QByteArray sh_quote(const QString& word) {
    QByteArray w = word.toUtf8();
    w.replace('\'', "'\\''");
    return '\'' + w + '\'';
}

QByteArray slurm_batch_script(int number, int task_number, const QString& script_name,
                              const QList<FrameSpan>& spans, const QString& base,
                              QStringList args) {
    // A newline in the script name is turned into a space, so the name cannot end the comment line
    // and start a command.
    QByteArray script = "#!/bin/sh\n# Morvane farm batch " + QByteArray::number(number) +
                        ": task " + QByteArray::number(task_number) + ", " +
                        script_name.toUtf8().replace('\n', ' ') +
                        "\ncase \"${SLURM_ARRAY_TASK_ID:-}\" in\n";
    for (qsizetype k = 0; k < spans.size(); ++k) {
        script += QByteArray::number(qint64(k)) +
                  ") RANGE=" + sh_quote(range_arg(spans[k].first, spans[k].last)) + " ;;\n";
    }
    // An index with no span exits with code 2 before LOG and STATUS are set, so it writes no
    // status file.
    script += "*) echo \"no such chunk: ${SLURM_ARRAY_TASK_ID:-}\" >&2; exit 2 ;;\nesac\n";
    script += "LOG=" + sh_quote(base) + "\"$SLURM_ARRAY_TASK_ID\".log\n";
    script += "STATUS=" + sh_quote(base) + "\"$SLURM_ARRAY_TASK_ID\".status\n";
    // The node it runs on, for the history; best effort.
    script += "printf '%s\\n' \"${SLURMD_NODENAME:-}\" 2>/dev/null >" + sh_quote(base) +
              "\"$SLURM_ARRAY_TASK_ID\".node\n";
    // `args` must hold at least one word; "$RANGE" takes the place of the last one.
    args.removeLast(); // the range comes from the case above
    for (const QString& a : args)
        script += sh_quote(a) + ' ';
    // The status goes to a .tmp file and is then renamed, so a reader never sees a half-written
    // code. The script exits with the render's own code.
    script += "\"$RANGE\" >\"$LOG\" 2>&1 </dev/null\ncode=$?\n"
              "echo \"$code\" >\"$STATUS.tmp\" && mv -f \"$STATUS.tmp\" \"$STATUS\"\n"
              "exit \"$code\"\n";
    return script;
}

} // namespace morvane
