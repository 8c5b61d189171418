#pragma once

#include <QMetaType>
#include <QString>

namespace morvane {

// Where a running task stands. The first six are the stages of one render, in the order it
// goes through them; the others are said by the engines around it.
enum class Stage {
    Preparing,
    Launching,
    Loading,
    Plugins,
    PreparingRender,
    Rendering,
    Queued, // a farm job waiting in the cluster's queue
    Retry,  // a failed task waiting for, or launching, its next attempt
    Failed,
    Preview, // a finished task's preview movie being made: `done` of `total` frames encoded
};

// Whether a stage is one of a render's own, which only go forward.
constexpr bool is_render_stage(Stage s) {
    return s <= Stage::Rendering;
}

// What a failure stage says went wrong.
enum class StageFailure {
    None,
    Launch, // Nuke could not be started
    Worker, // the render broke inside the program
    Submit, // a farm job never reached the cluster
};

// A stage with its numbers, as a render or an engine reports it.
struct StageReport {
    Stage stage = Stage::Preparing;
    int seconds = -1;     // a waiting stage's seconds since the launch; -1 when not shown
    long long done = -1;  // Rendering: frames counted; -1 when not shown
    long long total = -1; // Rendering: frames expected
    int attempt = 0;      // Retry: the attempt to come, 1 for the first retry
    int of = 0;           // Retry: the retries allowed
    StageFailure failure = StageFailure::None;
    bool paused = false; // Queued: the job is held while the batch is paused

    static StageReport at(Stage stage, int seconds = -1) { return {stage, seconds}; }
    static StageReport rendering(long long done, long long total) {
        return {Stage::Rendering, -1, done, total};
    }
    static StageReport retry(int attempt, int of) {
        return {Stage::Retry, -1, -1, -1, attempt, of};
    }
    static StageReport failed(StageFailure why) { return {Stage::Failed, -1, -1, -1, 0, 0, why}; }
    static StageReport preview(long long done, long long total) {
        return {Stage::Preview, -1, done, total};
    }
    static StageReport queued(bool paused) {
        return {Stage::Queued, -1, -1, -1, 0, 0, StageFailure::None, paused};
    }

    bool operator==(const StageReport&) const = default;
};

// The text of a stage as the log, the table and the console show it: "准备启动",
// "加载脚本 · 3s", "渲染中 · 3/10", "重试 2/3", "排队中", "排队中 · 已暂停", "失败 · 启动 Nuke
// 失败", "生成预览 · 40%", …
QString stage_text(const StageReport& report);
// The same text as written, in every language: for the `--json` events, which pipelines match.
QString stage_source_text(const StageReport& report);

} // namespace morvane

Q_DECLARE_METATYPE(morvane::StageReport)
