/*
 * Shows and follows one file from a list of attempt logs in a non-modal dialog. set_files and
 * add_file fill the attempt list, and show_file picks one and starts a 500 ms timer. The timer
 * calls poll, which reads new bytes from offset_, restarts when the file is cut short or its first
 * bytes change, and passes the bytes to take. take splits them into lines, carries an unfinished
 * line in partial_, and appends without losing the reader's scroll place. Large files are shown
 * only from their last TAIL_SIZE bytes; find_text searches with wrap-around and copy_text copies
 * the selection or everything.
 */
#include "gui/logs/log_viewer.h"

#include "core/platform/regular_file.h"
#include "core/render/error_lines.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <algorithm>

namespace morvane {

namespace {

// The bytes compared to tell a replaced file from a grown one.
constexpr qint64 HEAD_SIZE = 256;

// Paints the lines Nuke's error patterns match, and the program's own "!!!" lines, red.
class ErrorLineHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        // classify_error_line works on bytes, so each block is converted back to UTF-8; a match
        // paints the whole line.
        const QByteArray line = text.toUtf8();
        if (!line.startsWith("!!! ") && classify_error_line(line) == ErrorLineKind::None)
            return;
        QTextCharFormat red;
        red.setForeground(QColor(0xdc, 0x26, 0x26));
        setFormat(0, int(text.size()), red);
    }
};

} // namespace

LogViewer::LogViewer(QWidget* parent)
    : QDialog(parent), attempts_(new QComboBox(this)), view_(new QPlainTextEdit(this)),
      find_(new QLineEdit(this)), state_(new QLabel(this)) {
    setObjectName(QStringLiteral("LogViewer"));
    setModal(false);
    setWindowTitle(tr("查看日志"));
    resize(900, 600);
    attempts_->setObjectName(QStringLiteral("LogAttempts"));
    view_->setObjectName(QStringLiteral("LogView"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Past MAX_LINES blocks the oldest lines are dropped, bounding memory for a log that keeps
    // growing.
    view_->setMaximumBlockCount(MAX_LINES);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The highlighter is parented to the document, which owns it.
    new ErrorLineHighlighter(view_->document());
    find_->setObjectName(QStringLiteral("LogFind"));
    find_->setPlaceholderText(tr("查找（Ctrl+F）"));
    find_->setClearButtonEnabled(true);
    state_->setObjectName(QStringLiteral("LogState"));

    auto* previous = new QPushButton(tr("上一个"), this);
    auto* next = new QPushButton(tr("下一个"), this);
    auto* copy = new QPushButton(tr("复制"), this);
    copy->setObjectName(QStringLiteral("LogCopy"));
    auto* close = new QPushButton(tr("关闭"), this);
    // Without auto-default buttons, Enter in the find box only runs the search and does not also
    // press a button of the dialog.
    for (QPushButton* b : {previous, next, copy, close})
        b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("尝试："), this));
    top->addWidget(attempts_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(find_, 1);
    bottom->addWidget(previous);
    bottom->addWidget(next);
    bottom->addWidget(copy);
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);
    layout->addWidget(state_);

    // activated fires only on a user's choice, so the setCurrentIndex in show_file does not call
    // show_file again.
    connect(attempts_, &QComboBox::activated, this, &LogViewer::show_file);
    connect(next, &QPushButton::clicked, this, [this] { find_text(find_->text()); });
    connect(previous, &QPushButton::clicked, this, [this] { find_text(find_->text(), true); });
    connect(find_, &QLineEdit::returnPressed, this, [this] { find_text(find_->text()); });
    connect(copy, &QPushButton::clicked, this, &LogViewer::copy_text);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* find_key = new QShortcut(QKeySequence::Find, this);
    connect(find_key, &QShortcut::activated, this, [this] {
        find_->setFocus();
        find_->selectAll();
    });
    auto* next_key = new QShortcut(QKeySequence::FindNext, this);
    connect(next_key, &QShortcut::activated, this, [this] { find_text(find_->text()); });
    auto* previous_key = new QShortcut(QKeySequence::FindPrevious, this);
    connect(previous_key, &QShortcut::activated, this, [this] { find_text(find_->text(), true); });

    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &LogViewer::poll);
}

QString LogViewer::attempt_label(const QString& path) {
    static const QRegularExpression name(
        QStringLiteral(R"(^(\d+)-(\d+)(?:-(-?\d+)-(-?\d+))?\.log$)"));
    const QFileInfo info(path);
    const QRegularExpressionMatch m = name.match(info.fileName());
    if (!m.hasMatch())
        return info.fileName();
    QString label = m.captured(3).isEmpty()
                        ? tr("第%1次").arg(m.captured(2))
                        : tr("第%1次 · 帧 %2-%3").arg(m.captured(2), m.captured(3), m.captured(4));
    const QDateTime start =
        QDateTime::fromString(info.dir().dirName().left(15), QStringLiteral("yyyyMMdd-HHmmss"));
    if (start.isValid())
        label = start.toString(QStringLiteral("MM-dd HH:mm:ss")) + QStringLiteral(" · ") + label;
    return label;
}

void LogViewer::set_files(const QStringList& files) {
    files_ = files;
    attempts_->clear();
    for (const QString& f : files_)
        attempts_->addItem(attempt_label(f));
    // An empty list stops polling and clears the view; otherwise the last file, the newest, is
    // shown.
    if (files_.isEmpty()) {
        path_.clear();
        timer_.stop();
        view_->clear();
        return;
    }
    show_file(int(files_.size()) - 1);
}

