/*
 * Runs a batch of render jobs on a Slurm cluster. Each task is split into chunks, and each chunk's
 * frame spans become elements of an sbatch job array. The array's script writes a log, a status
 * file and a node file for each element into the batch folder. A poll timer feeds those logs into
 * OutputFollower objects, reads status files and asks squeue. When every current element of a
 * chunk has ended, end_attempt judges the attempt: the chunk either finishes or retries as a new
 * array. A batch record on disk mirrors tasks and submitted arrays so attach can take a batch up
 * again, and all Slurm tools run asynchronously through SlurmTools callbacks.
 */
#include "core/farm/slurm_engine.h"

#include "core/engine/attempts.h"
#include "core/engine/chunks.h"
#include "core/engine/verdict.h"
#include "core/farm/batch_record.h"
#include "core/farm/slurm_script.h"
#include "core/platform/regular_file.h"
#include "core/platform/steady_clock.h"
#include "core/render/nuke_command.h"
#include "core/render/output_check.h"
#include "core/render/output_follower.h"
#include "core/render/render_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace morvane {

namespace {

// read_element advances read_pos only by what it read, so a log that grew by more than this is
// caught up over later polls.
constexpr qint64 MAX_READ_PER_POLL = 4 * 1024 * 1024; // of one chunk log
// Counted per squeue reply in on_summary terms: on_squeue increments lost_polls each time an
// element is neither waiting nor running and has no status file.
constexpr int POLLS_BEFORE_LOST = 3; // an element Slurm ended without a status file
// Used for both deadlines: the whole batch's cancel_deadline_ in cancel and a single task's
// cancel_deadline in cancel_task. After it passes, things end whether or not Slurm has confirmed.
constexpr double CANCEL_WAIT_S = 20.0;
constexpr int MAX_NODE_NAME = 255; // a host name's longest

// The day log's line for a batch record that could not be written: a fixed line, the same in
// every language.
QString record_unwritten_line(const QString& dir, const QString& error) {
    const QString line = QStringLiteral("!!! 批次记录无法写入：%1：%2\n"); // untranslated: day log
    return line.arg(dir, error);
}

} // namespace

// One array element: one Nuke call of one attempt at one chunk.
struct SlurmEngine::Element {
    // Non-owning back pointers: the Submission owns its elements, and the TaskRun owns its chunks.
    Chunk* chunk = nullptr;
    Submission* submission = nullptr;
    // Position in the array: it names the element's files (base + index) and its Slurm id
    // "array_id_index".
    int index = 0;
    FrameSpan span;
    // These three paths are set by prepare_element; the batch script writes the files, and this
    // engine only reads them.
    QString log_path;
    QString status_path;
    QString node_path;
    QString node;      // the node it ran on, as its script wrote it
    QDateTime started; // UTC: when it was first seen running
    // Set by element_ended; it is the attempt report's end, and also its start when the element
    // was never seen starting.
    QDateTime ended_at;
    // Byte offset of the log already fed to output.
    qint64 read_pos = 0;
    std::unique_ptr<OutputFollower> output;
    // Set the first time the log file opens, so the day log's header for this element is written
    // once.
    bool header_written = false;
    bool ended = false;
    // Keeps the stall check from sending scancel more than once for the same element.
    bool scancel_sent = false;
    bool seen_running = false;
    QString slurm_state;
    QString final_state; // the last state squeue gave once the element had left the queue
    // Polls in a row in which squeue no longer showed the element waiting or running and no status
    // file existed.
    int lost_polls = 0;
    // Steady-clock seconds of the last output or state change; the stall check compares it against
    // rules.stall_timeout.
    double last_output = 0.0;
    RenderResult result;
};

// One chunk of a task, over its attempts.
struct SlurmEngine::Chunk {
    TaskRun* task = nullptr;
    // For a chunked task this holds one span; for an unchunked task it holds all of the job's
    // spans.
    QList<FrameSpan> spans;
    // Passed to end_attempt as the attempt's start for the output check.
    QDateTime run_start;
    // Zero-based; reports and the record show it plus one.
    int attempt = 0;
    ChunkCount count;
    // Elements of the latest attempt only; the attempt ends when all of them have ended.
    QList<Element*> current;
    AttemptOutcome outcome;
    // end_attempt gets its negation, so the unverified note is given at most once per chunk.
    bool said_unverified = false;
    // Guards chunk_done, so a chunk's result is merged once.
    bool done = false;
};

// One task of the batch: its chunks and their combined result.
struct SlurmEngine::TaskRun {
    // What a task waiting in the queue shows.
    enum class QueueShown { None, Queued, Paused };

    int row = 0; // the task's row when its job was planned, for texts
    int key = 0; // the task's key in the batch record
    TaskId id = 0;
    RenderJob job;
    std::vector<std::unique_ptr<Chunk>> chunks;
    int chunks_left = 0;
    // Combined result of the chunks done so far; merged_count tells add_chunk_result when it
    // receives the first chunk.
    JobResult merged;
    int merged_count = 0;
    // frames is the task's total frame count; counted is frames reported rendered across its
    // chunks.
    long long frames = 0;
    long long counted = 0;
    // Steady-clock seconds; task_finished measures from first_frame, or from launched when no
    // frame came.
    double launched = 0.0;
    double first_frame = -1.0;
    QueueShown queue_shown = QueueShown::None;
    bool started = false;       // an element of it has run
    bool submit_failed = false; // a chunk never reached the cluster
    bool cancelled = false;     // the user stopped it
    // Steady-clock time after which end_cancelled_tasks ends the task's chunks as cancelled.
    double cancel_deadline = 0.0;
};

// One sbatch call: a job array whose elements are Nuke calls of one task.
struct SlurmEngine::Submission {
    TaskRun* task = nullptr;
    // From submission_count_; it names the files "s<number>_...".
    int number = 0;
    int attempt = 0;
    // Empty until sbatch answers with a numeric id.
    QString array_id;
    std::vector<std::unique_ptr<Element>> elements;
    // Neither submitted nor sbatch_running means a retry still waiting on its licence timer.
    bool submitted = false;
    bool sbatch_running = false;
    bool held = false; // submitted held, or held since (as Slurm was last told)
};

// tools_ is parented to this engine; the poll timer starts only in launch, add or attach.
SlurmEngine::SlurmEngine(QObject* parent) : RenderEngine(parent), tools_(new SlurmTools(this)) {
    tools_->configure(settings_.tools_dir, settings_.call_timeout_ms);
    poll_timer_ = new QTimer(this);
    connect(poll_timer_, &QTimer::timeout, this, &SlurmEngine::poll);
}

