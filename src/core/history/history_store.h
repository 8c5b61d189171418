#pragma once

#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <optional>

class QSqlQuery;

namespace morvane {

namespace keys {
inline constexpr char HISTORY_DB[] = "history_db";     // the history file; empty for the default
inline constexpr char HISTORY_DAYS[] = "history_days"; // batches older than this are deleted
} // namespace keys

// One batch as the history holds it.
struct HistoryBatch {
    qint64 id = 0;
    QDateTime started; // UTC
    QDateTime ended;   // invalid while it runs (or when the program ended first)
    QString mode;      // "parallel", "sequential", "slurm"
    QString engine;    // "local" or "slurm"
    QString host;
    // The settings that shaped it.
    int threads = 0;
    int chunk_size = 0;
    int retries = 0;
    int stall_timeout = 0;
    bool errors_fail = true;
    // How it ended.
    QString finish;
    int tasks = 0;
    int done = 0;
    int failed = 0;
    int cancelled = 0;
    double seconds = 0.0;
};

// One task of a batch.
struct HistoryTask {
    qint64 id = 0;
    qint64 batch_id = 0;
    int number = 0; // 1-based, its row when it started
    QString script;
    int first = 0;
    int last = 0;
    QString node;
    QString verdict; // "done", "failed", "cancelled"; empty while it runs
    QString reason;  // why it failed: "render", "errors", "licence", "missing", "stalled", …
    QString status;  // the status text the row showed
    long long frames = 0;
    long long missing = 0;
    std::optional<double> elapsed; // the seconds the row's 用时 shows
    std::optional<double> seconds; // from its launch to its end
    QDateTime started;
    QDateTime ended;
};

// One attempt at a task, or at one chunk of it.
struct HistoryAttempt {
    qint64 id = 0;
    qint64 task_id = 0;
    int retry = 0; // 0 for the first attempt, k for the k-th retry
    int first = 0;
    int last = 0;
    QString frames; // the frames it rendered, as "1-5,8"
    std::optional<int> exit_code;
    QString first_error;
    bool stalled = false;
    QString slurm_job;
    QString slurm_node;
    QString log_path;
    QDateTime started;
    QDateTime ended;
};

// One frame a task reported.
struct HistoryFrame {
    qint64 task_id = 0;
    qint64 attempt_id = 0; // 0 when not known
    std::optional<int> number;
    QDateTime reported;
    std::optional<double> took; // Nuke's "took N seconds", when it said
};

// What the batch list shows.
struct HistoryQuery {
    int limit = 100;
    QString script; // only batches with a task whose script contains this text
    bool failed_only = false;
};

// The render history: an SQLite database reached through Qt SQL, one connection per object
// (and so per thread). Every call reports failure by its result; `error()` says why.
class HistoryStore {
public:
    static constexpr int SCHEMA_VERSION = 1;
    static constexpr int DEFAULT_DAYS = 90;
    static constexpr int BUSY_TIMEOUT_MS = 5000;

    HistoryStore();
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (or creates) the database at `path`, brings its schema up to date and turns on WAL
    // and foreign keys. False when the file cannot be used: locked, read-only, corrupt, from a
    // newer version, or on a full disk.
    bool open(const QString& path);
    // Opens an existing database at `path` for reading only, waiting at most `busy_ms` for a
    // lock (the lock of a writer in the middle of its work); an older schema is brought up to
    // date first. False when the file is missing, not a database, or from a newer version.
    bool open_for_reading(const QString& path, int busy_ms = BUSY_TIMEOUT_MS);
    bool is_open() const;
    void close();
    QString error() const { return error_; }
    int schema_version();

    bool begin();
    bool commit();
    void rollback();

    std::optional<qint64> add_batch(const HistoryBatch& b);
    bool end_batch(const HistoryBatch& b); // by its id
    std::optional<qint64> add_task(const HistoryTask& t);
    bool end_task(const HistoryTask& t);
    std::optional<qint64> add_attempt(const HistoryAttempt& a);
    bool end_attempt(const HistoryAttempt& a);
    bool add_frame(const HistoryFrame& f);
    // Links the frames of the attempt's task that no attempt holds yet to attempt `a`: those
    // numbered within `spans` (first, last), and those without a number reported by its end.
    bool link_frames(const HistoryAttempt& a, const QList<std::pair<int, int>>& spans);

    // Newest first.
    std::optional<QList<HistoryBatch>> batches(const HistoryQuery& q = {});
    std::optional<QList<HistoryTask>> tasks(qint64 batch_id);
    std::optional<QList<HistoryAttempt>> attempts(qint64 task_id);
    // Every attempt of every task of the batch, in the order they were recorded.
    std::optional<QList<HistoryAttempt>> batch_attempts(qint64 batch_id);
    std::optional<QList<HistoryFrame>> frames(qint64 task_id);
    // The seconds (as the row's 用时 showed them) of the last render of this script over this
    // range with this node that ended done; none when there is none.
    std::optional<double> last_render_seconds(const QString& script, int first, int last,
                                              const QString& node);
    // The last task recorded over this script, range and node that ended; none when there is
    // none or the read failed (`error()` then says why).
    std::optional<HistoryTask> last_task(const QString& script, int first, int last,
                                         const QString& node);
    // Deletes the batches that started more than `days` days before `now`, with everything
    // recorded under them; gives their ids (so that their log folders can go too), or none
    // when the delete failed. `log_folders`, when given, gets the folders that held their
    // attempts' log files, as recorded.
    std::optional<QList<qint64>> prune(int days, const QDateTime& now,
                                       QStringList* log_folders = nullptr);

private:
    bool open_checked(const QString& path);
    bool open_reading(const QString& path, int busy_ms);
    // Runs a statement whose rows are not wanted; its error goes to `last_detail_`.
    bool run(const QString& statement);
    // Runs a query whose rows are read; a failure is said as a failed read.
    bool read(QSqlQuery& q);
    // Runs one write with `values` bound in order: the id of the row it added (0 for an
    // update), or none when it failed (and the failure is said).
    std::optional<qint64> write(const QString& statement, std::initializer_list<QVariant> values);
    bool migrate();
    bool fail(const QString& what, const QString& detail);

    QString connection_;
    // The frame insert, prepared once: a batch records a row for every frame.
    std::unique_ptr<QSqlQuery> frame_insert_;
    QString error_;
    QString last_detail_;
    QString last_code_; // the database's own code for the last failed statement
};

// The history file: the `history_db` setting, or history.sqlite in the data folder.
QString history_path(const QSettings& s);
// `history_days`, at least 1; DEFAULT_DAYS when missing or not a number.
int history_days(const QSettings& s);

} // namespace morvane
