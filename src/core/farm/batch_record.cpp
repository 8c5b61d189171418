/*
 * Reads and writes the batch.json record of a farm batch folder and checks a record that is read
 * back. parse_batch_record goes through the JSON with a Reader that keeps only the first problem
 * found as a field path plus a translated reason. Parsing starts with the header and rules, then
 * tasks, then jobs; each job is checked against the task its row names. read_batch_record adds the
 * file-system checks on top: batch.json must resolve inside the folder. A still-open batch must
 * also name scripts that exist, and its per-element log and status paths must resolve inside the
 * folder. write_batch_record does the reverse conversion and stamps the time of writing.
 * batch_record_summary turns a record into user-facing text.
 */
#include "core/farm/batch_record.h"

#include "core/platform/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

constexpr int MAX_TEXT = 4096;
constexpr int MAX_JOB_NUMBER = 1'000'000;
// 7*24*3600 is the number of seconds in a week; rules.stall_timeout must be a whole number from 0
// to this.
constexpr int MAX_STALL_TIMEOUT = 7 * 24 * 3600;
// The upper bound for rules.licence_wait, which, unlike the other rule fields, may be fractional.
constexpr double MAX_LICENCE_WAIT = 24 * 3600;

// Reads the fields of one record, keeping the first thing wrong with it.
class Reader {
public:
    // The first failure message, or empty while every check so far has passed.
    QString why;

    // Always returns false so callers can write `return fail(...)`. Later failures do not
    // overwrite the first one, so the reported reason is the earliest check that failed.
    bool fail(const QString& field, const QString& problem) {
        if (why.isEmpty())
            why = QStringLiteral("%1 %2").arg(field, problem);
        return false;
    }

    bool integer(const QJsonObject& o, const QString& key, const QString& field, long long lo,
                 long long hi, int* out) {
        const QJsonValue v = o.value(key);
        // The reported field is the parent path plus the key, for example "tasks[2].row".
        return integer(v, field + u'.' + key, lo, hi, out);
    }

    bool integer(const QJsonValue& v, const QString& field, long long lo, long long hi, int* out) {
        // QJsonValue holds every JSON number as a double, so this accepts any number and rejects
        // strings such as "5".
        if (!v.isDouble())
            return fail(field, QCoreApplication::translate("morvane::BatchRecord", "不是整数"));
        const double d = v.toDouble();
        // Rejects fractions (2.5) and out-of-range values before the cast. Because lo and hi
        // passed by callers fit in int, int(d) cannot overflow; 1e12 fails the range test instead.
        if (d != std::floor(d) || d < double(lo) || d > double(hi))
            return fail(field,
                        QCoreApplication::translate("morvane::BatchRecord", "超出范围（%1 到 %2）")
                            .arg(lo)
                            .arg(hi));
        *out = int(d);
        return true;
    }

    bool text(const QJsonObject& o, const QString& key, const QString& field, QString* out) {
        const QJsonValue v = o.value(key);
        if (!v.isString())
            return fail(field + u'.' + key,
                        QCoreApplication::translate("morvane::BatchRecord", "不是文字"));
        *out = v.toString();
        // Length is counted in UTF-16 code units.
        if (out->size() > MAX_TEXT)
            return fail(field + u'.' + key,
                        QCoreApplication::translate("morvane::BatchRecord", "过长"));
        for (const QChar ch : *out) {
            // Rejects code points below 0x20, which include tab and newline, and 0x7f.
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
                return fail(field + u'.' + key,
                            QCoreApplication::translate("morvane::BatchRecord", "含控制字符"));
        }
        return true;
    }

    bool array(const QJsonValue& v, const QString& field, qsizetype min, qsizetype max,
               QJsonArray* out) {
        if (!v.isArray())
            return fail(field, QCoreApplication::translate("morvane::BatchRecord", "不是列表"));
        *out = v.toArray();
        // Both bounds are inclusive: min 2, max 2 demands exactly two items.
        if (out->size() < min || out->size() > max)
            return fail(field, QCoreApplication::translate("morvane::BatchRecord",
                                                           "项数不对（%1 到 %2 项）")
                                   .arg(min)
                                   .arg(max));
        return true;
    }

    bool object(const QJsonValue& v, const QString& field, QJsonObject* out) {
        if (!v.isObject())
            return fail(field, QCoreApplication::translate("morvane::BatchRecord", "不是对象"));
        *out = v.toObject();
        return true;
    }