// Writing the record with open set lets open_batches offer the batch for take-up later.
SlurmEngine::~SlurmEngine() {
    // Jobs left on the cluster: the record says when they were left.
    if (running_ && !batch_dir_.isEmpty() && !submissions_.isEmpty())
        (void)write_batch_record(true);
    // A Slurm tool still running would report to members that are gone: end it unheard. The
    // jobs on the cluster are left as they are.
    tools_->end_all();
}

// A new poll_ms applies the next time the timer is started.
void SlurmEngine::set_settings(const SlurmSettings& settings) {
    settings_ = settings;
    tools_->configure(settings_.tools_dir, settings_.call_timeout_ms);
}

bool SlurmEngine::busy() const {
    return running_ || tools_->running() > 0;
}

// Filled by chunk_done only when every chunk of the task is done.
std::optional<JobResult> SlurmEngine::result(TaskId task) const {
    const auto it = results_.constFind(task);
    if (it == results_.constEnd())
        return std::nullopt;
    return *it;
}

// The first call launches a batch from the stored Launch; later calls add tasks to the same folder
// and record.
void SlurmEngine::add(const QList<RenderJob>& jobs) {
    if (jobs.isEmpty())
        return;
    if (batch_dir_.isEmpty()) { // nothing launched yet
        Launch more = batch_;
        more.jobs = jobs;
        launch(std::move(more));
        return;
    }
    // Every earlier task has ended: the batch goes on in its folder, its record open again.
    if (!running_) {
        running_ = true;
        cancelling_ = false;
    }
    // The mkpath result decides whether the new tasks can be submitted at all.
    start_tasks(jobs, QDir().mkpath(batch_dir_));
    if (!poll_timer_->isActive())
        poll_timer_->start(settings_.poll_ms);
    // All new tasks may have failed at once, for example when no folder could be made.
    finish_if_idle();
}

// Takes no action: the order of arrays on the cluster is not changed.
void SlurmEngine::set_order(const QList<TaskId>&) {}

// Marks one live task cancelled, sends scancel for its arrays with open elements, and ends unsent
// retries at once. end_cancelled_tasks finishes whatever is left after CANCEL_WAIT_S.
void SlurmEngine::cancel_task(TaskId id) {
    if (!running_ || cancelling_)
        return;
    TaskRun* t = nullptr;
    for (const auto& run : std::as_const(tasks_)) {
        // The loop keeps going, so when the id ran more than once the last live run in tasks_ is
        // chosen.
        if (run->id == id && run->chunks_left > 0 && !run->cancelled)
            t = run.get();
    }
    if (!t)
        return;
    t->cancelled = true;
    t->cancel_deadline = steady_seconds() + CANCEL_WAIT_S;
    QStringList ids;
    QList<Chunk*> unsent;
    for (const auto& s : QList(submissions_)) {
        if (s->task != t)
            continue;
        if (s->submitted) {
            if (std::any_of(s->elements.cbegin(), s->elements.cend(),
                            [](const auto& e) { return !e->ended; }))
                ids << s->array_id;
        } else if (!s->sbatch_running) {
            // A retry waiting for a licence to come back: it never goes.
            for (const auto& e : s->elements) {
                if (!e->ended) {
                    e->ended = true;
                    unsent.append(e->chunk);
                }
            }
        }
    }
    append_log(batch_.log_file,
               QStringLiteral("!!! TASK %1 CANCELLED: Slurm jobs %2\n")
                   .arg(t->row + 1)
                   .arg(ids.isEmpty() ? QStringLiteral("-") : ids.join(u',')),
               Encoding::Lenient);
    if (!ids.isEmpty())
        run_tool(QStringLiteral("scancel"), ids, [](int, const QByteArray&, const QString&) {});
    update_batch_record(); // a take-up would leave the task out
    // No poll will see these elements, so their chunks are ended here. chunk_attempt_ended sees
    // the task cancelled and gives a cancelled result.
    for (Chunk* c : std::as_const(unsent)) {
        if (std::all_of(c->current.cbegin(), c->current.cend(),
                        [](const Element* x) { return x->ended; }))
            chunk_attempt_ended(*c);
    }
}

void SlurmEngine::set_paused(bool paused) {
    paused_ = paused;
    sync_holds();
}

// Makes each submitted array's hold match paused_. Only one scontrol call runs at a time; a change
// made while one runs sets holds_changed_ and is replayed from its callback.
void SlurmEngine::sync_holds() {
    if (!running_ || cancelling_)
        return;
    if (scontrol_busy_) {
        holds_changed_ = true;
        return;
    }
    QStringList ids;
    QList<std::pair<TaskId, int>> tasks; // the tasks of the arrays, and their numbers in texts
    for (const auto& s : QList(submissions_)) {
        if (!s->submitted || s->held == paused_ || s->task->cancelled)
            continue;
        // Holding touches the elements still waiting only; releasing, any it held.
        const bool touched =
            std::any_of(s->elements.cbegin(), s->elements.cend(), [&](const auto& e) {
                // When holding, open elements that have already run are skipped, so an array whose
                // open elements all run is not held. When releasing, any open element counts.
                return !e->ended && (!paused_ || (!e->seen_running && !e->header_written));
            });
        if (!touched)
            continue;
        // held records what Slurm is asked, before scontrol answers.
        s->held = paused_;
        ids << s->array_id;
        const std::pair<TaskId, int> task{s->task->id, s->task->row + 1};
        if (!tasks.contains(task))
            tasks.append(task);
    }
    if (ids.isEmpty())
        return;
    update_batch_record(); // a take-up releases what the record says is held
    scontrol_busy_ = true;
    const bool hold = paused_;
    run_tool(QStringLiteral("scontrol"), scontrol_hold_args(hold, ids),
             [this, hold, ids, tasks](int code, const QByteArray&, const QString& error) {
                 scontrol_busy_ = false;
                 if (code != 0) {
                     const QString why = first_error_line(error);
                     append_log(batch_.log_file,
                                QStringLiteral("!!! SCONTROL %1 FAILED (%2): %3\n")
                                    .arg(hold ? QStringLiteral("HOLD") : QStringLiteral("RELEASE"),
                                         ids.join(u','), why),
                                Encoding::Lenient);
                     // Each affected task gets a note naming its row number.
                     for (const auto& [id, number] : tasks) {
                         Q_EMIT task_note(
                             id, (hold ? tr("任务%1 无法暂停：%2") : tr("任务%1 无法继续：%2"))
                                     .arg(number)
                                     .arg(why));
                     }
                 }
                 if (std::exchange(holds_changed_, false))
                     sync_holds();
             });
}

