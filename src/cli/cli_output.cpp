/*
 * Writes bytes to the standard streams and reports failures, and supplies the texts and exit
 * statuses for a failed write to standard output.
 */
#include "cli/cli_output.h"

#include "cli/terminal_view.h"

#include "cli/cli_options.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

namespace morvane {

void put_err(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        l = printable_text(l);
    write_output(stderr, lines.join(u'\n').toUtf8());
}

int write_output(std::FILE* out, const QByteArray& bytes) {
    // Cleared so that a stale errno is never reported; if the failure sets none, EIO is returned
    // instead.
    errno = 0;
    const size_t n = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    // Flushing is checked on its own, since fwrite into a buffer can succeed while the real write
    // fails at flush.
    const bool flushed = std::fflush(out) == 0;
    if (n == size_t(bytes.size()) && flushed && !std::ferror(out))
        return 0;
    return errno != 0 ? errno : EIO;
}

QString error_line(const QString& message) {
    return QCoreApplication::translate("morvane::CliOutput", "morvane-cli：%1").arg(message) +
           u'\n';
}

QString output_error_text(int error) {
    if (error == EPIPE)
        return QCoreApplication::translate("morvane::CliOutput", "标准输出已关闭");
    return QCoreApplication::translate("morvane::CliOutput", "标准输出无法写入：%1")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

int output_exit_code(int error) {
    return error == EPIPE ? cli_exit::BROKEN_PIPE : cli_exit::FAILED;
}

} // namespace morvane
