/*
 * Cuts a job's frame spans into fixed-size chunks, and folds the result of each chunk back into
 * one job result, chunk by chunk, the first chunk seeding it.
 */
#include "core/engine/chunks.h"

#include <algorithm>

namespace morvane {

QList<FrameSpan> split_into_chunks(const QList<FrameSpan>& spans, int chunk_size) {
    if (chunk_size <= 0)
        return spans;
    QList<FrameSpan> out;
    for (const FrameSpan& s : spans) {
        // The counter is long long so that stepping past a last frame near the int maximum cannot
        // wrap; for example, span 1..10 with size 4 gives 1-4, 5-8, 9-10.
        for (long long first = s.first; first <= s.last; first += chunk_size) {
            const long long last = std::min<long long>(s.last, first + chunk_size - 1);
            out.append(FrameSpan{int(first), int(last)});
        }
    }
    return out;
}

// The first chunk replaces the whole result, so whatever `job` held before is dropped.
void add_chunk_result(JobResult& job, const JobResult& chunk, bool first_chunk) {
    if (first_chunk) {
        job = chunk;
        return;
    }
    job.frames += chunk.frames;
    if (chunk.code != 0)
        job.code = chunk.code;
    job.notes += chunk.notes;
    job.attempts = std::max(job.attempts, chunk.attempts);
    job.failure = worse_failure(job.failure, chunk.failure);
    job.missing += chunk.missing;
    job.bad += chunk.bad;
    job.checked = job.checked && chunk.checked;
    // A cancel in any chunk outranks every failure; otherwise the status is worked out again from
    // the merged totals.
    const bool cancelled = job.status.kind == TaskStatus::Kind::Cancelled ||
                           chunk.status.kind == TaskStatus::Kind::Cancelled;
    job.status = cancelled ? TaskStatus::cancelled()
                           : status_of(job.failure, job.missing, job.checked, job.bad);
}

} // namespace morvane