// Resets all batch state and makes a folder named "batch_" plus a millisecond timestamp. An empty
// farm_dir or a failed mkpath makes every task fail without reaching sbatch.
void SlurmEngine::launch(Launch batch) {
    batch_ = std::move(batch);
    results_.clear();
    tasks_.clear();
    submissions_.clear();
    running_ = true;
    cancelling_ = false;
    tasks_left_ = 0;
    started_ = QDateTime::currentDateTime();
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss_zzz");
    batch_dir_ = QDir(settings_.farm_dir).filePath(QStringLiteral("batch_") + stamp);
    const bool dir_ok = !settings_.farm_dir.isEmpty() && QDir().mkpath(batch_dir_);
    start_tasks(batch_.jobs, dir_ok);
    poll_timer_->start(settings_.poll_ms);
    finish_if_idle();
}

// Turns jobs into TaskRuns with chunks and submits one array per task. Example of keys: with keys
// {0,1} taken, a job for row 1 takes the lowest free key, and free_key steps 0→1→2 to give 2.
// free_key keeps its value across the loop.
void SlurmEngine::start_tasks(const QList<RenderJob>& jobs, bool dir_ok) {
    // Each task's key in the record: its row, or where a task of the batch has that key (the
    // rows moved, or the task runs again), the lowest number none has.
    QSet<int> keys;
    for (const auto& t : std::as_const(tasks_))
        keys.insert(t->key);
    int free_key = 0;
    QList<TaskRun*> fresh;
    for (const RenderJob& job : jobs) {
        auto t = std::make_shared<TaskRun>();
        t->row = job.row;
        if (job.row >= 0 && job.row < MAX_RECORD_JOBS && !keys.contains(job.row)) {
            t->key = job.row;
        } else {
            while (keys.contains(free_key))
                ++free_key;
            t->key = free_key;
        }
        keys.insert(t->key);
        t->id = job.id;
        t->job = job;
        t->launched = steady_seconds();
        const QList<FrameSpan> spans = job.frame_spans();
        for (const FrameSpan& s : spans)
            t->frames += s.frames();
        QList<QList<FrameSpan>> chunk_spans;
        // With a chunk size, each chunk holds one span and so one element; without one, a single
        // chunk holds every span, one element each.
        if (batch_.chunk_size > 0) {
            for (const FrameSpan& c : split_into_chunks(spans, batch_.chunk_size))
                chunk_spans.append({c});
        } else {
            chunk_spans.append(spans);
        }
        for (const QList<FrameSpan>& cs : chunk_spans) {
            auto c = std::make_unique<Chunk>();
            c->task = t.get();
            c->spans = cs;
            c->run_start = QDateTime::currentDateTime();
            for (const FrameSpan& s : cs)
                c->count.frames += s.frames();
            t->chunks.push_back(std::move(c));
        }
        t->chunks_left = int(t->chunks.size());
        tasks_.append(t);
        fresh.append(t.get());
        ++tasks_left_;
        // Emitted before any check, so a task that fails to submit still has its row reported.
        Q_EMIT task_started(t->id, QFileInfo(job.nk).fileName());
    }

    for (TaskRun* t : std::as_const(fresh)) {
        // A script outside the shared paths fails each chunk; submit_failed is not set here,
        // unlike the unwritable-folder case below.
        if (!inside_farm_paths(t->job.nk, settings_.visible_paths)) {
            for (const auto& c : t->chunks) {
                JobResult r;
                r.code = -1;
                r.notes = {
                    tr("任务%1 未提交：脚本不在农场共享路径内：%2").arg(t->row + 1).arg(t->job.nk)};
                chunk_done(*c, r);
            }
            continue;
        }
        if (!dir_ok) {
            t->submit_failed = true;
            for (const auto& c : t->chunks) {
                JobResult r;
                r.code = -1;
                r.notes = {tr("任务%1 提交失败：农场文件夹无法写入：%2")
                               .arg(t->row + 1)
                               .arg(settings_.farm_dir)};
                chunk_done(*c, r);
            }
            continue;
        }
        // The first attempt of all of a task's chunks goes in one array, one element per span.
        auto s = std::make_shared<Submission>();
        s->task = t;
        s->number = ++submission_count_;
        for (const auto& c : t->chunks) {
            for (const FrameSpan& span : c->spans) {
                auto e = std::make_unique<Element>();
                e->chunk = c.get();
                e->submission = s.get();
                e->span = span;
                c->current.append(e.get());
                s->elements.push_back(std::move(e));
            }
        }
        submissions_.append(s);
        submit(s.get());
    }
}

// Sets the element's three file paths and builds its OutputFollower. The callbacks hold e by
// reference, which holds because the element owns the follower.
void SlurmEngine::prepare_element(Element& e, const QString& base, int index) {
    e.index = index;
    e.log_path = base + QString::number(index) + QStringLiteral(".log");
    e.status_path = base + QString::number(index) + QStringLiteral(".status");
    e.node_path = base + QString::number(index) + QStringLiteral(".node");
    auto on_stage = [this, &e](const StageReport& report) {
        Chunk& c = *e.chunk;
        TaskRun& task = *c.task;
        if (const auto shown = row_stage(report, task.chunks.size() > 1, task.counted, c.attempt,
                                         batch_.rules.retries))
            post_stage(task, *shown);
    };
    // Nuke's time for a frame comes just before the frame.
    auto took = std::make_shared<std::optional<std::pair<int, double>>>();
    auto on_frame = [this, &e, took](std::optional<int> number) {
        Chunk& c = *e.chunk;
        TaskRun& t = *c.task;
        const auto said = std::exchange(*took, std::nullopt);
        // When count.add refuses the frame for this attempt, nothing about it is reported.
        if (!c.count.add(c.attempt))
            return;
        ++t.counted;
        if (t.first_frame < 0)
            t.first_frame = steady_seconds();
        if (said && number && said->first == *number)
            Q_EMIT frame_took(t.id, said->first, said->second);
        if (number)
            Q_EMIT frames_numbered(t.id, {*number});
        Q_EMIT frames_rendered(t.id, 1);
        // With several chunks, the task's stage shows its overall count, for example 40 of 100
        // frames.
        if (t.chunks.size() > 1)
            post_stage(t, StageReport::rendering(t.counted, t.frames));
    };
    // Appends the follower's text to the batch log under log_lock; if the file can't open, the
    // bytes are dropped.
    auto write_log = [this](const QByteArray& bytes) {
        QFile log(batch_.log_file);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QMutexLocker hold(&log_lock());
            log.write(bytes); // best effort
        }
    };
    e.output = std::make_unique<OutputFollower>(FrameRange{e.span.first, e.span.last},
                                                int(std::min<long long>(e.span.frames(), INT_MAX)),
                                                on_stage, on_frame, write_log);
    e.output->set_took_callback(
        [took](int frame, double seconds) { *took = std::pair(frame, seconds); });
    // The element's own output is its attempt's log.
    Q_EMIT attempt_log(e.chunk->task->id, e.log_path);
}

