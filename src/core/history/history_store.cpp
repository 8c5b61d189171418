/*
 * Keeps the render history in an SQLite file through a Qt SQL connection whose name is unique to
 * each store, so one store can run on a writer thread while another reads. `open` creates or
 * upgrades the file, turns on foreign keys and WAL, and proves it writable by taking the write
 * lock; `open_for_reading` opens it read-only, retries as immutable when WAL's shared memory
 * cannot be made, and hands an older schema to the writable path to be upgraded. Callers wrap the
 * insert and update methods for batches, tasks, attempts and frames between `begin` and `commit`.
 * Reads return lists wrapped in optional, with nullopt meaning failure. Every failure goes through
 * `fail`, which leaves the message in `error_`.
 */
#include "core/history/history_store.h"

#include "core/platform/paths.h"
#include "core/settings/settings_store.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace morvane {

namespace {

// The statements that bring the schema from version i to i + 1, in order. A later version adds
// its step at the end; a step runs in one transaction with the version it reaches.
const QList<QStringList>& migration_steps() {
    // Each inner list is one step, so steps[0] takes a file from version 0 to 1. `migrate` treats
    // steps.size() as the newest version it knows: with the single step here a file at 1 is
    // current and one at 2 is refused as newer.
    static const QList<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE batches ("
                           " id INTEGER PRIMARY KEY,"
                           " started INTEGER NOT NULL," // ms since the epoch, UTC
                           " ended INTEGER,"
                           " mode TEXT NOT NULL DEFAULT '',"
                           " engine TEXT NOT NULL DEFAULT '',"
                           " host TEXT NOT NULL DEFAULT '',"
                           " threads INTEGER NOT NULL DEFAULT 0,"
                           " chunk_size INTEGER NOT NULL DEFAULT 0,"
                           " retries INTEGER NOT NULL DEFAULT 0,"
                           " stall_timeout INTEGER NOT NULL DEFAULT 0,"
                           " errors_fail INTEGER NOT NULL DEFAULT 1,"
                           " finish TEXT NOT NULL DEFAULT '',"
                           " tasks INTEGER NOT NULL DEFAULT 0,"
                           " done INTEGER NOT NULL DEFAULT 0,"
                           " failed INTEGER NOT NULL DEFAULT 0,"
                           " cancelled INTEGER NOT NULL DEFAULT 0,"
                           " seconds REAL NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX batches_started ON batches(started)"),
            QStringLiteral("CREATE TABLE tasks ("
                           " id INTEGER PRIMARY KEY,"
                           " batch_id INTEGER NOT NULL REFERENCES batches(id) ON DELETE CASCADE,"
                           " number INTEGER NOT NULL DEFAULT 0,"
                           " script TEXT NOT NULL,"
                           " first INTEGER NOT NULL,"
                           " last INTEGER NOT NULL,"
                           " node TEXT NOT NULL DEFAULT '',"
                           " verdict TEXT NOT NULL DEFAULT '',"
                           " reason TEXT NOT NULL DEFAULT '',"
                           " status TEXT NOT NULL DEFAULT '',"
                           " frames INTEGER NOT NULL DEFAULT 0,"
                           " missing INTEGER NOT NULL DEFAULT 0,"
                           " elapsed REAL,"
                           " seconds REAL,"
                           " started INTEGER,"
                           " ended INTEGER)"),
            QStringLiteral("CREATE INDEX tasks_batch ON tasks(batch_id)"),
            QStringLiteral("CREATE INDEX tasks_render ON tasks(script, first, last, node)"),
            QStringLiteral("CREATE TABLE attempts ("
                           " id INTEGER PRIMARY KEY,"
                           " task_id INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,"
                           " retry INTEGER NOT NULL DEFAULT 0,"
                           " first INTEGER NOT NULL,"
                           " last INTEGER NOT NULL,"
                           " frames TEXT NOT NULL DEFAULT '',"
                           " exit_code INTEGER,"
                           " first_error TEXT NOT NULL DEFAULT '',"
                           " stalled INTEGER NOT NULL DEFAULT 0,"
                           " slurm_job TEXT NOT NULL DEFAULT '',"
                           " slurm_node TEXT NOT NULL DEFAULT '',"
                           " log_path TEXT NOT NULL DEFAULT '',"
                           " started INTEGER,"
                           " ended INTEGER)"),
            QStringLiteral("CREATE INDEX attempts_task ON attempts(task_id)"),
            QStringLiteral("CREATE TABLE frames ("
                           " id INTEGER PRIMARY KEY,"
                           " task_id INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,"
                           " attempt_id INTEGER REFERENCES attempts(id) ON DELETE CASCADE,"
                           " number INTEGER,"
                           " reported INTEGER NOT NULL,"
                           " took REAL)"),
            QStringLiteral("CREATE INDEX frames_task ON frames(task_id)"),
            QStringLiteral("CREATE INDEX frames_attempt ON frames(attempt_id)"),
        },
    };
    return steps;
}

