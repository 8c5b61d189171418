#include "core/render/script_scanner_stream.h"

#include "core/render/script_bytes.h"

#include <algorithm>
#include <cstring>

namespace morvane {

using namespace nk;

namespace {

// Bytes of text kept before the point where a search goes on: a keyword's start before its
// underscore and the byte before a word for `\b`.
constexpr std::size_t LOOK_BACK = 8;

} // namespace

ScriptScanStream::ScriptScanStream(std::size_t piece) : piece_(std::max<std::size_t>(piece, 1)) {}

std::span<char> ScriptScanStream::room() {
    const std::size_t want = len_ + held_ + std::max(piece_, len_);
    if (cap_ < want) {
        const std::size_t cap = std::max(want, cap_ * 2);
        std::unique_ptr<char[]> grown(new char[cap]);
        if (len_ + held_ > 0)
            std::memcpy(grown.get(), buf_.get(), len_ + held_);
        buf_ = std::move(grown);
        cap_ = cap;
    }
    return {buf_.get() + len_ + held_, cap_ - len_ - held_};
}

void ScriptScanStream::commit(std::size_t n) {
    char* raw = buf_.get() + len_;
    const std::size_t raw_n = held_ + n;
    // A sequence cut at the end of the piece is cleaned once the next piece has come.
    const std::size_t whole = raw_n - utf8_cut_tail(raw, raw_n);
    const std::size_t clean = drop_invalid_utf8_in_place(raw, whole);
    held_ = raw_n - whole;
    if (held_ > 0 && clean < whole)
        std::memmove(raw + clean, raw + whole, held_);
    const std::size_t fresh = len_;
    len_ += clean;
    scan(fresh, true);
    compact();
}

void ScriptScanStream::feed(QByteArrayView bytes) {
    std::size_t done = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    while (done < size) {
        const std::span<char> r = room();
        const std::size_t n = std::min({r.size(), size - done, piece_});
        std::memcpy(r.data(), bytes.data() + done, n);
        commit(n);
        done += n;
    }
}

NkInfo ScriptScanStream::finish() {
    if (held_ > 0) {
        // The text ends inside a sequence: its bytes are dropped.
        const std::size_t fresh = len_;
        len_ += drop_invalid_utf8_in_place(buf_.get() + len_, held_);
        held_ = 0;
        scan(fresh, false);
    } else {
        scan(len_, false);
    }
    NkInfo info = std::move(info_);
    if (frames_.first.found())
        info.first_frame = first_;
    else if (frames_.range_first.found())
        info.first_frame = range_first_;
    if (frames_.last.found())
        info.last_frame = last_;
    else if (frames_.range_last.found())
        info.last_frame = range_last_;
    return info;
}

void ScriptScanStream::scan(std::size_t fresh, bool more) {
    const Text t(buf_.get(), len_);
    blocks_.take(t, fresh, base_);
    if (!frames_done_) {
        const bool had_first = frames_.first.found();
        const bool had_last = frames_.last.found();
        const bool had_range = frames_.range_first.found();
        search_frame_knobs(t, frame_resume_ - base_, more, frames_);
        // Spans are the window's: their text is taken now.
        if (!had_first && frames_.first.found())
            first_ = to_qstring(t, frames_.first);
        if (!had_last && frames_.last.found())
            last_ = to_qstring(t, frames_.last);
        if (!had_range && frames_.range_first.found()) {
            range_first_ = to_qstring(t, frames_.range_first);
            range_last_ = to_qstring(t, frames_.range_last);
        }
        if (frames_.resume == npos)
            frames_done_ = true;
        else
            frame_resume_ = base_ + frames_.resume;
    }
    find_names(t, more);
}

// As `for_each_named_block`: a block's name is the first name match at or after its body's
// start, and a match serves every block that opens before it. Blocks are taken in order, so
// the names come in the same order.
void ScriptScanStream::find_names(Text t, bool more) {
    const std::vector<Block>& blocks = blocks_.blocks();
    while (next_block_ < blocks.size()) {
        const Block& b = blocks[next_block_];
        if (match_.at == npos || match_.at < b.begin) {
            const std::size_t from = std::max(b.begin, name_resume_);
            const NameSearch found = next_name_in_window(t, from - base_, false, more);
            if (found.resume != npos) {
                name_resume_ = base_ + found.resume; // the next piece decides
                return;
            }
            if (found.match.at == npos) {
                next_block_ = blocks.size(); // no name anywhere further on
                return;
            }
            match_ = {base_ + found.match.at,
                      {base_ + found.match.value.begin, base_ + found.match.value.end}};
            name_resume_ = match_.at;
        }
        // A block still open (end npos) ends after the match, which the window holds whole.
        if (match_.value.begin < b.end) {
            const Span name{match_.value.begin - base_, std::min(match_.value.end, b.end) - base_};
            const QString node = to_qstring(t, name);
            if (!seen_.contains(node)) {
                seen_.insert(node);
                info_.write_nodes.append(node);
            }
        }
        ++next_block_;
    }
}

void ScriptScanStream::compact() {
    const std::size_t end = base_ + len_;
    std::size_t keep = end - std::min(end, LOOK_BACK);
    if (!frames_done_)
        keep = std::min(keep, frame_resume_ - std::min(frame_resume_, LOOK_BACK));
    if (next_block_ < blocks_.blocks().size())
        keep = std::min(keep, name_resume_ - std::min(name_resume_, LOOK_BACK));
    keep = std::max(keep, base_);
    const std::size_t drop = keep - base_;
    if (drop == 0)
        return;
    std::memmove(buf_.get(), buf_.get() + drop, len_ - drop + held_);
    len_ -= drop;
    base_ = keep;
}

} // namespace morvane