    bool span(const QJsonValue& v, const QString& field, FrameSpan* out) {
        QJsonArray pair;
        // Both frames are reported under the span's own field, without an index of 0 or 1.
        if (!array(v, field, 2, 2, &pair) ||
            !integer(pair[0], field, -MAX_RECORD_FRAME, MAX_RECORD_FRAME, &out->first) ||
            !integer(pair[1], field, -MAX_RECORD_FRAME, MAX_RECORD_FRAME, &out->last))
            return false;
        // first equal to last is accepted as a single-frame span.
        if (out->first > out->last)
            return fail(field,
                        QCoreApplication::translate("morvane::BatchRecord", "起始帧大于结束帧"));
        return true;
    }

    bool spans(const QJsonValue& v, const QString& field, qsizetype min, const FrameSpan& within,
               QList<FrameSpan>* out) {
        QJsonArray a;
        if (!array(v, field, min, MAX_RECORD_JOBS, &a))
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            FrameSpan s;
            // Each span gets its index in the reported path, for example "tasks[0].spans[3]".
            const QString f = QStringLiteral("%1[%2]").arg(field).arg(i);
            if (!span(a[i], f, &s))
                return false;
            // Every span must lie within the task's first..last, passed in as `within`.
            if (s.first < within.first || s.last > within.last)
                return fail(
                    f, QCoreApplication::translate("morvane::BatchRecord", "超出任务的帧范围"));
            out->append(s);
        }
        return true;
    }
};

bool valid_node_name(const QString& node) {
    // Limits names to 256 characters and refuses a leading '-'. isLetterOrNumber is Unicode-aware,
    // so non-ASCII letters and digits pass along with '_' and '.'.
    if (node.size() > 256 || node.startsWith(u'-'))
        return false;
    return std::all_of(node.cbegin(), node.cend(),
                       [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch == u'.'; });
}

bool parse_task(Reader& r, const QJsonValue& v, const QString& field, BatchRecord::Task* t) {
    QJsonObject o;
    // Fields are read in a fixed order, so the reported problem is the first bad one in that
    // order.
    if (!r.object(v, field, &o) ||
        !r.integer(o, QStringLiteral("row"), field, 0, MAX_RECORD_JOBS - 1, &t->row) ||
        !r.text(o, QStringLiteral("script"), field, &t->script) ||
        !r.text(o, QStringLiteral("node"), field, &t->node) ||
        !r.integer(o, QStringLiteral("first"), field, -MAX_RECORD_FRAME, MAX_RECORD_FRAME,
                   &t->first) ||
        !r.integer(o, QStringLiteral("last"), field, -MAX_RECORD_FRAME, MAX_RECORD_FRAME, &t->last))
        return false;
    // The script must be an absolute path ending in .nk in any case, so "/x/A.NK" passes.
    if (!t->script.endsWith(QStringLiteral(".nk"), Qt::CaseInsensitive) ||
        !QDir::isAbsolutePath(t->script))
        return r.fail(
            field + QStringLiteral(".script"),
            QCoreApplication::translate("morvane::BatchRecord", "不是 .nk 脚本的完整路径"));
    if (!valid_node_name(t->node))
        return r.fail(field + QStringLiteral(".node"),
                      QCoreApplication::translate("morvane::BatchRecord", "不是节点名"));
    // With last - first capped below MAX_RECORD_FRAME, a task spans at most 1,000,000 frames:
    // first 0, last 999,999 passes, while last 1,000,000 is refused. The long long cast keeps the
    // subtraction from overflowing.
    if (t->first > t->last || (long long)t->last - t->first >= MAX_RECORD_FRAME)
        return r.fail(field, QCoreApplication::translate("morvane::BatchRecord", "帧范围不对"));
    // The key is optional. An absent value reads as false through toBool, which matches the writer
    // omitting it when false.
    const QJsonValue cancelled = o.value(QStringLiteral("cancelled"));
    if (!cancelled.isUndefined() && !cancelled.isBool())
        return r.fail(field + QStringLiteral(".cancelled"),
                      QCoreApplication::translate("morvane::BatchRecord", "不是真假值"));
    t->cancelled = cancelled.toBool();
    const FrameSpan range{t->first, t->last};
    // Spans may be an empty list, which means the whole first..last range.
    if (!r.spans(o.value(QStringLiteral("spans")), field + QStringLiteral(".spans"), 0, range,
                 &t->spans))
        return false;
    QJsonArray chunks;
    // A task needs at least one chunk. Each chunk needs at least one span, and each span must lie
    // within the task's range.
    if (!r.array(o.value(QStringLiteral("chunks")), field + QStringLiteral(".chunks"), 1,
                 MAX_RECORD_JOBS, &chunks))
        return false;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        QList<FrameSpan> spans;
        if (!r.spans(chunks[i], QStringLiteral("%1.chunks[%2]").arg(field).arg(i), 1, range,
                     &spans))
            return false;
        t->chunks.append(spans);
    }
    return true;
}