// An invalid QDateTime binds as a typed NULL rather than a number, so an unset end time reads back
// through `time_of` as an invalid QDateTime again.
QVariant time_value(const QDateTime& t) {
    return t.isValid() ? QVariant(t.toMSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}

// Texts are never NULL in the file: an unset one is empty.
QVariant text_value(const QString& s) {
    // Only a default-constructed QString is null. It is swapped for an empty, non-null string
    // before binding into the NOT NULL text columns, while a string that is merely empty passes
    // through unchanged.
    return QVariant(s.isNull() ? QString::fromLatin1("") : s);
}

// The inverse of `time_value`: milliseconds become a UTC QDateTime, and a NULL column becomes an
// invalid one.
QDateTime time_of(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

// An empty optional binds as NULL of the given type, so an unknown exit code is stored as NULL and
// not as 0.
template <typename T> QVariant optional_value(const std::optional<T>& v, QMetaType::Type type) {
    return v ? QVariant::fromValue(*v) : QVariant(QMetaType(type));
}

// Keeps NULL apart from zero, so a task with no recorded elapsed time is not read as one that took
// 0 seconds.
std::optional<double> optional_double(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// The columns `task_of` reads, in its order.
const char TASK_COLUMNS[] = "id, batch_id, number, script, first, last, node, verdict, reason,"
                            " status, frames, missing, elapsed, seconds, started, ended";

// Reads columns by position, so indices 0 to 15 must follow TASK_COLUMNS exactly. `tasks` and
// `last_task` both select through that string, so a new column has to be added to the string and
// here at the same index.
HistoryTask task_of(const QSqlQuery& q) {
    HistoryTask t;
    t.id = q.value(0).toLongLong();
    t.batch_id = q.value(1).toLongLong();
    t.number = q.value(2).toInt();
    t.script = q.value(3).toString();
    t.first = q.value(4).toInt();
    t.last = q.value(5).toInt();
    t.node = q.value(6).toString();
    t.verdict = q.value(7).toString();
    t.reason = q.value(8).toString();
    t.status = q.value(9).toString();
    t.frames = q.value(10).toLongLong();
    t.missing = q.value(11).toLongLong();
    t.elapsed = optional_double(q.value(12));
    t.seconds = optional_double(q.value(13));
    t.started = time_of(q.value(14));
    t.ended = time_of(q.value(15));
    return t;
}

// An attempt from a row of id, task_id, retry, first, last, frames, exit_code, first_error,
// stalled, slurm_job, slurm_node, log_path, started, ended.
HistoryAttempt attempt_of(const QSqlQuery& q) {
    HistoryAttempt a;
    a.id = q.value(0).toLongLong();
    a.task_id = q.value(1).toLongLong();
    a.retry = q.value(2).toInt();
    a.first = q.value(3).toInt();
    a.last = q.value(4).toInt();
    a.frames = q.value(5).toString();
    // `add_attempt` never writes exit_code and only `end_attempt` fills it, so an attempt that has
    // not ended yet comes back with an empty optional.
    if (!q.value(6).isNull())
        a.exit_code = q.value(6).toInt();
    a.first_error = q.value(7).toString();
    // Stored as 0 or 1 by `end_attempt`. Any other nonzero value also reads as true.
    a.stalled = q.value(8).toInt() != 0;
    a.slurm_job = q.value(9).toString();
    a.slurm_node = q.value(10).toString();
    a.log_path = q.value(11).toString();
    a.started = time_of(q.value(12));
    a.ended = time_of(q.value(13));
    return a;
}

// Uses the same context as the QT_TRANSLATE_NOOP markers, so the marked source strings match their
// translations.
QString text(const char* source) {
    return QCoreApplication::translate("morvane::HistoryStore", source);
}

} // namespace

// The counter is static and atomic, so every store in the process gets its own name, such as
// morvane-history-0 and then morvane-history-1, even when stores are built on different threads.
// fetchAndAddRelaxed returns the value before the increment.
HistoryStore::HistoryStore() {
    static QAtomicInt next{0};
    connection_ = QStringLiteral("morvane-history-%1").arg(next.fetchAndAddRelaxed(1));
}

// Closing here removes the named connection, so the same name is never left registered after the
// store is gone.
HistoryStore::~HistoryStore() {
    close();
}

// Always returns false, so callers can write `return fail(...)`. With a detail the message becomes
// the summary followed by the detail in full-width parentheses; an empty detail leaves the summary
// alone.
bool HistoryStore::fail(const QString& what, const QString& detail) {
    error_ =
        detail.isEmpty()
            ? what
            : QCoreApplication::translate("morvane::HistoryStore", "%1（%2）").arg(what, detail);
    return false;
}

// Checks `contains` first because asking `database` for an unknown name would only produce an
// invalid handle. Passing false means the check never opens the connection itself.
bool HistoryStore::is_open() const {
    return QSqlDatabase::contains(connection_) &&
           QSqlDatabase::database(connection_, false).isOpen();
}

void HistoryStore::close() {
    frame_insert_.reset(); // before its connection goes
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        // The handle lives in its own scope so that it is destroyed before `removeDatabase`, which
        // expects no QSqlDatabase or QSqlQuery still to use the connection. The cached frame query
        // is reset above for the same reason.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// Any earlier connection is dropped and the old error cleared first. A failed open closes again,
// so `is_open` reports false afterwards, while `error_` keeps the reason `fail` set.
bool HistoryStore::open(const QString& path) {
    close();
    error_.clear();
    if (open_checked(path))
        return true;
    close();
    return false;
}

// For queries that are already prepared and bound. A failure is reported as a read error that
// carries the driver's text.
bool HistoryStore::read(QSqlQuery& q) {
    if (q.exec())
        return true;
    return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法读取历史记录")),
                q.lastError().text());
}

// Runs one statement on a throwaway query. On failure it keeps the driver's text and native code
// in `last_detail_` and `last_code_`, which callers use to choose a message; success leaves both
// as they were. `finish` drops any result set, so nothing stays active on the connection before
// the next statement.
bool HistoryStore::run(const QString& statement) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    const bool ok = q.exec(statement);
    if (!ok) {
        last_detail_ = q.lastError().text();
        last_code_ = q.lastError().nativeErrorCode();
    }
    q.finish();
    return ok;
}

// The steps run in order: driver, file type, connect, foreign keys plus a schema read, WAL,
// migration, and a write-lock probe. The first one that fails sets the message, and `open` then
// closes the connection.
bool HistoryStore::open_checked(const QString& path) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "没有 SQLite 数据库驱动")),
                    QString());
    // Only a regular file (or none yet): a named pipe or a device would hang or be damaged.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件不是普通文件")),
                    QDir::toNativeSeparators(path));
    {
        // The busy timeout makes SQLite wait up to BUSY_TIMEOUT_MS for a lock another connection
        // holds before a statement fails with busy.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BUSY_TIMEOUT_MS));
        if (!db.open())
            return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法打开历史记录文件")),
                        db.lastError().text());
    }
    // Reading the schema first tells a file that is not a database from one that is.
    if (!run(QStringLiteral("PRAGMA foreign_keys = ON")) ||
        !run(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return fail(
            text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件已损坏或不是数据库")),
            last_detail_);
    // Changing the journal mode writes to the file, so a failure here is reported as the file
    // being unwritable rather than damaged.
    if (!run(QStringLiteral("PRAGMA journal_mode = WAL")))
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                    last_detail_);
    // `migrate` sets its own message, so none is added here.
    if (!migrate())
        return false;
    // A read-only file opens and reads: only taking the write lock shows it cannot be written.
    if (!run(QStringLiteral("BEGIN IMMEDIATE")) || !run(QStringLiteral("COMMIT")))
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                    last_detail_);
    return true;
}

