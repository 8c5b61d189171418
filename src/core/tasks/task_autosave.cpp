/*
 * Stores the task list as a JSON file and reads it back. serialize_tasks writes a fixed layout by
 * hand, escaping strings with json_string. write_task_file hands that text, with the log's line
 * ending, to write_file_safely. read_task_file reads through a size-capped regular-file read, and
 * parse_tasks turns the bytes into records, passing over stray entries. autosave_path takes the
 * file from settings and falls back to the data folder.
 */
#include "core/tasks/task_autosave.h"

#include "core/platform/regular_file.h"
#include "core/render/render_log.h"
#include "core/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace morvane {

QString autosave_path(const QSettings& settings, const QString& data_dir) {
    const QString fallback = QDir(data_dir).filePath(QStringLiteral("tasks_autosave.json"));
    return read_text(settings, keys::AUTO_SAVE, QDir::toNativeSeparators(fallback));
}

namespace {

// A JSON string literal with the standard escapes; non-ASCII stays as it is.
QByteArray json_string(const QString& s) {
    QByteArray out;
    // Reserves for one byte per character plus the two quotes; escapes and non-ASCII text only
    // make it grow.
    out.reserve(s.size() + 2);
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    // Walks UTF-8 bytes, not characters: each byte of a multi-byte sequence is 0x80 or above, so
    // only ASCII quotes and controls can match and non-ASCII passes through whole.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace

QByteArray serialize_tasks(const QList<TaskRecord>& records, const QByteArray& line_end) {
    // An empty list is written as a bare [] with no line ending, not as brackets on separate
    // lines.
    if (records.isEmpty())
        return QByteArrayLiteral("[]");
    QByteArray out = "[" + line_end;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const TaskRecord& r = records[i];
        out += "  {" + line_end;
        out += "    \"nk\": " + json_string(r.nk) + "," + line_end;
        out += "    \"first\": " + json_string(r.first) + "," + line_end;
        out += "    \"last\": " + json_string(r.last) + "," + line_end;
        out += "    \"node\": " + json_string(r.node) + line_end;
        out += "  }";
        // Only the entries before the last get a comma, since JSON allows no trailing comma.
        if (i + 1 < records.size())
            out += ",";
        out += line_end;
    }
    out += "]";
    return out;
}

QList<TaskRecord> parse_tasks(const QByteArray& json) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Invalid JSON, or a top level that is not an array, yields an empty list rather than a
    // partial one.
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<TaskRecord> out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject())
            continue; // written by something else; skip rather than refuse the whole list
        const QJsonObject o = v.toObject();
        auto text = [&o](const char* key) {
            const QJsonValue m = o.value(QLatin1String(key));
            // Printed with up to 16 significant digits, so a bare 1001 comes back as the text
            // "1001"; any other non-string value, or a missing key, gives an empty string.
            if (m.isDouble()) // a frame number written by hand without quotes
                return QString::number(m.toDouble(), 'g', 16);
            return m.isString() ? m.toString() : QString();
        };
        // The braced values follow TaskRecord's member order: nk, first, last, node.
        out.append({text("nk"), text("first"), text("last"), text("node")});
    }
    return out;
}

WriteResult write_task_file(const QString& path, const QList<TaskRecord>& records) {
    return write_file_safely(path, serialize_tasks(records, log_line_end()));
}

QList<TaskRecord> read_task_file(const QString& path) {
    const RegularRead read = read_regular_file(path, MAX_TASK_FILE_BYTES);
    // Any failure of the capped read, including a file over MAX_TASK_FILE_BYTES, gives no records,
    // the same result as an empty list.
    if (!read)
        return {};
    return parse_tasks(read.bytes);
}

} // namespace morvane