bool parse_job(Reader& r, const QJsonValue& v, const QString& field,
               const QHash<int, const BatchRecord::Task*>& tasks, BatchRecord::Job* j) {
    QJsonObject o;
    if (!r.object(v, field, &o) ||
        !r.integer(o, QStringLiteral("row"), field, 0, MAX_RECORD_JOBS - 1, &j->row) ||
        !r.text(o, QStringLiteral("job"), field, &j->id) ||
        !r.integer(o, QStringLiteral("number"), field, 1, MAX_JOB_NUMBER, &j->number) ||
        !r.integer(o, QStringLiteral("attempt"), field, 1, VerdictRules::MAX_RETRIES + 1,
                   &j->attempt))
        return false;
    const QJsonValue held = o.value(QStringLiteral("held"));
    if (!held.isUndefined() && !held.isBool())
        return r.fail(field + QStringLiteral(".held"),
                      QCoreApplication::translate("morvane::BatchRecord", "不是真假值"));
    j->held = held.toBool();
    // value() gives nullptr for a row with no task, which is caught next.
    const BatchRecord::Task* t = tasks.value(j->row);
    if (!t)
        return r.fail(field + QStringLiteral(".row"),
                      QCoreApplication::translate("morvane::BatchRecord", "不是记录里的任务"));
    // The job id must have 1 to 20 characters. isDigit alone accepts digits of other scripts, so
    // the second test limits each character to ASCII, leaving only '0' to '9'.
    if (j->id.isEmpty() || j->id.size() > 20 ||
        !std::all_of(j->id.cbegin(), j->id.cend(), [](QChar ch) { return ch.isDigit(); }) ||
        !std::all_of(j->id.cbegin(), j->id.cend(), [](QChar ch) { return ch.unicode() < 0x80; }))
        return r.fail(field + QStringLiteral(".job"),
                      QCoreApplication::translate("morvane::BatchRecord", "不是 Slurm 作业号"));
    QJsonArray elements;
    if (!r.array(o.value(QStringLiteral("elements")), field + QStringLiteral(".elements"), 1,
                 MAX_RECORD_JOBS, &elements))
        return false;
    for (qsizetype k = 0; k < elements.size(); ++k) {
        const QString f = QStringLiteral("%1.elements[%2]").arg(field).arg(k);
        QJsonArray triple;
        BatchRecord::Element e;
        // An element is a three-item array [chunk, first, last]. The chunk index must be below the
        // task's chunk count, which parse_task guarantees is at least 1.
        if (!r.array(elements[k], f, 3, 3, &triple) ||
            !r.integer(triple[0], f, 0, t->chunks.size() - 1, &e.chunk) ||
            !r.span(QJsonArray{triple[1], triple[2]}, f, &e.span))
            return false;
        // Element frames are bounded by the task's range, not by the spans of the chunk they name.
        if (e.span.first < t->first || e.span.last > t->last)
            return r.fail(f,
                          QCoreApplication::translate("morvane::BatchRecord", "超出任务的帧范围"));
        j->elements.append(e);
    }
    return true;
}

} // namespace