// Follows the same close, try, close-on-failure pattern as `open`, but never creates or changes a
// file unless the schema is older.
bool HistoryStore::open_for_reading(const QString& path, int busy_ms) {
    close();
    error_.clear();
    if (open_reading(path, busy_ms))
        return true;
    close();
    return false;
}

bool HistoryStore::open_reading(const QString& path, int busy_ms) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "没有 SQLite 数据库驱动")),
                    QString());
    // Reading never makes a file: a missing one is said as such.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件不存在")),
                    QDir::toNativeSeparators(path));
    if (!info.isFile())
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件不是普通文件")),
                    QDir::toNativeSeparators(path));
    // Every connection is read-only, and a negative busy_ms is clamped to 0. With `immutable` the
    // path is turned into a percent-encoded file URL with immutable=1 and opened as a URI. SQLite
    // then assumes the file cannot change, so it skips locking and the shared-memory file.
    const auto connect = [&](bool immutable) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY")
                              .arg(std::max(0, busy_ms));
        if (immutable) {
            db.setDatabaseName(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) +
                               QStringLiteral("?immutable=1"));
            options += QStringLiteral(";QSQLITE_OPEN_URI");
        } else {
            db.setDatabaseName(path);
        }
        db.setConnectOptions(options);
        if (!db.open())
            return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法打开历史记录文件")),
                        db.lastError().text());
        return true;
    };
    // The plain read-only open is tried first. Opening does not read the file, which is why the
    // schema query below is the real test.
    if (!connect(false))
        return false;
    bool readable = run(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // SQLITE_CANTOPEN: a WAL file in a folder this user cannot write, whose shared-memory file
    // cannot be made. Nobody with this user's rights writes it, so it is read as it stands.
    if (!readable && last_code_ == QLatin1String("14")) {
        // The failed connection is removed before `connect` adds one again under the same name.
        close();
        if (!connect(true))
            return false;
        readable = run(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    if (!readable) {
        // SQLITE_BUSY and SQLITE_LOCKED: another program holds the file, which is not damaged.
        if (last_code_ == QLatin1String("5") || last_code_ == QLatin1String("6"))
            return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件正被占用")),
                        last_detail_);
        // Any failure other than busy or locked, including a file that is not a database, is
        // reported as damaged.
        return fail(
            text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件已损坏或不是数据库")),
            last_detail_);
    }
    // -1 means the lookup failed, and 0 means the file has no history tables yet.
    const int version = schema_version();
    if (version < 0)
        return fail(
            text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件已损坏或不是数据库")),
            QDir::toNativeSeparators(path));
    // An empty file, or one a first start left without its tables, holds no history yet.
    if (version == 0)
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "还没有历史记录")),
                    QDir::toNativeSeparators(path));
    if (version > SCHEMA_VERSION)
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件来自更新的版本")),
                    QString::number(version));
    // `open_checked` opens the file read-write and migrates it, so reading an older file upgrades
    // it on disk and needs write access. A failure there returns that path's message.
    if (version < SCHEMA_VERSION) {
        // An older file is brought up to date as a render would, then read.
        close();
        return open_checked(path);
    }
    return true;
}

