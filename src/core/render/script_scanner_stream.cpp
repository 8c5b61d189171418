#include "core/render/script_scanner_stream.h"

#include "core/render/script_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace morvane {

using namespace nk;

namespace {

// Bytes of text kept before the point where a search goes on: a keyword's start before its
// underscore and the byte before a word for `\b`.
constexpr std::size_t LOOK_BACK = 8;

} // namespace

ScriptScanStream::ScriptScanStream(std::size_t piece) : piece_(std::max<std::size_t>(piece, 1)) {}

ScriptScanStream::ScriptScanStream(const QString& node, bool output, std::size_t piece)
    : ScriptScanStream(piece) {
    node_mode_ = true;
    node_ = node.toUtf8();
    frames_done_ = true;
    output_ = output;
    if (!output)
        root_ = Root::done;
}

std::size_t ScriptScanStream::undecided() const {
    const std::size_t end = base_ + len_;
    std::size_t from = end;
    if (!frames_done_)
        from = std::min(from, frame_resume_);
    if (next_block_ < blocks_.blocks().size() && target_ == npos_block() && !target_done_)
        from = std::min(from, name_resume_);
    if (node_mode_ && root_ == Root::search)
        from = std::min(from, root_resume_);
    return end - from;
}

std::span<char> ScriptScanStream::room() {
    // A match that waits for more text is tried again on each piece: pieces at least as large
    // as what it has taken so far keep the tries linear.
    const std::size_t read = std::max(piece_, undecided());
    const std::size_t want = len_ + held_ + read;
    if (cap_ < want) {
        // Doubled, so that a window that grows is copied a bounded number of times per byte
        // (large blocks are moved without a copy where the system allows).
        const std::size_t cap = std::max(want, cap_ * 2);
        void* grown = std::realloc(buf_.get(), cap);
        if (grown == nullptr)
            throw std::bad_alloc();
        static_cast<void>(buf_.release());
        buf_.reset(static_cast<char*>(grown));
        cap_ = cap;
    }
    return {buf_.get() + len_ + held_, read};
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
        const std::size_t n = std::min(r.size(), size - done);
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
    if (node_mode_) {
        find_node(t, more);
        find_root(t, more);
    } else {
        find_names(t, more);
    }
}

bool ScriptScanStream::done() const {
    return node_mode_ && target_done_ && root_ == Root::done;
}

ScriptScanStream::NodeKnobs ScriptScanStream::finish_node() {
    if (!done()) {
        const std::size_t fresh = len_;
        len_ += drop_invalid_utf8_in_place(buf_.get() + len_, held_);
        held_ = 0;
        scan(fresh, false);
    }
    return std::move(knobs_);
}

// As `find_write_knob_value`: the node's block is the first whose name (found as for
// `for_each_named_block`, letter case of the knob ignored) is the node's; its knobs are read
// once its body is whole.
void ScriptScanStream::find_node(Text t, bool more) {
    if (target_done_)
        return;
    const std::vector<Block>& blocks = blocks_.blocks();
    while (target_ == npos_block() && next_block_ < blocks.size()) {
        const Block& b = blocks[next_block_];
        if (match_.at == npos || match_.at < b.begin) {
            const std::size_t from = std::max(b.begin, name_resume_);
            const NameSearch found = next_name_in_window(t, from - base_, true, more);
            if (found.resume != npos) {
                name_resume_ = base_ + found.resume;
                return;
            }
            if (found.match.at == npos) {
                target_done_ = true; // no name anywhere further on: no such node
                return;
            }
            match_ = {base_ + found.match.at,
                      {base_ + found.match.value.begin, base_ + found.match.value.end}};
            name_resume_ = match_.at;
        }
        if (match_.value.begin < b.end) {
            const std::size_t end = std::min(match_.value.end, b.end);
            const Text name = t.substr(match_.value.begin - base_, end - match_.value.begin);
            if (name == Text(node_.constData(), std::size_t(node_.size()))) {
                target_ = next_block_;
                break;
            }
        }
        ++next_block_;
    }
    if (target_ == npos_block()) {
        if (!more)
            target_done_ = true;
        return;
    }
    const Block& b = blocks[target_];
    if (b.end == npos && more)
        return; // the body goes on
    const Block body{b.begin - base_, (b.end == npos ? base_ + len_ : b.end) - base_};
    if (const Span v = find_knob_value(t, body, "file"); v.found())
        knobs_.file = to_qstring(t, v);
    if (const Span v = output_ ? find_knob_value(t, body, "disable") : Span{}; v.found())
        knobs_.disable = to_qstring(t, v);
    target_done_ = true;
}

// As `find_root_block`: the first `\bRoot\s*\{`, its braces counted to the one that closes it;
// its views are read once its body is whole.
void ScriptScanStream::find_root(Text t, bool more) {
    const std::size_t n = t.size();
    if (root_ == Root::search) {
        const std::size_t from = root_resume_ - base_;
        for (std::size_t m = t.find("Root", from);; m = t.find("Root", m + 1)) {
            if (m == npos) {
                if (!more)
                    root_ = Root::done; // no Root block
                else
                    root_resume_ = base_ + std::max(from, n >= 3 ? n - 3 : 0);
                return;
            }
            if (!word_starts_at(t, m))
                continue;
            const std::size_t brace = skip_space(t, m + 4, n);
            if (brace >= n && more) {
                root_resume_ = base_ + m; // the next piece decides
                return;
            }
            if (brace >= n || t[brace] != '{')
                continue;
            root_ = Root::open;
            root_at_ = base_ + m;
            root_scan_ = base_ + brace + 1;
            root_depth_ = 1;
            break;
        }
    }
    if (root_ != Root::open)
        return;
    std::size_t end = npos;
    for (std::size_t i = next_brace(t, root_scan_ - base_); i != npos; i = next_brace(t, i + 1)) {
        root_depth_ += t[i] == '{' ? 1 : -1;
        if (root_depth_ == 0) {
            end = i + 1;
            break;
        }
    }
    if (end == npos) {
        if (more) {
            root_scan_ = base_ + n;
            return;
        }
        end = n; // the body reaches the end of the text
    }
    // The block with the byte before it, for `\b`.
    const std::size_t at = root_at_ - base_;
    const std::size_t start = at > 0 ? at - 1 : 0;
    const Text root = t.substr(start, end - start);
    knobs_.views = find_root_views(QByteArrayView(root.data(), qsizetype(root.size())));
    root_ = Root::done;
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
    const std::vector<Block>& blocks = blocks_.blocks();
    if (next_block_ < blocks.size() && !target_done_)
        keep = std::min(keep, name_resume_ - std::min(name_resume_, LOOK_BACK));
    const auto keep_from = [&](std::size_t at) {
        keep = std::min(keep, at - std::min(at, LOOK_BACK));
    };
    if (node_mode_ && !target_done_) {
        // The body of a block that may be the node's, or is.
        if (target_ != npos_block())
            keep_from(blocks[target_].begin);
        else if (next_block_ < blocks.size())
            keep_from(blocks[next_block_].begin);
    }
    if (node_mode_ && root_ == Root::search)
        keep_from(root_resume_);
    else if (node_mode_ && root_ == Root::open)
        keep_from(root_at_);
    keep = std::max(keep, base_);
    const std::size_t drop = keep - base_;
    if (drop == 0)
        return;
    std::memmove(buf_.get(), buf_.get() + drop, len_ - drop + held_);
    len_ -= drop;
    base_ = keep;
}

} // namespace morvane