std::optional<BatchRecord> parse_batch_record(const QByteArray& json, QString* why) {
    // The size is checked before parsing, so an oversized input is never handed to the JSON
    // parser.
    if (json.size() > MAX_RECORD_BYTES) {
        *why = QCoreApplication::translate("morvane::BatchRecord", "记录超过 %1 MiB")
                   .arg(MAX_RECORD_BYTES / (1024 * 1024));
        return std::nullopt;
    }
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = QCoreApplication::translate("morvane::BatchRecord", "不是 JSON 对象");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Reader r;
    BatchRecord rec;
    QJsonObject rules;
    QJsonArray tasks;
    QJsonArray jobs;
    QString started;
    QString updated;
    const QString top = QStringLiteral("batch");
    // The "open" test has no Reader helper, so its failure goes through fail() with ||, which both
    // records the reason and yields false. The && chain stops at the first bad header field.
    const bool head_ok =
        (o.value(QStringLiteral("open")).isBool() ||
         r.fail(QStringLiteral("open"),
                QCoreApplication::translate("morvane::BatchRecord", "不是真假值"))) &&
        r.text(o, QStringLiteral("started"), top, &started) &&
        r.integer(o, QStringLiteral("chunk_size"), top, 0, MAX_RECORD_FRAME, &rec.chunk_size) &&
        r.object(o.value(QStringLiteral("rules")), QStringLiteral("rules"), &rules) &&
        r.array(o.value(QStringLiteral("tasks")), QStringLiteral("tasks"), 1, MAX_RECORD_JOBS,
                &tasks) &&
        r.array(o.value(QStringLiteral("jobs")), QStringLiteral("jobs"), 0, MAX_RECORD_JOBS, &jobs);
    if (!head_ok) {
        *why = r.why;
        return std::nullopt;
    }
    rec.open = o.value(QStringLiteral("open")).toBool();
    // A started value that is text but not an ISO date with optional milliseconds is refused here
    // rather than inside the Reader.
    rec.started = QDateTime::fromString(started, Qt::ISODateWithMs);
    if (!rec.started.isValid()) {
        *why = QCoreApplication::translate("morvane::BatchRecord", "started 不是时间");
        return std::nullopt;
    }
    // updated may be missing. If it is present but not text, the Reader's reason is used; if it is
    // text that does not parse as a time, the generic message is used.
    if (o.contains(QStringLiteral("updated"))) {
        if (!r.text(o, QStringLiteral("updated"), top, &updated) ||
            !(rec.updated = QDateTime::fromString(updated, Qt::ISODateWithMs)).isValid()) {
            *why = r.why.isEmpty()
                       ? QCoreApplication::translate("morvane::BatchRecord", "updated 不是时间")
                       : r.why;
            return std::nullopt;
        }
    }
    const QJsonValue errors_fail = rules.value(QStringLiteral("errors_fail"));
    const QJsonValue licence_wait = rules.value(QStringLiteral("licence_wait"));
    if (!errors_fail.isBool()) {
        *why = QCoreApplication::translate("morvane::BatchRecord", "rules.errors_fail 不是真假值");
        return std::nullopt;
    }
    rec.rules.errors_fail = errors_fail.toBool();
    if (!r.integer(rules, QStringLiteral("retries"), QStringLiteral("rules"), 0,
                   VerdictRules::MAX_RETRIES, &rec.rules.retries) ||
        !r.integer(rules, QStringLiteral("stall_timeout"), QStringLiteral("rules"), 0,
                   MAX_STALL_TIMEOUT, &rec.rules.stall_timeout)) {
        *why = r.why;
        return std::nullopt;
    }
    // The >= 0 test is written negated so that any value not at least 0 is refused, along with
    // values over a day.
    if (!licence_wait.isDouble() || !(licence_wait.toDouble() >= 0) ||
        licence_wait.toDouble() > MAX_LICENCE_WAIT) {
        *why = QCoreApplication::translate("morvane::BatchRecord", "rules.licence_wait 超出范围");
        return std::nullopt;
    }
    rec.rules.licence_wait = licence_wait.toDouble();

    // Pointers into rec.tasks are taken only after every task is appended and the list is no
    // longer growing, so no later append can invalidate them. The map is used only inside this
    // function.
    QHash<int, const BatchRecord::Task*> by_row;
    rec.tasks.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        BatchRecord::Task t;
        const QString field = QStringLiteral("tasks[%1]").arg(i);
        if (!parse_task(r, tasks[i], field, &t)) {
            *why = r.why;
            return std::nullopt;
        }
        rec.tasks.append(t);
    }
    for (const BatchRecord::Task& t : rec.tasks) {
        // Rows are the keys jobs refer to, so a repeated row is refused rather than one task
        // shadowing another.
        if (by_row.contains(t.row)) {
            *why = QCoreApplication::translate("morvane::BatchRecord", "任务行 %1 重复").arg(t.row);
            return std::nullopt;
        }
        by_row.insert(t.row, &t);
    }
    QSet<int> numbers;
    qsizetype elements = 0;
    // Jobs are parsed after all tasks because each job checks its row and its element chunk
    // indices against an existing task.
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        BatchRecord::Job j;
        if (!parse_job(r, jobs[i], QStringLiteral("jobs[%1]").arg(i), by_row, &j)) {
            *why = r.why;
            return std::nullopt;
        }
        // Submission numbers name the s{number}_{index} files, so two jobs may not share one.
        if (numbers.contains(j.number)) {
            *why =
                QCoreApplication::translate("morvane::BatchRecord", "jobs[%1].number 重复").arg(i);
            return std::nullopt;
        }
        numbers.insert(j.number);
        elements += j.elements.size();
        // The element count is summed across jobs: two jobs with 60,000 elements each total
        // 120,000 and are refused even though each list passes alone.
        if (elements > MAX_RECORD_JOBS) {
            *why = QCoreApplication::translate("morvane::BatchRecord", "作业元素超过 %1 个")
                       .arg(MAX_RECORD_JOBS);
            return std::nullopt;
        }
        rec.jobs.append(j);
    }
    return rec;
}