// Returns -1 when a query fails and 0 when there is no schema_version table. It also returns 0
// when the table exists but is empty, because max(version) is then NULL and toInt gives 0.
int HistoryStore::schema_version() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = "
                               "'schema_version'")))
        return -1;
    if (!q.next())
        return 0;
    // The lookup's result is released before the same query object runs the second statement.
    q.finish();
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next())
        return -1;
    const int version = q.value(0).toInt();
    q.finish();
    return version;
}

// Every needed step, with its version row, runs inside one transaction, and `abort` rolls all of
// it back. A failure in any step therefore leaves the file at the version it had.
bool HistoryStore::migrate() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // The write lock is taken before the version is read, so that two programs opening a new
    // file at once do not both create its tables.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                    q.lastError().text());
    // The arguments are evaluated before this runs, so the detail still holds the failing
    // statement's error and not the rollback's. The ROLLBACK goes through a fresh query so that
    // `q` is left untouched.
    auto abort = [&](const QString& what, const QString& detail) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return fail(what, detail);
    };
    // This makes sure the per-step DELETE and INSERT have a table to write to. On a new file
    // `schema_version` then reads the empty table as 0.
    if (!q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return abort(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                     q.lastError().text());
    int version = schema_version();
    if (version < 0)
        return abort(
            text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件已损坏或不是数据库")),
            db.lastError().text());
    const QList<QStringList>& steps = migration_steps();
    // For example, a stored version of 3 with one known step means a newer program wrote the file,
    // so it is refused instead of being downgraded.
    if (version > steps.size())
        return abort(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "历史记录文件来自更新的版本")),
                     QString::number(version));
    // A new file at 0 with one step runs steps[0], stores 1 and leaves the loop. A file already at
    // 1 skips the loop and goes straight to COMMIT.
    for (; version < steps.size(); ++version) {
        for (const QString& statement : steps[version]) {
            if (!q.exec(statement))
                return abort(
                    text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法更新历史记录文件")),
                    q.lastError().text());
        }
        // The table is kept to a single row: it is emptied, then the version just reached is
        // inserted.
        q.prepare(QStringLiteral("DELETE FROM schema_version"));
        const bool cleared = q.exec();
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(version + 1);
        if (!cleared || !q.exec())
            return abort(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法更新历史记录文件")),
                         q.lastError().text());
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return abort(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                     q.lastError().text());
    return true;
}