// Prepares the elements, writes and marks the script executable, writes the record, then runs
// sbatch. Any failure before sbatch goes to submit_failed.
void SlurmEngine::submit(Submission* s) {
    const TaskRun& t = *s->task;
    // For submission 3 the files are "<batch_dir>/s3_batch.sh", "s3_0.log", "s3_0.status" and so
    // on.
    const QString base = QDir(batch_dir_).filePath(QStringLiteral("s%1_").arg(s->number));
    QList<FrameSpan> spans;
    for (size_t k = 0; k < s->elements.size(); ++k) {
        Element& e = *s->elements[k];
        prepare_element(e, base, int(k));
        spans.append(e.span);
    }
    const QByteArray script = slurm_batch_script(
        s->number, t.row + 1, QFileInfo(t.job.nk).fileName(), spans, base,
        build_render_args(batch_.cmd, batch_.front_flags, t.job.node, t.job.nk, 0, 0));
    const QString script_path = base + QStringLiteral("batch.sh");
    if (!inside_folder(script_path, batch_dir_)) {
        submit_failed(s, tr("批处理脚本不在批次文件夹内：%1").arg(script_path));
        return;
    }
    const WriteResult written = write_file_safely(script_path, script);
    if (!written) {
        submit_failed(s, tr("批处理脚本无法写入：%1：%2").arg(batch_dir_, written.error));
        return;
    }
    // Owner read, write and execute; group read and execute; nothing for others.
    if (!QFile::setPermissions(script_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup)) {
        submit_failed(s, tr("批处理脚本无法设为可执行：%1").arg(script_path));
        return;
    }
    // Nothing goes to the cluster that the record cannot follow.
    if (const WriteResult record = write_batch_record(); !record) {
        submit_failed(s, tr("批次记录无法写入：%1：%2").arg(batch_dir_, record.error));
        return;
    }
    QString name = QStringLiteral("morvane:") + QFileInfo(t.job.nk).fileName();
    // Control characters and commas in the job name become underscores.
    for (QChar& ch : name) {
        if (ch.unicode() < 0x20 || ch == u',')
            ch = u'_';
    }
    // For three elements the array is "0-2".
    QStringList sbatch{QStringLiteral("--parsable"),
                       QStringLiteral("--array=0-%1").arg(s->elements.size() - 1),
                       QStringLiteral("--job-name=") + name,
                       // The script writes the chunk's log itself; a folder name is never
                       // handed to Slurm, which would read it as a file-name pattern.
                       QStringLiteral("--output=/dev/null")};
    if (!settings_.partition.isEmpty())
        sbatch << QStringLiteral("--partition=") + settings_.partition;
    if (!settings_.licenses.isEmpty())
        sbatch << QStringLiteral("--licenses=") + settings_.licenses;
    sbatch += settings_.sbatch_args;
    // Submitted while paused: it waits held until the batch goes on.
    s->held = paused_;
    if (s->held)
        sbatch << QStringLiteral("--hold");
    sbatch << script_path;
    s->sbatch_running = true;
    // The callback clears sbatch_running first, so on_submitted and any cancel see the call as
    // finished.
    run_tool(QStringLiteral("sbatch"), sbatch,
             [this, s](int code, const QByteArray& out, const QString& error) {
                 s->sbatch_running = false;
                 on_submitted(s, code, out, error);
             });
}

// With --parsable, sbatch prints the id, optionally followed by ";cluster". The first field must
// parse as an integer, or the submission fails with the tool's error text or, without one, its
// output.
void SlurmEngine::on_submitted(Submission* s, int code, const QByteArray& out,
                               const QString& error) {
    const QString id = QString::fromUtf8(out).trimmed().section(u';', 0, 0);
    bool numeric = false;
    id.toLongLong(&numeric);
    if (code != 0 || !numeric) {
        submit_failed(s, error.isEmpty() ? QString::fromUtf8(out) : error);
        return;
    }
    s->array_id = id;
    s->submitted = true;
    const double now = steady_seconds();
    // Starts each element's stall clock at submission.
    for (const auto& e : s->elements)
        e->last_output = now;
    if (const WriteResult record = write_batch_record(); !record) {
        // A job the record does not know could not be taken up later: it does not stay.
        run_tool(QStringLiteral("scancel"), {id}, [](int, const QByteArray&, const QString&) {});
        s->submitted = false;
        submit_failed(s, tr("批次记录无法写入：%1：%2").arg(batch_dir_, record.error));
        return;
    }
    // A cancel that came while sbatch ran is applied to the new array now.
    if (cancelling_ || s->task->cancelled) {
        run_tool(QStringLiteral("scancel"), {id}, [](int, const QByteArray&, const QString&) {});
        return;
    }
    // The pause changed while sbatch ran.
    if (s->held != paused_)
        sync_holds();
}

// Ends each open element of the submission. A chunk is finished with a submit failure only once
// all of its current elements have ended; elements of done chunks are left alone.
void SlurmEngine::submit_failed(Submission* s, const QString& error) {
    // Not a render failure: nothing to retry until the cluster takes jobs again.
    for (const auto& e : s->elements) {
        Chunk& c = *e->chunk;
        if (c.done || e->ended)
            continue;
        e->ended = true;
        if (!std::all_of(c.current.cbegin(), c.current.cend(),
                         [](const Element* x) { return x->ended; }))
            continue;
        JobResult r;
        r.code = -1;
        s->task->submit_failed = true;
        r.notes = {tr("任务%1 提交失败：%2").arg(s->task->row + 1).arg(first_error_line(error))};
        post_stage(*s->task, StageReport::failed(StageFailure::Submit));
        chunk_done(c, r);
    }
    append_log(batch_.log_file, QStringLiteral("!!! SBATCH FAILED: %1\n").arg(error.trimmed()),
               Encoding::Lenient);
    finish_if_idle();
}

