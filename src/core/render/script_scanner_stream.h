#pragma once

#include "core/render/nk_blocks.h"
#include "core/render/nk_knobs.h"
#include "core/render/script_scanner.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <cstddef>
#include <memory>
#include <span>

namespace morvane {

// `parse_nk_text` over a script that comes in pieces, as a file read block by block, with the
// invalid UTF-8 bytes dropped as `drop_invalid_utf8` drops them from the whole text: the same
// result without the whole script in memory. Each piece is cleaned and scanned while it is
// still in the cache. The text stays in one window: the newest piece and what a match still
// undecided needs of the text before it (a few bytes, unless a white space run, a number or a
// name goes on across pieces). The window grows to hold such a match, and the next piece is
// then at least as large as the window, so each byte is looked at a bounded number of times.
class ScriptScanStream {
public:
    static constexpr std::size_t DEFAULT_PIECE = std::size_t(64) * 1024;

    explicit ScriptScanStream(std::size_t piece = DEFAULT_PIECE);
    ScriptScanStream(const ScriptScanStream&) = delete;
    ScriptScanStream& operator=(const ScriptScanStream&) = delete;

    // Room for the next piece, at least the piece size: fill the start of it, then `commit`.
    std::span<char> room();
    void commit(std::size_t n);
    // Copies `bytes` in, one piece after another.
    void feed(QByteArrayView bytes);
    // The script's frame range and Write nodes, once all of its text has come.
    NkInfo finish();

private:
    // Scans window[fresh, len_), the text just cleaned; `more`: text follows it.
    void scan(std::size_t fresh, bool more);
    void find_names(nk::Text t, bool more);
    // Drops the text that no undecided match needs any more.
    void compact();

    std::size_t piece_;
    std::unique_ptr<char[]> buf_;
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
};

} // namespace morvane