// IMMEDIATE takes the write lock at the start, so contention is met here within the busy timeout
// and not partway through a group of writes.
bool HistoryStore::begin() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                    q.lastError().text());
    return true;
}

// A failed COMMIT is rolled back so the connection is not left inside a transaction. `error_`
// keeps the commit's message because `rollback` does not call `fail`.
bool HistoryStore::commit() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("COMMIT"))) {
        fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
             q.lastError().text());
        rollback();
        return false;
    }
    return true;
}

void HistoryStore::rollback() {
    // Nothing more to do when there is no transaction to end.
    QSqlQuery(QSqlDatabase::database(connection_, false)).exec(QStringLiteral("ROLLBACK"));
}

// Values bind by position in the order of the ? marks. An INSERT gives back its new row id. UPDATE
// callers only use has_value, and an UPDATE that matches no row still counts as success.
std::optional<qint64> HistoryStore::write(const QString& statement,
                                          std::initializer_list<QVariant> values) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(statement);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
             q.lastError().text());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

// Only the start of the batch is written here. The end columns keep their defaults until
// `end_batch` fills them, and `tasks` is written at both points.
std::optional<qint64> HistoryStore::add_batch(const HistoryBatch& b) {
    return write(
        QStringLiteral(
            "INSERT INTO batches (started, mode, engine, host, threads, chunk_size, retries,"
            " stall_timeout, errors_fail, tasks) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {time_value(b.started), text_value(b.mode), text_value(b.engine), text_value(b.host),
         QVariant(b.threads), QVariant(b.chunk_size), QVariant(b.retries),
         QVariant(b.stall_timeout), QVariant(b.errors_fail ? 1 : 0), QVariant(b.tasks)});
}

// The id in `b.id` has to be the one `add_batch` returned, or the update changes nothing and still
// reports success.
bool HistoryStore::end_batch(const HistoryBatch& b) {
    return write(QStringLiteral("UPDATE batches SET ended = ?, finish = ?, tasks = ?, done = ?,"
                                " failed = ?, cancelled = ?, seconds = ? WHERE id = ?"),
                 {time_value(b.ended), text_value(b.finish), QVariant(b.tasks), QVariant(b.done),
                  QVariant(b.failed), QVariant(b.cancelled), QVariant(b.seconds), QVariant(b.id)})
        .has_value();
}

// The verdict stays empty until `end_task` writes it, which is what lets `last_task` skip tasks
// that never finished.
std::optional<qint64> HistoryStore::add_task(const HistoryTask& t) {
    return write(QStringLiteral("INSERT INTO tasks (batch_id, number, script, first, last, node,"
                                " started) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {QVariant(t.batch_id), QVariant(t.number), text_value(t.script), QVariant(t.first),
                  QVariant(t.last), text_value(t.node), time_value(t.started)});
}

// An unset elapsed or seconds is stored as NULL, and `last_render_seconds` ignores NULL elapsed
// values.
bool HistoryStore::end_task(const HistoryTask& t) {
    return write(QStringLiteral("UPDATE tasks SET verdict = ?, reason = ?, status = ?, frames = ?,"
                                " missing = ?, elapsed = ?, seconds = ?, ended = ? WHERE id = ?"),
                 {text_value(t.verdict), text_value(t.reason), text_value(t.status),
                  QVariant(t.frames), QVariant(t.missing),
                  optional_value(t.elapsed, QMetaType::Double),
                  optional_value(t.seconds, QMetaType::Double), time_value(t.ended),
                  QVariant(t.id)})
        .has_value();
}