WriteResult write_batch_record(const QString& dir, const BatchRecord& record) {
    // Each span is written as a [first, last] pair, the form span() reads back.
    auto spans_json = [](const QList<FrameSpan>& spans) {
        QJsonArray a;
        for (const FrameSpan& s : spans)
            a.append(QJsonArray{s.first, s.last});
        return a;
    };
    QJsonArray tasks;
    for (const BatchRecord::Task& t : record.tasks) {
        QJsonArray chunks;
        for (const QList<FrameSpan>& c : t.chunks)
            chunks.append(spans_json(c));
        QJsonObject task{
            {QStringLiteral("row"), t.row},    {QStringLiteral("script"), t.script},
            {QStringLiteral("node"), t.node},  {QStringLiteral("first"), t.first},
            {QStringLiteral("last"), t.last},  {QStringLiteral("spans"), spans_json(t.spans)},
            {QStringLiteral("chunks"), chunks}};
        // Written only when set: a record without it reads as it always has.
        if (t.cancelled)
            task.insert(QStringLiteral("cancelled"), true);
        tasks.append(task);
    }
    QJsonArray jobs;
    for (const BatchRecord::Job& j : record.jobs) {
        QJsonArray elements;
        for (const BatchRecord::Element& e : j.elements)
            elements.append(QJsonArray{e.chunk, e.span.first, e.span.last});
        // The script is copied from the task with the same row, or left empty if none matches.
        // parse_job reads neither this nor the 1-based "task" value.
        QString script;
        for (const BatchRecord::Task& t : record.tasks) {
            if (t.row == j.row) {
                script = t.script;
                break;
            }
        }
        QJsonObject job{
            {QStringLiteral("task"), j.row + 1},   {QStringLiteral("row"), j.row},
            {QStringLiteral("script"), script},    {QStringLiteral("job"), j.id},
            {QStringLiteral("number"), j.number},  {QStringLiteral("attempt"), j.attempt},
            {QStringLiteral("elements"), elements}};
        if (j.held)
            job.insert(QStringLiteral("held"), true);
        jobs.append(job);
    }
    // licence_wait is written as a double, so a fractional value survives a round trip.
    const QJsonObject rules{{QStringLiteral("errors_fail"), record.rules.errors_fail},
                            {QStringLiteral("retries"), record.rules.retries},
                            {QStringLiteral("stall_timeout"), record.rules.stall_timeout},
                            {QStringLiteral("licence_wait"), record.rules.licence_wait}};
    // No program, argument or log path: a later start takes those from its own settings.
    const QJsonObject json{
        {QStringLiteral("open"), record.open},
        {QStringLiteral("started"), record.started.toString(Qt::ISODateWithMs)},
        {QStringLiteral("updated"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("chunk_size"), record.chunk_size},
        {QStringLiteral("rules"), rules},
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("jobs"), jobs}};
    // The target is checked before writing, so a batch.json that is a link resolving outside the
    // folder is not written through.
    const QString path = QDir(dir).filePath(QStringLiteral("batch.json"));
    if (!inside_folder(path, dir))
        return {false,
                QCoreApplication::translate("morvane::BatchRecord", "batch.json 不在批次文件夹内")};
    return write_file_safely(path, QJsonDocument(json).toJson());
}

