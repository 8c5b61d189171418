#pragma once

#include "core/engine/render_engine.h"
#include "core/render/render_job.h"

#include <QList>

namespace morvane {

// The spans cut into chunks of `chunk_size` frames, in order, each span's last chunk shorter
// when the size does not divide it; the spans as they are when `chunk_size` is 0 or less.
QList<FrameSpan> split_into_chunks(const QList<FrameSpan>& spans, int chunk_size);

// Folds the result of one more chunk of a job into the job's result: frames and missing frames
// add up, notes follow each other, the most telling failure wins, a cancelled chunk cancels
// the job.
void add_chunk_result(JobResult& job, const JobResult& chunk, bool first_chunk);

} // namespace morvane