// exit_code, first_error, stalled and ended keep their defaults here. `end_attempt` writes them
// later, along with the job, node and log fields again, since these may only be known once the
// attempt ends.
std::optional<qint64> HistoryStore::add_attempt(const HistoryAttempt& a) {
    return write(QStringLiteral("INSERT INTO attempts (task_id, retry, first, last, frames,"
                                " slurm_job, slurm_node, log_path, started)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {QVariant(a.task_id), QVariant(a.retry), QVariant(a.first), QVariant(a.last),
                  text_value(a.frames), text_value(a.slurm_job), text_value(a.slurm_node),
                  text_value(a.log_path), time_value(a.started)});
}

bool HistoryStore::end_attempt(const HistoryAttempt& a) {
    return write(QStringLiteral("UPDATE attempts SET exit_code = ?, first_error = ?, stalled = ?,"
                                " slurm_job = ?, slurm_node = ?, log_path = ?, ended = ?"
                                " WHERE id = ?"),
                 {optional_value(a.exit_code, QMetaType::Int), text_value(a.first_error),
                  QVariant(a.stalled ? 1 : 0), text_value(a.slurm_job), text_value(a.slurm_node),
                  text_value(a.log_path), time_value(a.ended), QVariant(a.id)})
        .has_value();
}

// A row is written for every frame, so the INSERT is prepared once and reused. A failed prepare
// drops the cached query so the next call tries again, and `close` resets the cache before its
// connection goes.
bool HistoryStore::add_frame(const HistoryFrame& f) {
    if (!frame_insert_) {
        frame_insert_ = std::make_unique<QSqlQuery>(QSqlDatabase::database(connection_, false));
        if (!frame_insert_->prepare(
                QStringLiteral("INSERT INTO frames (task_id, attempt_id,"
                               " number, reported, took) VALUES (?, ?, ?, ?, ?)"))) {
            const QString why = frame_insert_->lastError().text();
            frame_insert_.reset();
            return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                        why);
        }
    }
    QSqlQuery& q = *frame_insert_;
    int i = 0;
    for (const QVariant& v :
         {QVariant(f.task_id),
          f.attempt_id > 0 ? QVariant(f.attempt_id) : QVariant(QMetaType(QMetaType::LongLong)),
          optional_value(f.number, QMetaType::Int), time_value(f.reported),
          optional_value(f.took, QMetaType::Double)})
        q.bindValue(i++, v);
    if (!q.exec())
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                    q.lastError().text());
    return true;
}

// Ties the task's frames that have no attempt yet to `a`. Frames already linked are never moved.
// For spans (1,10) and (21,30), numbered frames 1 to 10 and 21 to 30 are linked, since BETWEEN
// includes both ends, and frame 15 is left unlinked.
bool HistoryStore::link_frames(const HistoryAttempt& a, const QList<std::pair<int, int>>& spans) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("UPDATE frames SET attempt_id = ? WHERE task_id = ? AND attempt_id"
                             " IS NULL AND number BETWEEN ? AND ?"));
    // One prepared statement serves every span. Binding by index replaces the previous span's
    // values.
    for (const auto& [first, last] : spans) {
        int i = 0;
        for (const QVariant& v :
             {QVariant(a.id), QVariant(a.task_id), QVariant(first), QVariant(last)})
            q.bindValue(i++, v);
        if (!q.exec())
            return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                        q.lastError().text());
    }
    q.prepare(QStringLiteral("UPDATE frames SET attempt_id = ? WHERE task_id = ? AND attempt_id"
                             " IS NULL AND number IS NULL AND reported <= ?"));
    // When the attempt has no end time yet, the current time is used, so every unnumbered frame
    // reported so far is taken.
    const QDateTime end = a.ended.isValid() ? a.ended : QDateTime::currentDateTimeUtc();
    for (const QVariant& v : {QVariant(a.id), QVariant(a.task_id), time_value(end)})
        q.addBindValue(v);
    if (!q.exec())
        return fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
                    q.lastError().text());
    return true;
}