bool inside_folder(const QString& path, const QString& folder) {
    // canonicalFilePath resolves links and is empty for a folder that does not exist, which is
    // refused.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QFileInfo fi(path);
    QString real = fi.canonicalFilePath();
    // A path that does not exist yet has no canonical form. It is judged as its name placed in its
    // parent's resolved folder.
    if (real.isEmpty()) {
        if (fi.isSymLink())
            return false; // dangling: it would be created wherever it points
        const QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
        if (parent.isEmpty())
            return false;
        real = parent + u'/' + fi.fileName();
    }
    // The trailing '/' keeps root "/a/b" from accepting "/a/bc/x". The folder itself ("/a/b") also
    // fails, since it lacks that slash.
    return real.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

std::optional<BatchRecord> read_batch_record(const QString& dir, QString* error) {
    // Every refusal names the folder and the reason in one translated message and yields no
    // record.
    auto refuse = [&](const QString& why) {
        *error = QCoreApplication::translate("morvane::BatchRecord",
                                             "农场批次记录不可用，不接管：%1（%2）")
                     .arg(dir, why);
        return std::nullopt;
    };
    const QString path = QDir(dir).filePath(QStringLiteral("batch.json"));
    if (!inside_folder(path, dir))
        return refuse(
            QCoreApplication::translate("morvane::BatchRecord", "batch.json 不在批次文件夹内"));
    const RegularRead read = read_regular_file(path, MAX_RECORD_BYTES);
    // The reader's own error text follows the file name in the reason.
    if (!read)
        return refuse(QStringLiteral("batch.json %1").arg(read.error));
    QString why;
    std::optional<BatchRecord> rec = parse_batch_record(read.bytes, &why);
    if (!rec)
        return refuse(why);
    // A closed record is returned as soon as it parses. Its scripts and job files are not checked.
    if (!rec->open)
        return rec; // an ended batch is never taken up: its files are not looked at
    for (const BatchRecord::Task& t : rec->tasks) {
        // Each script must exist as a file now, not merely be well-formed as checked in
        // parse_task.
        if (!QFileInfo(t.script).isFile())
            return refuse(QCoreApplication::translate("morvane::BatchRecord", "脚本不存在：%1")
                              .arg(t.script));
    }
    for (const BatchRecord::Job& j : rec->jobs) {
        for (qsizetype k = 0; k < j.elements.size(); ++k) {
            // Element k of submission number 12 uses s12_0.log and s12_0.status for k 0. Each file
            // must resolve inside the folder, so a link there pointing elsewhere refuses the whole
            // record.
            const QString base = QDir(dir).filePath(QStringLiteral("s%1_%2").arg(j.number).arg(k));
            for (const QString& suffix : {QStringLiteral(".log"), QStringLiteral(".status")}) {
                if (!inside_folder(base + suffix, dir))
                    return refuse(
                        QCoreApplication::translate("morvane::BatchRecord", "%1 指向批次文件夹之外")
                            .arg(QFileInfo(base + suffix).fileName()));
            }
        }
    }
    return rec;
}

QString batch_record_summary(const BatchRecord& record) {
    QStringList scripts;
    long long frames = 0;
    for (const BatchRecord::Task& t : record.tasks) {
        QList<FrameSpan> spans = t.spans;
        // Empty spans stand for the task's whole range, as in the record.
        if (spans.isEmpty())
            spans = {FrameSpan{t.first, t.last}};
        QStringList ranges;
        for (const FrameSpan& s : spans) {
            // The total is a long long because up to 100,000 tasks, each with up to 100,000 spans
            // of up to 1,000,000 frames, can exceed int.
            frames += s.frames();
            // A single-frame span prints as "5", a longer one as "1-10", and the ranges are joined
            // with commas.
            ranges << (s.first == s.last ? QString::number(s.first)
                                         : QStringLiteral("%1-%2").arg(s.first).arg(s.last));
        }
        // Only the first ten scripts are listed. When there are more tasks, one closing entry
        // gives the total task count.
        if (scripts.size() < 10)
            scripts << QCoreApplication::translate("morvane::BatchRecord", "%1（%2）",
                                                   "a script and its frames")
                           .arg(QFileInfo(t.script).fileName(), ranges.join(u','));
    }
    if (record.tasks.size() > scripts.size())
        scripts << QCoreApplication::translate("morvane::BatchRecord", "等 %1 个脚本")
                       .arg(record.tasks.size());
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The "left" time is the last write if the record has one, otherwise the start time.
    const QDateTime left = record.updated.isValid() ? record.updated : record.started;
    return QCoreApplication::translate("morvane::BatchRecord",
                                       "脚本：%1\n共 %2 帧，%3 个 Slurm 作业\n开始于 %4，留下于 %5")
        .arg(scripts.join(
            QCoreApplication::translate("morvane::BatchRecord", "、", "between scripts")))
        .arg(frames)
        .arg(record.jobs.size())
        .arg(record.started.toLocalTime().toString(format), left.toLocalTime().toString(format));
}

} // namespace morvane
