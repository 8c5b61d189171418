/*
 * Runs Slurm's command-line tools as child processes without a shell, each bounded by a timeout
 * and an output cap, and reports every call through its callback once. It also parses squeue's
 * "%i|%T|%r" reply into per-element states, drops lines whose fields are not of the expected
 * shape, and sorts states and hold reasons into groups. In run, a shared flag lets only the first
 * of timeout, finish or failed start report; end_all kills every call still running without
 * reporting it.
 */
#include "core/farm/slurm_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace morvane {

namespace {

constexpr qint64 MAX_TOOL_OUTPUT = 8 * 1024 * 1024;
constexpr int MAX_ERROR_TEXT = 2000; // of a Slurm tool's error, in a note
// Bounds the table built from a reply, however many lines it has.
constexpr int MAX_SQUEUE_ELEMENTS = 1'000'000;
constexpr int MAX_STATE_TEXT = 32;   // Slurm's longest state name is 13 letters
constexpr int MAX_REASON_TEXT = 200; // a reason can name nodes

// True only for 1 to `max` ASCII digits; an empty view is refused.
bool digits(QByteArrayView s, qsizetype max) {
    return !s.isEmpty() && s.size() <= max &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "123_4": an array's job id and an element's index.
bool element_id(QByteArrayView s) {
    // For "123_4", cut is 3, and "123" and "4" both pass. "_4" fails because cut must be above 0,
    // and "123_" fails on its empty index.
    const qsizetype cut = s.indexOf('_');
    return cut > 0 && digits(s.first(cut), 20) && digits(s.sliced(cut + 1), 9);
}

bool state_name(QByteArrayView s) {
    return !s.isEmpty() && s.size() <= MAX_STATE_TEXT &&
           std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

// An empty reason passes. A '|' is refused, so a reason cannot carry an extra field.
bool printable(QByteArrayView s) {
    return s.size() <= MAX_REASON_TEXT && std::all_of(s.begin(), s.end(), [](char c) {
               return c >= 0x20 && c < 0x7f && c != '|';
           });
}

} // namespace

SlurmTools::SlurmTools(QObject* parent) : QObject(parent) {}

SlurmTools::~SlurmTools() {
    end_all();
}

void SlurmTools::configure(const QString& tools_dir, int call_timeout_ms) {
    tools_dir_ = tools_dir;
    call_timeout_ms_ = call_timeout_ms;
}

// Handlers are disconnected before the kill, so no `done` runs for these calls. Each wait can
// block for up to a second.
void SlurmTools::end_all() {
    for (QProcess* p : findChildren<QProcess*>()) {
        p->disconnect();
        p->kill();
        p->waitForFinished(1000);
        delete p;
    }
    running_ = 0;
}

// With `tools_dir` set, only that folder is searched, and the file must be executable. Otherwise
// PATH is searched. Empty when nothing is found.
QString SlurmTools::path(const QString& name, const QString& tools_dir) {
    if (!tools_dir.isEmpty()) {
        const QString p = QDir(tools_dir).filePath(name);
        return QFileInfo(p).isExecutable() ? p : QString();
    }
    return QStandardPaths::findExecutable(name);
}

void SlurmTools::run(const QString& tool, const QStringList& args, Done done) {
    const QString program = path(tool, tools_dir_);
    if (program.isEmpty()) {
        done(-1, {}, tr("找不到 %1").arg(tool));
        return;
    }
    auto* p = new QProcess(this);
    auto* timer = new QTimer(p);
    timer->setSingleShot(true);
    ++running_;
    // Shared by the timer, finished and error handlers. For example, a timeout kills the process,
    // which then emits finished; exchange returns true for that second call, so it returns early.
    auto finished = std::make_shared<bool>(false);
    auto end = [this, p, done, finished](int code, const QString& error) {
        if (std::exchange(*finished, true))
            return;
        --running_;
        // Output is read only once the call ends. Stderr is read, up to 4096 bytes, only for a
        // failing code that has no error text of its own.
        QByteArray out = p->readAllStandardOutput().left(MAX_TOOL_OUTPUT);
        QString err = error;
        if (err.isEmpty() && code != 0)
            err = QString::fromUtf8(p->readAllStandardError().left(4096)).trimmed();
        // Deferred, since `end` runs inside one of the process's own signals.
        p->deleteLater();
        done(code, out, err);
    };
    const int timeout_ms = call_timeout_ms_;
    connect(timer, &QTimer::timeout, p, [p, end, tool, timeout_ms] {
        p->kill();
        // %n counts whole seconds: 20000 ms gives 20.
        end(-1, tr("%1 在 %n 秒内没有回应", nullptr, timeout_ms / 1000).arg(tool));
    });
    connect(p, &QProcess::finished, p, [p, end](int code, QProcess::ExitStatus status) {
        // A crash, including the kill after an oversized reply, is reported as -1.
        end(status == QProcess::NormalExit ? code : -1, QString());
        Q_UNUSED(p);
    });
    connect(p, &QProcess::errorOccurred, p, [p, end, tool](QProcess::ProcessError e) {
        // Other errors are left to the finished signal or the timer.
        if (e == QProcess::FailedToStart)
            end(-1, tr("%1 无法启动：%2").arg(tool, p->errorString()));
    });
    connect(p, &QProcess::readyReadStandardOutput, p, [p] {
        if (p->bytesAvailable() > MAX_TOOL_OUTPUT)
            p->kill(); // a reply this long is not one of Slurm's
    });
    timer->start(timeout_ms);
    p->start(program, args, QIODevice::ReadOnly);
}

// Leading blank lines are skipped by the trim; the result is at most 2000 characters.
QString first_error_line(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.section(u'\n', 0, 0).trimmed().left(MAX_ERROR_TEXT);
}

// -h drops the header, -r gives each array element its own line, -t all keeps ended elements, and
// -o prints id, state and reason between '|' signs.
QStringList squeue_args(const QStringList& ids) {
    return {QStringLiteral("-h"),  QStringLiteral("-r"),      QStringLiteral("-t"),
            QStringLiteral("all"), QStringLiteral("-j"),      ids.join(u','),
            QStringLiteral("-o"),  QStringLiteral("%i|%T|%r")};
}

QHash<QString, SlurmElementState> parse_squeue_elements(const QByteArray& out) {
    QHash<QString, SlurmElementState> elements;
    qsizetype from = 0;
    while (from < out.size() && elements.size() < MAX_SQUEUE_ELEMENTS) {
        qsizetype end = out.indexOf('\n', from);
        // A last line without a newline is still read.
        if (end < 0)
            end = out.size();
        const QByteArrayView line = QByteArrayView(out).sliced(from, end - from).trimmed();
        from = end + 1;
        // A line without '|' is skipped; one without a second '|' gets an empty reason.
        // "123_4|PENDING|JobHeldUser" gives id 123_4, state PENDING and reason JobHeldUser.
        const qsizetype a = line.indexOf('|');
        if (a < 0)
            continue;
        const qsizetype b = line.indexOf('|', a + 1);
        const QByteArrayView id = line.first(a);
        const QByteArrayView state = b < 0 ? line.sliced(a + 1) : line.sliced(a + 1, b - a - 1);
        const QByteArrayView reason = b < 0 ? QByteArrayView() : line.sliced(b + 1);
        if (!element_id(id) || !state_name(state) || !printable(reason))
            continue;
        // A repeated id keeps its last line.
        elements.insert(QString::fromLatin1(id),
                        {QString::fromLatin1(state), QString::fromLatin1(reason)});
    }
    return elements;
}

QHash<QString, QString> parse_squeue_states(const QByteArray& out) {
    QHash<QString, QString> states;
    const QHash<QString, SlurmElementState> elements = parse_squeue_elements(out);
    for (auto it = elements.cbegin(); it != elements.cend(); ++it)
        states.insert(it.key(), it->state);
    return states;
}

// A state in neither this set nor the waiting set, such as COMPLETED, counts as neither running
// nor waiting.
bool slurm_state_running(const QString& s) {
    return s == u"RUNNING" || s == u"COMPLETING" || s == u"CONFIGURING" || s == u"SUSPENDED" ||
           s == u"STAGE_OUT" || s == u"SIGNALING";
}

bool slurm_state_waiting(const QString& s) {
    return s == u"PENDING" || s == u"REQUEUED" || s == u"REQUEUE_HOLD" || s == u"REQUEUE_FED" ||
           s == u"RESV_DEL_HOLD";
}

// Only a user or admin hold counts as held.
bool slurm_reason_held(const QString& reason) {
    return reason == u"JobHeldUser" || reason == u"JobHeldAdmin";
}

// One call covers every id, joined by commas after the verb.
QStringList scontrol_hold_args(bool hold, const QStringList& ids) {
    return {hold ? QStringLiteral("hold") : QStringLiteral("release"), ids.join(u',')};
}

} // namespace morvane