// Filters are added to the SQL in order, and the bind order must follow: the script text first
// when it is given, then the limit. The script matches case-insensitively anywhere in any task's
// script path of the batch.
std::optional<QList<HistoryBatch>> HistoryStore::batches(const HistoryQuery& query) {
    QString sql = QStringLiteral(
        "SELECT id, started, ended, mode, engine, host, threads, chunk_size, retries,"
        " stall_timeout, errors_fail, finish, tasks, done, failed, cancelled, seconds"
        " FROM batches b WHERE 1");
    if (!query.script.isEmpty())
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM tasks t WHERE t.batch_id = b.id"
                              " AND instr(lower(t.script), lower(?)) > 0)");
    if (query.failed_only)
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM tasks t WHERE t.batch_id = b.id"
                              " AND t.verdict = 'failed')");
    // Newest first, with the id breaking ties between batches started in the same millisecond. The
    // limit is clamped to 0 or more, because SQLite treats a negative LIMIT as no limit.
    sql += QStringLiteral(" ORDER BY started DESC, id DESC LIMIT ?");
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The rows are read once, in order, so forward-only avoids caching them.
    q.setForwardOnly(true);
    q.prepare(sql);
    if (!query.script.isEmpty())
        q.addBindValue(query.script);
    q.addBindValue(std::max(0, query.limit));
    if (!read(q))
        return std::nullopt;
    QList<HistoryBatch> out;
    while (q.next()) {
        HistoryBatch b;
        b.id = q.value(0).toLongLong();
        b.started = time_of(q.value(1));
        b.ended = time_of(q.value(2));
        b.mode = q.value(3).toString();
        b.engine = q.value(4).toString();
        b.host = q.value(5).toString();
        b.threads = q.value(6).toInt();
        b.chunk_size = q.value(7).toInt();
        b.retries = q.value(8).toInt();
        b.stall_timeout = q.value(9).toInt();
        b.errors_fail = q.value(10).toInt() != 0;
        b.finish = q.value(11).toString();
        b.tasks = q.value(12).toInt();
        b.done = q.value(13).toInt();
        b.failed = q.value(14).toInt();
        b.cancelled = q.value(15).toInt();
        b.seconds = q.value(16).toDouble();
        out.append(b);
    }
    return out;
}

std::optional<QList<HistoryTask>> HistoryStore::tasks(qint64 batch_id) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Ordering by id gives the tasks in the order `add_task` inserted them.
    q.prepare(QStringLiteral("SELECT %1 FROM tasks WHERE batch_id = ? ORDER BY id")
                  .arg(QLatin1String(TASK_COLUMNS)));
    q.addBindValue(batch_id);
    if (!read(q))
        return std::nullopt;
    QList<HistoryTask> out;
    while (q.next())
        out.append(task_of(q));
    return out;
}

std::optional<QList<HistoryAttempt>> HistoryStore::attempts(qint64 task_id) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, task_id, retry, first, last, frames, exit_code,"
                             " first_error, stalled, slurm_job, slurm_node, log_path, started,"
                             " ended FROM attempts WHERE task_id = ? ORDER BY id"));
    q.addBindValue(task_id);
    if (!read(q))
        return std::nullopt;
    QList<HistoryAttempt> out;
    while (q.next())
        out.append(attempt_of(q));
    return out;
}

std::optional<QList<HistoryAttempt>> HistoryStore::batch_attempts(qint64 batch_id) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // All attempts of a batch are read in one join, in insertion order, instead of one query per
    // task.
    q.prepare(
        QStringLiteral("SELECT a.id, a.task_id, a.retry, a.first, a.last, a.frames,"
                       " a.exit_code, a.first_error, a.stalled, a.slurm_job, a.slurm_node,"
                       " a.log_path, a.started, a.ended FROM attempts a"
                       " JOIN tasks t ON t.id = a.task_id WHERE t.batch_id = ? ORDER BY a.id"));
    q.addBindValue(batch_id);
    if (!read(q))
        return std::nullopt;
    QList<HistoryAttempt> out;
    while (q.next())
        out.append(attempt_of(q));
    return out;
}

std::optional<QList<HistoryFrame>> HistoryStore::frames(qint64 task_id) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT task_id, attempt_id, number, reported, took FROM frames"
                             " WHERE task_id = ? ORDER BY id"));
    q.addBindValue(task_id);
    if (!read(q))
        return std::nullopt;
    QList<HistoryFrame> out;
    while (q.next()) {
        HistoryFrame f;
        f.task_id = q.value(0).toLongLong();
        // A NULL attempt id becomes 0, the same convention `add_frame` uses for a frame with no
        // attempt.
        f.attempt_id = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
        if (!q.value(2).isNull())
            f.number = q.value(2).toInt();
        f.reported = time_of(q.value(3));
        f.took = optional_double(q.value(4));
        out.append(f);
    }
    return out;
}