void LogViewer::add_file(const QString& path) {
    // The new file is shown only when the newest one was on screen, so someone reading an older
    // attempt stays there.
    const bool newest_shown = files_.isEmpty() || path_ == files_.last();
    files_.append(path);
    attempts_->addItem(attempt_label(path));
    if (newest_shown)
        show_file(int(files_.size()) - 1);
}

void LogViewer::show_file(int index) {
    // Out-of-range indexes, including -1 from an empty combo box, are ignored.
    if (index < 0 || index >= files_.size())
        return;
    attempts_->setCurrentIndex(index);
    path_ = files_.at(index);
    setWindowFilePath(path_);
    restart();
    timer_.start();
}

void LogViewer::restart() {
    view_->clear();
    offset_ = 0;
    head_.clear();
    partial_.clear();
    missing_ = false;
    state_->clear();
    // Reads at once rather than waiting up to 500 ms for the first tick.
    poll();
}

void LogViewer::poll() {
    if (path_.isEmpty())
        return;
    QFile f;
    // Never a wait on a FIFO, never a read of a device.
    if (!open_regular_file(f, path_, QIODevice::ReadOnly).isEmpty()) {
        // missing_ makes the message appear once per disappearance, and it is cleared when the
        // file can be read again.
        if (!missing_)
            state_->setText(
                tr("日志文件不存在或无法读取：%1").arg(QDir::toNativeSeparators(path_)));
        missing_ = true;
        return;
    }
    if (missing_) {
        missing_ = false;
        state_->clear();
    }
    const qint64 size = f.size();
    const QByteArray head = f.read(std::min(size, HEAD_SIZE));
    // Cut short, or another file under the name: read it again from its start.
    const qsizetype shared = std::min(head.size(), head_.size());
    // Only the bytes both reads hold are compared, so a file grown from 100 to 300 bytes matches
    // on its first 100. The recursive restart ends because an empty head_ and a zero offset_
    // always pass this test.
    if (size < offset_ || head.left(shared) != head_.left(shared)) {
        restart();
        return;
    }
    // head_ only grows, up to HEAD_SIZE, and so keeps getting better at telling a replaced file
    // apart.
    if (head.size() > head_.size())
        head_ = head;
    // Only the first read of a file larger than TAIL_SIZE jumps near its end.
    if (offset_ == 0 && size > TAIL_SIZE) {
        offset_ = size - TAIL_SIZE;
        partial_.clear();
        state_->setText(tr("文件较大，只显示最后 %1 MiB").arg(TAIL_SIZE / (1024 * 1024)));
        // The first line read may be the end of a cut one: it is left out.
        if (f.seek(offset_)) {
            const QByteArray start = f.read(MAX_LINE);
            const qsizetype end = start.indexOf('\n');
            // Up to the first newline is skipped; if none appears within MAX_LINE bytes, that
            // whole chunk is skipped.
            offset_ += end < 0 ? start.size() : end + 1;
        }
    }
    // With nothing new, or when seeking fails, the next tick tries again.
    if (size == offset_ || !f.seek(offset_))
        return;
    // At most READ_SIZE bytes are read per call, which keeps the event loop responsive while a
    // backlog drains.
    const QByteArray bytes = f.read(std::min(size - offset_, READ_SIZE));
    offset_ += bytes.size();
    take(bytes);
    // A backlog goes on at the next turn of the event loop, not at the next tick.
    if (offset_ < size)
        QTimer::singleShot(0, this, [this, path = path_] {
            // The captured path keeps a call queued for one file from reading another after the
            // user switches files.
            if (path == path_)
                poll();
        });
}

void LogViewer::take(QByteArrayView bytes) {
    QStringList lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            break;
        partial_.append(bytes.sliced(from, end - from));
        // CRLF endings lose their carriage return.
        if (partial_.endsWith('\r'))
            partial_.chop(1);
        lines.append(QString::fromUtf8(partial_.left(MAX_LINE)));
        partial_.clear();
        from = end + 1;
    }
    partial_.append(bytes.sliced(from));
    // A line growing past MAX_LINE without a newline is emitted cut, and its remaining bytes start
    // a new line.
    if (partial_.size() > MAX_LINE) {
        lines.append(QString::fromUtf8(partial_.left(MAX_LINE)));
        partial_.clear();
    }
    if (lines.isEmpty())
        return;
    QScrollBar* bar = view_->verticalScrollBar();
    // The position is taken before appending, because appending moves the maximum.
    const bool at_end = bar->value() == bar->maximum();
    const int keep = bar->value();
    view_->appendPlainText(lines.join(u'\n'));
    // Someone reading further up keeps their place; the end follows the file.
    bar->setValue(at_end ? bar->maximum() : keep);
}

bool LogViewer::find_text(const QString& text, bool backward) {
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    if (view_->find(text, flags)) {
        state_->clear();
        return true;
    }
    // When nothing is found from the cursor, the search starts over from the start, or from the
    // end when searching backward, so it wraps around once.
    QTextCursor round = view_->textCursor();
    round.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    view_->setTextCursor(round);
    if (view_->find(text, flags)) {
        state_->clear();
        return true;
    }
    state_->setText(tr("未找到：%1").arg(text));
    return false;
}

void LogViewer::copy_text() {
    const QString selected = view_->textCursor().selectedText();
    // A selection holds U+2029 where its lines end.
    QApplication::clipboard()->setText(selected.isEmpty()
                                           ? view_->toPlainText()
                                           : QString(selected).replace(QChar(0x2029), u'\n'));
    // The message tells which was copied: the selection, or the whole view when nothing was
    // selected.
    state_->setText(selected.isEmpty() ? tr("已复制全部日志") : tr("已复制选中的内容"));
}

} // namespace morvane