// Builds the record from tasks_ and submitted arrays and writes it into the batch folder. Walking
// tasks_ backwards keeps only the last run of each id, while id 0 is never merged, so every such
// run is kept.
WriteResult SlurmEngine::write_batch_record(bool open) {
    BatchRecord record;
    record.open = open;
    record.started = started_;
    record.chunk_size = batch_.chunk_size;
    record.rules = batch_.rules;
    // A task run again in this batch is recorded by its last run only.
    QSet<const TaskRun*> recorded;
    QSet<TaskId> later;
    for (qsizetype i = tasks_.size() - 1; i >= 0; --i) {
        const TaskRun* t = tasks_[i].get();
        if (t->id != 0 && later.contains(t->id))
            continue;
        later.insert(t->id);
        recorded.insert(t);
    }
    for (const auto& t : tasks_) {
        if (!recorded.contains(t.get()))
            continue;
        BatchRecord::Task rt{t->key,      t->job.nk,    t->job.node, t->job.first,
                             t->job.last, t->job.spans, {},          t->cancelled};
        for (const auto& c : t->chunks)
            rt.chunks.append(c->spans);
        record.tasks.append(rt);
    }
    for (const auto& s : QList(submissions_)) { // a retry may add to the list
        if (!s->submitted || !recorded.contains(s->task))
            continue;
        // The attempt is stored one-based; attach subtracts one.
        BatchRecord::Job j{s->task->key, s->array_id, s->number, s->attempt + 1, {}, s->held};
        for (const auto& e : s->elements) {
            // Each element's chunk index is found by scanning the task's chunks; it stays 0 when
            // no chunk matches.
            int chunk = 0;
            for (size_t i = 0; i < s->task->chunks.size(); ++i) {
                if (s->task->chunks[i].get() == e->chunk)
                    chunk = int(i);
            }
            j.elements.append({chunk, e->span});
        }
        record.jobs.append(j);
    }
    return morvane::write_batch_record(batch_dir_, record);
}

