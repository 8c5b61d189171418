#pragma once

#include "core/render/nk_blocks.h"
#include "core/render/nk_knobs.h"
#include "core/render/script_scanner.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace morvane {

// `parse_nk_text` over a script that comes in pieces, as a file read block by block, with the
// invalid UTF-8 bytes dropped as `drop_invalid_utf8` drops them from the whole text: the same
// result without the whole script in memory. Each piece is cleaned and scanned while it is
// still in the cache. The text stays in one window: the newest piece and what a match still
// undecided needs of the text before it (a few bytes, unless a white space run, a number or a
// name goes on across pieces). The window grows to hold such a match, and the next piece is
// then at least as large as the match so far, so each byte is looked at a bounded number of
// times.
//
// Or, given a node, what `find_write_file_value`, `is_write_disabled` and `find_root_views`
// give for the whole text: the window then also holds the body of each Write block whose name
// is still unknown, of the block of that node until it closes, and of the Root block until it
// closes; and the stream is `done` as soon as all of them are settled.
class ScriptScanStream {
public:
    static constexpr std::size_t DEFAULT_PIECE = std::size_t(64) * 1024;

    explicit ScriptScanStream(std::size_t piece = DEFAULT_PIECE);
    // `output`: the `disable` knob and the root's views are wanted too, not only `file`.
    ScriptScanStream(const QString& node, bool output, std::size_t piece = DEFAULT_PIECE);
    ScriptScanStream(const ScriptScanStream&) = delete;
    ScriptScanStream& operator=(const ScriptScanStream&) = delete;

    // Room for the next piece, at least the piece size: fill the start of it, then `commit`.
    std::span<char> room();
    void commit(std::size_t n);
    // Copies `bytes` in, one piece after another, each as large as `room` offers.
    void feed(QByteArrayView bytes);
    // The script's frame range and Write nodes, once all of its text has come.
    NkInfo finish();

    // With a node: whether the rest of the text can change nothing.
    bool done() const;
    // With a node, once all of its text has come or `done`: the raw values of the node's
    // `file` and `disable` knobs, and the root's views (the last two only with `output`).
    struct NodeKnobs {
        std::optional<QString> file;
        std::optional<QString> disable;
        QStringList views;
    };
    NodeKnobs finish_node();

private:
    // With a node: the block of that node and the Root block, as far as they are known.
    void find_node(nk::Text t, bool more);
    void find_root(nk::Text t, bool more);
    // Scans window[fresh, len_), the text just cleaned; `more`: text follows it.
    void scan(std::size_t fresh, bool more);
    void find_names(nk::Text t, bool more);
    // Drops the text that no undecided match needs any more.
    void compact();
    // How much text the searches that wait for the next piece have taken since they began.
    std::size_t undecided() const;

    std::size_t piece_;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> buf_;
    std::size_t cap_ = 0;
    std::size_t base_ = 0; // offset of the window in the whole (clean) text
    std::size_t len_ = 0;  // clean text in the window
    std::size_t held_ = 0; // raw bytes after it that wait for the next piece

    nk::WriteBlockScan blocks_;

    nk::FrameSearch frames_;
    bool frames_done_ = false;
    std::size_t frame_resume_ = 0; // offset in the whole text where the search goes on
    QString first_, last_, range_first_, range_last_;

    std::size_t next_block_ = 0;  // the first Write block whose name is still to be found
    std::size_t name_resume_ = 0; // no name match starts between that block and this offset
    nk::NameMatch match_;         // the last match, in whole-text offsets
    NkInfo info_;
    QSet<QString> seen_;

    // With a node (letter case of the name knob ignored, as the output lookup reads it).
    bool node_mode_ = false;
    bool output_ = false;
    QByteArray node_;
    std::size_t target_ = npos_block(); // index of the node's block once its name is known
    bool target_done_ = false;
    NodeKnobs knobs_;
    enum class Root { search, open, done } root_ = Root::search;
    std::size_t root_resume_ = 0; // searching: where the search goes on
    std::size_t root_at_ = 0;     // open: where the "Root" keyword starts
    std::size_t root_scan_ = 0;   // open: where its brace count goes on
    std::int64_t root_depth_ = 0;

    static constexpr std::size_t npos_block() { return std::size_t(-1); }
};

} // namespace morvane
