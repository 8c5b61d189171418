#pragma once

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace morvane {

// A task's attempt logs, one at a time: a non-modal window that shows a log file and follows it
// while it grows (bounded reads on a timer; a file cut short or replaced is read again from its
// start), paints error lines red, finds text (Ctrl+F, next and previous), copies, and switches
// between the task's attempts, earlier batches' too.
class LogViewer : public QDialog {
    Q_OBJECT
public:
    // The most read from the file in one go; a longer backlog is read over several turns.
    static constexpr qint64 READ_SIZE = 1024 * 1024;
    // A longer file shows its last this many bytes.
    static constexpr qint64 TAIL_SIZE = 4 * 1024 * 1024;
    // A line longer than this is cut (as the day log cuts Nuke's lines).
    static constexpr int MAX_LINE = 64 * 1024;
    // The lines kept in the view; older ones leave the top.
    static constexpr int MAX_LINES = 200000;

    explicit LogViewer(QWidget* parent = nullptr);

    // Lists `files` (oldest first) and shows the newest.
    void set_files(const QStringList& files);
    // Lists one more file; it is shown when the newest one was.
    void add_file(const QString& path);
    QStringList files() const { return files_; }
    QString current_file() const { return path_; }
    // Shows the file at `index` of `files()`.
    void show_file(int index);
    // Finds `text` from the cursor on (back towards the start when `backward`), going round the
    // end once; false, with a word in the window, when the text is not there.
    bool find_text(const QString& text, bool backward = false);
    // Reads what the file gained since the last read; the timer calls it.
    void poll();
    void set_poll_interval(int ms) { timer_.setInterval(ms); }

    // What an attempt's file is called in the list, made from its name and its batch's folder.
    static QString attempt_label(const QString& path);

private:
    // Empties the view and reads the file again from its start (or its tail).
    void restart();
    // Appends whole lines of `bytes`, keeping an unfinished last line for the next read.
    void take(QByteArrayView bytes);
    void copy_text();

    QComboBox* attempts_;
    QPlainTextEdit* view_;
    QLineEdit* find_;
    QLabel* state_;
    QTimer timer_;
    QStringList files_;
    QString path_;
    qint64 offset_ = 0;    // where the next read starts
    QByteArray head_;      // the file's first bytes when it was first read: a replaced file differs
    QByteArray partial_;   // a line still without its end
    bool missing_ = false; // the last read found no readable file
};

} // namespace morvane