// Returns the host name the script wrote, or empty when the file can't be opened or holds anything
// but a host name.
QString SlurmEngine::read_node(Element& e) const {
    QFile f;
    if (!open_batch_file(f, e.node_path).isEmpty())
        return QString();
    // The script wrote it as it began: a closer start than the first poll that saw it run.
    const QDateTime began = f.fileTime(QFileDevice::FileModificationTime).toUTC();
    // The time is used only if it is not before the batch started and is earlier than any start
    // already seen.
    if (began.isValid() && began >= started_ && (!e.started.isValid() || began < e.started))
        e.started = began;
    // A host name: letters, digits and a few marks, within a host name's bounds.
    const QByteArray name = f.read(MAX_NODE_NAME + 2).trimmed();
    const bool ok = !name.isEmpty() && name.size() <= MAX_NODE_NAME &&
                    std::all_of(name.begin(), name.end(), [](char ch) {
                        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                               (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_';
                    });
    return ok ? QString::fromLatin1(name) : QString();
}

// Returns an error text, empty on success; paths outside the batch folder are refused before any
// open.
QString SlurmEngine::open_batch_file(QFile& file, const QString& path) const {
    if (!inside_folder(path, batch_dir_))
        return tr("不在批次文件夹内");
    return open_regular_file(file, path, QIODevice::ReadOnly);
}

// Sends scancel through a detached process that does not report back, stops polling, and writes
// the record closed, so open_batches no longer offers it.
void SlurmEngine::abandon() {
    if (!running_)
        return;
    QStringList ids;
    for (const auto& s : QList(submissions_)) {
        if (s->submitted)
            ids << s->array_id;
    }
    // When no scancel tool is found, the arrays are left running.
    const QString scancel = SlurmTools::path(QStringLiteral("scancel"), settings_.tools_dir);
    if (!ids.isEmpty() && !scancel.isEmpty())
        QProcess::startDetached(scancel, ids);
    running_ = false;
    poll_timer_->stop();
    if (!batch_dir_.isEmpty() && !submissions_.isEmpty())
        (void)write_batch_record(false);
}

// Writes the record closed; a failed write goes to the day log, since no caller receives it.
void SlurmEngine::become_idle() {
    running_ = false;
    poll_timer_->stop();
    if (!batch_dir_.isEmpty() && !submissions_.isEmpty()) {
        if (const WriteResult record = write_batch_record(false); !record)
            append_log(batch_.log_file, record_unwritten_line(batch_dir_, record.error),
                       Encoding::Lenient);
    }
    Q_EMIT idle();
}

void SlurmEngine::update_batch_record() {
    if (const WriteResult record = write_batch_record(); !record)
        append_log(batch_.log_file, record_unwritten_line(batch_dir_, record.error),
                   Encoding::Lenient);
}

// Looks at the 50 "batch_*" folders that sort last by name, newest first for timestamp names, and
// lists those whose record is open and has jobs. Unreadable records add their error to refused.
QStringList SlurmEngine::open_batches(const QString& farm_dir, QStringList* refused,
                                      QList<BatchRecord>* records) {
    if (farm_dir.isEmpty())
        return {};
    QStringList out;
    // A linked folder would put the batch's files wherever it points.
    const QStringList dirs = QDir(farm_dir).entryList(
        {QStringLiteral("batch_*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDir::Name | QDir::Reversed);
    for (const QString& d : dirs.mid(0, 50)) {
        const QString path = QDir(farm_dir).filePath(d);
        QString error;
        const std::optional<BatchRecord> record = read_batch_record(path, &error);
        if (!record) {
            if (refused)
                refused->append(error);
        } else if (record->open && !record->jobs.isEmpty()) {
            out.append(path);
            if (records)
                records->append(*record);
        }
    }
    return out;
}

// Rebuilds tasks, chunks and submissions from a folder's record. It refuses a linked folder or any
// script outside the shared paths. Cancelled tasks, and tasks row_for maps to a negative row, are
// dropped along with their jobs.
bool SlurmEngine::attach(const QString& dir, const Launch& settings,
                         const std::function<std::pair<int, TaskId>(const QString&, int)>& row_for,
                         QString* error) {
    if (QFileInfo(dir).isSymLink()) {
        *error = tr("农场批次记录不可用，不接管：%1（批次文件夹是链接）").arg(dir);
        return false;
    }
    const std::optional<BatchRecord> record = read_batch_record(dir, error);
    if (!record)
        return false;
    for (const BatchRecord::Task& t : record->tasks) {
        if (!inside_farm_paths(t.script, settings_.visible_paths)) {
            *error = tr("农场批次记录不可用，不接管：%1（脚本不在农场共享路径内：%2）")
                         .arg(dir, t.script);
            return false;
        }
    }
    batch_ = settings;
    batch_.jobs.clear();
    batch_.chunk_size = record->chunk_size;
    batch_.rules = record->rules;
    started_ = record->started;
    batch_dir_ = dir;
    results_.clear();
    tasks_.clear();
    submissions_.clear();
    cancelling_ = false;
    tasks_left_ = 0;
    running_ = true;

    QHash<int, TaskRun*> by_recorded_row;
    for (const BatchRecord::Task& rt : record->tasks) {
        if (rt.cancelled)
            continue; // the user stopped it
        auto t = std::make_shared<TaskRun>();
        t->key = rt.row;
        // row_for gives the task's current row and id from its script and recorded row.
        std::tie(t->row, t->id) = row_for(rt.script, rt.row);
        t->job = RenderJob{t->row, rt.script, rt.first, rt.last, rt.node, rt.spans, t->id};
        t->launched = steady_seconds();
        for (const FrameSpan& s : t->job.frame_spans())
            t->frames += s.frames();
        for (const QList<FrameSpan>& spans : rt.chunks) {
            auto chunk = std::make_unique<Chunk>();
            chunk->task = t.get();
            chunk->spans = spans;
            chunk->run_start = started_;
            for (const FrameSpan& s : chunk->spans)
                chunk->count.frames += s.frames();
            t->chunks.push_back(std::move(chunk));
        }
        if (t->row < 0)
            continue;
        t->chunks_left = int(t->chunks.size());
        by_recorded_row.insert(rt.row, t.get());
        tasks_.append(t);
        ++tasks_left_;
    }
    const double now = steady_seconds();
    for (const BatchRecord::Job& j : record->jobs) {
        TaskRun* t = by_recorded_row.value(j.row);
        if (!t)
            continue;
        auto s = std::make_shared<Submission>();
        s->task = t;
        s->number = j.number;
        s->attempt = j.attempt - 1;
        s->array_id = j.id;
        s->submitted = true;
        s->held = j.held; // released unless the batch is paused again
        // Raising the counter keeps new submissions from reusing an existing "s<number>_" file
        // prefix.
        submission_count_ = std::max(submission_count_, s->number);
        const QString base = QDir(dir).filePath(QStringLiteral("s%1_").arg(s->number));
        for (qsizetype k = 0; k < j.elements.size(); ++k) {
            auto e = std::make_unique<Element>();
            Chunk& c = *t->chunks[size_t(j.elements[k].chunk)];
            e->chunk = &c;
            e->submission = s.get();
            e->span = j.elements[k].span;
            prepare_element(*e, base, int(k));
            e->last_output = now;
            // Only the chunk's latest attempt is watched.
            if (s->attempt > c.attempt || c.current.isEmpty()) {
                for (Element* old : c.current)
                    old->ended = true;
                c.current.clear();
                c.attempt = s->attempt;
            }
            if (s->attempt == c.attempt)
                c.current.append(e.get());
            else
                e->ended = true;
            s->elements.push_back(std::move(e));
        }
        submissions_.append(s);
    }
    // Reported once the caller has set up its rows.
    for (const auto& t : tasks_) {
        QMetaObject::invokeMethod(
            this,
            [this, id = t->id, name = QFileInfo(t->job.nk).fileName()] {
                Q_EMIT task_started(id, name);
            },
            Qt::QueuedConnection);
    }
    // A chunk the record has no job for never reached the cluster.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto& t : QList(tasks_)) {
                for (const auto& c : t->chunks) {
                    if (!c->current.isEmpty() || c->done)
                        continue;
                    JobResult r;
                    r.code = -1;
                    r.notes = {tr("任务%1 有分块未提交到集群").arg(t->row + 1)};
                    chunk_done(*c, r);
                }
            }
        },
        Qt::QueuedConnection);
    const QString taken_up =
        QStringLiteral("\n=== 重新接管农场批次 %1 ===\n"); // untranslated: day log
    append_log(batch_.log_file, taken_up.arg(dir), Encoding::Lenient);
    // Polling resumes at once; file and squeue checks decide what each taken-up element did
    // meanwhile.
    poll_timer_->start(settings_.poll_ms);
    return true;
}

void SlurmEngine::run_tool(const QString& tool, const QStringList& args, SlurmTools::Done done) {
    tools_->run(tool, args, std::move(done));
}

void SlurmEngine::post_stage(TaskRun& t, const StageReport& stage) {
    Q_EMIT task_stage(t.id, stage);
}

// Visits open elements of submitted arrays only; elements of retries still waiting on sbatch or a
// licence are skipped.
void SlurmEngine::for_each_open_element(const std::function<void(Submission&, Element&)>& visit) {
    for (const auto& s : QList(submissions_)) { // a retry may add to the list
        if (!s->submitted)
            continue;
        for (const auto& e : s->elements) {
            if (!e->ended)
                visit(*s, *e);
        }
    }
}

// Each tick: feed logs, end elements whose status file exists, cancel stalled elements, ask
// squeue, end cancelled tasks past their deadline, then give up on a batch cancel past its
// deadline.
void SlurmEngine::poll() {
    read_logs();
    const double now = steady_seconds();
    for_each_open_element([&](Submission& s, Element& e) {
        QFile status;
        // The status file's first number is the exit code; text that doesn't parse becomes -1.
        if (open_batch_file(status, e.status_path).isEmpty()) {
            bool ok = false;
            const int code = status.read(64).trimmed().toInt(&ok);
            element_ended(e, ok ? code : -1);
            return;
        }
        const int stall = batch_.rules.stall_timeout;
        // Stall cancel applies only to an element seen running with a positive timeout, no cancel
        // under way and no scancel sent. Example: timeout 600 and last output 601 s ago cancels
        // it.
        if (cancelling_ || s.task->cancelled || stall <= 0 || !e.seen_running || e.scancel_sent ||
            now - e.last_output < stall)
            return;
        e.result.stalled = true;
        e.scancel_sent = true;
        const QString id = QStringLiteral("%1_%2").arg(s.array_id).arg(e.index);
        append_log(batch_.log_file,
                   QStringLiteral("!!! STALLED: no output for %1 s, Slurm job %2 cancelled\n")
                       .arg(stall)
                       .arg(id),
                   Encoding::Lenient);
        run_tool(QStringLiteral("scancel"), {id}, [](int, const QByteArray&, const QString&) {});
    });
    ask_squeue();
    end_cancelled_tasks();
    if (cancelling_ && steady_seconds() > cancel_deadline_)
        become_idle();
}

// For tasks whose cancel deadline passed, ends every chunk not done as cancelled, keeping the
// frames counted. It does nothing during a batch cancel, which ends through poll and on_squeue.
void SlurmEngine::end_cancelled_tasks() {
    if (cancelling_)
        return;
    const double now = steady_seconds();
    for (const auto& t : QList(tasks_)) {
        if (!t->cancelled || t->chunks_left == 0 || now < t->cancel_deadline)
            continue;
        for (const auto& c : t->chunks) {
            if (c->done)
                continue;
            for (Element* e : std::as_const(c->current))
                e->ended = true;
            JobResult r;
            r.frames = int(c->count.counted);
            r.status = TaskStatus::cancelled();
            chunk_done(*c, r);
        }
    }
}

void SlurmEngine::read_logs() {
    for_each_open_element([this](Submission&, Element& e) { read_element(e, false); });
}

// The first time the log opens, the element counts as running and the day-log header is written.
// Each call then feeds at most MAX_READ_PER_POLL new bytes, and final also flushes the follower.
void SlurmEngine::read_element(Element& e, bool final) {
    QFile f;
    if (!open_batch_file(f, e.log_path).isEmpty())
        return;
    Chunk& c = *e.chunk;
    TaskRun& t = *c.task;
    if (!e.header_written) {
        e.header_written = true;
        e.seen_running = true;
        if (!e.started.isValid())
            e.started = QDateTime::currentDateTimeUtc();
        t.started = true;
        e.last_output = steady_seconds();
        const QStringList args = build_render_args(batch_.cmd, batch_.front_flags, t.job.node,
                                                   t.job.nk, e.span.first, e.span.last);
        OutputFollower::log_start(
            batch_.log_file, t.job.nk, args,
            QStringLiteral("SLURM JOB: %1_%2\n").arg(e.submission->array_id).arg(e.index));
        e.output->state().emit_stage(StageReport::at(Stage::Launching, 0), true);
    }
    if (!f.seek(e.read_pos))
        return;
    const QByteArray data = f.read(MAX_READ_PER_POLL);
    e.read_pos += data.size();
    if (!data.isEmpty()) {
        e.last_output = steady_seconds();
        e.output->feed(data);
    }
    if (final)
        e.output->finish(true);
}

// Keeps one squeue call in flight and asks only about arrays with open elements. A failed call
// changes nothing until the next poll.
void SlurmEngine::ask_squeue() {
    if (squeue_busy_)
        return;
    QStringList ids;
    for (const auto& s : QList(submissions_)) { // a retry may add to the list
        if (!s->submitted)
            continue;
        const bool open = std::any_of(s->elements.cbegin(), s->elements.cend(),
                                      [](const auto& e) { return !e->ended; });
        if (open)
            ids << s->array_id;
    }
    // During a batch cancel, nothing left open means the batch can go idle.
    if (ids.isEmpty()) {
        if (cancelling_) {
            become_idle();
        }
        return;
    }
    squeue_busy_ = true;
    run_tool(QStringLiteral("squeue"), squeue_args(ids),
             [this](int code, const QByteArray& out, const QString&) {
                 squeue_busy_ = false;
                 if (code == 0)
                     on_squeue(out);
             });
}

// Updates each open element from squeue's state for "array_index". An element no longer waiting or
// running is ended from Slurm's last state after POLLS_BEFORE_LOST polls without a status file, or
// at once when cancelled. The stage shown for waiting tasks is also updated here.
void SlurmEngine::on_squeue(const QByteArray& out) {
    const QHash<QString, SlurmElementState> states = parse_squeue_elements(out);
    bool any_live = false;
    // Per task: whether an element waits, is held, or runs.
    QHash<TaskRun*, std::pair<bool, bool>> waiting;
    QSet<TaskRun*> running;
    for_each_open_element([&](Submission& s, Element& e) {
        const SlurmElementState slurm =
            states.value(QStringLiteral("%1_%2").arg(s.array_id).arg(e.index));
        const QString& state = slurm.state;
        e.slurm_state = state;
        // An element whose log has appeared counts as running even if squeue says otherwise.
        if (e.header_written || e.seen_running)
            running.insert(s.task);
        if (slurm_state_waiting(state)) {
            any_live = true;
            // An operator's hold counts as the pause's only where the pause holds the array.
            const bool held =
                slurm.reason == u"JobHeldUser" || (s.held && slurm_reason_held(slurm.reason));
            auto& [waits, holds] = waiting[s.task];
            waits = true;
            holds = holds || held;
            return;
        }
        if (slurm_state_running(state)) {
            any_live = true;
            running.insert(s.task);
            s.task->started = true;
            if (!e.seen_running) {
                e.seen_running = true;
                e.last_output = steady_seconds();
            }
            if (!e.started.isValid())
                e.started = QDateTime::currentDateTimeUtc();
            return;
        }
        // Ended in Slurm's eyes (or forgotten): the status file may still be on its way over
        // the shared folder.
        if (QFileInfo(e.status_path).isFile())
            return;
        if (!state.isEmpty())
            e.final_state = state;
        // Example: a finished element whose status file never arrives ends on the third reply, or
        // on the first during a cancel.
        if (++e.lost_polls >= POLLS_BEFORE_LOST || cancelling_ || s.task->cancelled) {
            // No status came: Slurm's last word on the element stands in for its exit code,
            // and the output check judges its frames as for any attempt.
            const bool failed = !e.final_state.isEmpty() && e.final_state != u"COMPLETED";
            element_ended(e, failed ? -1 : 0);
        }
    });
    // Tasks with a running element, cancelled tasks and finished tasks are skipped. Otherwise None
    // or Paused become Queued when nothing is held, and any held wait shows Paused.
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        TaskRun& t = *it.key();
        if (running.contains(&t) || t.cancelled || t.chunks_left == 0)
            continue;
        using Shown = TaskRun::QueueShown;
        const bool held = it->second;
        // Queued shows once, before the task has run; held, whenever nothing of it runs.
        if (held && t.queue_shown != Shown::Paused) {
            t.queue_shown = Shown::Paused;
            post_stage(t, StageReport::queued(true));
        } else if (!held && (t.queue_shown == Shown::Paused ||
                             (t.queue_shown == Shown::None && t.counted == 0 && !t.started))) {
            t.queue_shown = Shown::Queued;
            post_stage(t, StageReport::queued(false));
        }
    }
    // During a batch cancel, a reply with nothing waiting or running ends the batch.
    if (cancelling_ && !any_live) {
        become_idle();
    }
}