std::optional<double> HistoryStore::last_render_seconds(const QString& script, int first, int last,
                                                        const QString& node) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Matches exactly on script, range and node, which the tasks_render index covers, and takes
    // the most recently ended successful task. Both a failed read and no match return nullopt.
    q.prepare(QStringLiteral("SELECT elapsed FROM tasks WHERE script = ? AND first = ? AND"
                             " last = ? AND node = ? AND verdict = 'done' AND elapsed IS NOT NULL"
                             " ORDER BY ended DESC, id DESC LIMIT 1"));
    for (const QVariant& v : {QVariant(script), QVariant(first), QVariant(last), QVariant(node)})
        q.addBindValue(v);
    if (!read(q))
        return std::nullopt;
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

std::optional<HistoryTask> HistoryStore::last_task(const QString& script, int first, int last,
                                                   const QString& node) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Unlike `last_render_seconds`, any task that has a verdict counts, failed ones included, so
    // the last outcome of that render can be shown.
    q.prepare(QStringLiteral("SELECT %1 FROM tasks WHERE script = ? AND first = ? AND last = ?"
                             " AND node = ? AND verdict <> '' ORDER BY ended DESC, id DESC LIMIT 1")
                  .arg(QLatin1String(TASK_COLUMNS)));
    for (const QVariant& v : {QVariant(script), QVariant(first), QVariant(last), QVariant(node)})
        q.addBindValue(v);
    if (!read(q))
        return std::nullopt;
    if (!q.next())
        return std::nullopt;
    return task_of(q);
}

std::optional<QList<qint64>> HistoryStore::prune(int days, const QDateTime& now,
                                                 QStringList* log_folders) {
    // `days` is treated as at least 1. With days 0 and now at noon, the cut is noon the day
    // before, so a batch started 25 hours earlier is deleted.
    const qint64 cut = now.addDays(-std::max(1, days)).toMSecsSinceEpoch();
    // The id list, the log folders and the delete share one write transaction, so the ids returned
    // are exactly the batches removed. Foreign keys, turned on at open, cascade the delete to
    // tasks, attempts and frames.
    if (!begin())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id FROM batches WHERE started < ? ORDER BY id"));
    q.addBindValue(cut);
    QList<qint64> ids;
    bool ok = q.exec();
    while (ok && q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    QStringList folders;
    if (ok && log_folders && !ids.isEmpty()) {
        q.prepare(QStringLiteral("SELECT DISTINCT a.log_path FROM attempts a"
                                 " JOIN tasks t ON a.task_id = t.id"
                                 " JOIN batches b ON t.batch_id = b.id"
                                 " WHERE b.started < ? AND a.log_path <> ''"));
        q.addBindValue(cut);
        ok = q.exec();
        while (ok && q.next()) {
            // Each log's parent folder is kept once, in the order found.
            const QString folder = QFileInfo(q.value(0).toString()).path();
            if (!folders.contains(folder))
                folders.append(folder);
        }
        q.finish();
    }
    QSqlQuery d(db);
    d.prepare(QStringLiteral("DELETE FROM batches WHERE started < ?"));
    d.addBindValue(cut);
    // The detail comes from whichever query failed: the select when `ok` is false, otherwise the
    // delete.
    if (!ok || !d.exec()) {
        fail(text(QT_TRANSLATE_NOOP("morvane::HistoryStore", "无法写入历史记录文件")),
             (ok ? d : q).lastError().text());
        rollback();
        return std::nullopt;
    }
    if (!commit())
        return std::nullopt;
    // The caller's list is written only after a successful commit, so a failed prune leaves it
    // untouched.
    if (log_folders)
        *log_folders = folders;
    return ids;
}

QString history_path(const QSettings& s) {
    // The setting is trimmed, so a value of only spaces falls back to history.sqlite in the
    // default data folder.
    const QString path = read_text(s, keys::HISTORY_DB).trimmed();
    if (!path.isEmpty())
        return path;
    return QDir(get_default_data_dir()).filePath(QStringLiteral("history.sqlite"));
}

int history_days(const QSettings& s) {
    // A stored value below 1 is raised to 1, so retention never deletes everything at once.
    return std::max(1, read_int(s, keys::HISTORY_DAYS, HistoryStore::DEFAULT_DAYS));
}

} // namespace morvane