// Ends an element once: last read, node, result and day-log footer. The element's result goes into
// the chunk's outcome, and the attempt ends when all current elements have ended.
void SlurmEngine::element_ended(Element& e, int code) {
    if (e.ended)
        return;
    read_element(e, true);
    e.ended = true;
    e.ended_at = QDateTime::currentDateTimeUtc();
    e.node = read_node(e);
    e.result.frames_rendered = e.output ? e.output->frames_rendered() : 0;
    e.result.return_code = code;
    if (e.output) {
        e.result.first_error = e.output->first_error();
        e.result.licence_failure = e.output->licence_failure();
    }
    // The footer is written only when the header was, that is, when the log was seen.
    if (e.header_written)
        e.output->log_end(batch_.log_file, code);
    Chunk& c = *e.chunk;
    c.outcome.add(e.result);
    if (std::all_of(c.current.cbegin(), c.current.cend(),
                    [](const Element* x) { return x->ended; }))
        chunk_attempt_ended(c);
}

// Judges a chunk's finished attempt. A cancel gives a cancelled result; otherwise end_attempt
// decides and each element is reported. The chunk then ends, or a retry array is built over
// verdict.retry_spans.
void SlurmEngine::chunk_attempt_ended(Chunk& c) {
    if (c.done)
        return;
    TaskRun& t = *c.task;
    if (cancelling_ || t.cancelled) {
        JobResult r;
        r.frames = int(c.count.counted);
        r.status = TaskStatus::cancelled();
        chunk_done(c, r);
        return;
    }
    // A negative retry count becomes 0, and counts above MAX_RETRIES are cut to it.
    const int retries = std::clamp(batch_.rules.retries, 0, VerdictRules::MAX_RETRIES);
    // This engine's thread is the window's: the frame check reads headers only here, and the
    // pixel decode (a full read of every frame) is left to local batches' worker threads.
    VerdictRules rules = batch_.rules;
    rules.verify_pixels = false;
    const AttemptEnd end = end_attempt(t.job.nk, t.job.node, c.spans, c.run_start, c.outcome, rules,
                                       t.row + 1, c.attempt, c.count.counted, !c.said_unverified);
    c.said_unverified = c.said_unverified || end.unverified;
    // Each element of the attempt was one Nuke call, on a node of its own.
    for (const Element* e : std::as_const(c.current)) {
        AttemptReport report;
        report.attempt = c.attempt + 1;
        report.spans = {e->span};
        report.code = e->result.return_code;
        report.first_error = e->result.first_error;
        report.stalled = e->result.stalled;
        report.failure = end.verdict.failure;
        // An element never seen starting reports its end time as its start.
        report.started = e->started.isValid() ? e->started : e->ended_at;
        report.ended = e->ended_at;
        report.log_path = e->log_path;
        report.slurm_job = QStringLiteral("%1_%2").arg(e->submission->array_id).arg(e->index);
        report.slurm_node = e->node;
        Q_EMIT attempt_ended(t.id, report);
    }
    if (end.result) {
        chunk_done(c, *end.result);
        return;
    }
    const Verdict& verdict = end.verdict;
    const QStringList& notes = end.notes;
    for (const QString& note : notes)
        Q_EMIT task_note(t.id, note);
    // attempt advances before the stage and notes, so they show the new attempt; task_retried gets
    // it one-based.
    ++c.attempt;
    c.outcome = AttemptOutcome();
    c.current.clear();
    Q_EMIT task_stage(t.id, StageReport::retry(c.attempt, retries));
    Q_EMIT task_note(t.id, retry_note(t.row + 1, c.attempt, verdict.retry_spans));
    Q_EMIT task_retried(t.id, c.attempt + 1, verdict.retry_spans);
    auto s = std::make_shared<Submission>();
    s->task = &t;
    s->number = ++submission_count_;
    s->attempt = c.attempt;
    for (const FrameSpan& span : verdict.retry_spans) {
        auto e = std::make_unique<Element>();
        e->chunk = &c;
        e->submission = s.get();
        e->span = span;
        c.current.append(e.get());
        s->elements.push_back(std::move(e));
    }
    submissions_.append(s);
    if (verdict.failure == Failure::Licence) {
        // A floating licence may come back: give it a moment.
        std::weak_ptr<Submission> later = s;
        QTimer::singleShot(int(batch_.rules.licence_wait * 1000), this, [this, later] {
            if (const auto s = later.lock(); s && !cancelling_)
                submit(s.get());
        });
    } else {
        submit(s.get());
    }
}

// Merges one chunk's result into its task. When the last chunk is done, it fixes the status,
// stores the result, emits task_finished unless the batch is being cancelled, and may make the
// engine idle.
void SlurmEngine::chunk_done(Chunk& c, const JobResult& r) {
    if (c.done)
        return;
    c.done = true;
    TaskRun& t = *c.task;
    add_chunk_result(t.merged, r, t.merged_count++ == 0);
    if (--t.chunks_left > 0)
        return;
    // A chunk that never reached the cluster is the row's reason, rather than a bare failure.
    if (t.submit_failed && t.merged.status.kind == TaskStatus::Kind::Failed &&
        t.merged.status.reason == TaskStatus::Reason::Render)
        t.merged.status = TaskStatus::failed(TaskStatus::Reason::Submit);
    if (t.cancelled)
        t.merged.status = TaskStatus::cancelled();
    results_[t.id] = t.merged;
    // Example: first frame at 12.0 s and now 70.5 s gives 58.5 s; with no frame it is measured
    // from launch, and never goes below 0.
    const double from = t.first_frame >= 0 ? t.first_frame : t.launched;
    if (!cancelling_)
        Q_EMIT task_finished(t.id, std::max(0.0, steady_seconds() - from));
    --tasks_left_;
    finish_if_idle();
}

void SlurmEngine::finish_if_idle() {
    if (tasks_left_ > 0 || cancelling_ || !running_)
        return;
    become_idle();
}

// Cancels the whole batch: scancel for every submitted array, then poll ends it when squeue shows
// nothing live, no array is open, or cancel_deadline_ passes.
void SlurmEngine::cancel() {
    if (!running_ || cancelling_)
        return;
    cancelling_ = true;
    cancel_deadline_ = steady_seconds() + CANCEL_WAIT_S;
    QStringList ids;
    for (const auto& s : QList(submissions_)) { // a retry may add to the list
        if (s->submitted)
            ids << s->array_id;
    }
    if (!ids.isEmpty())
        run_tool(QStringLiteral("scancel"), ids, [](int, const QByteArray&, const QString&) {});
    // Keeps polling running so the deadline and squeue checks happen.
    if (!poll_timer_->isActive())
        poll_timer_->start(settings_.poll_ms);
}

} // namespace morvane
