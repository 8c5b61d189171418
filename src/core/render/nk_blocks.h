#pragma once

#include "core/render/nk_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// The node blocks of a Nuke script's text: its Write blocks with their names, and its Root block.
namespace morvane::nk {

// The body of one Write block: from just after its opening brace up to and including the
// brace that closes it, or to the end of the text.
struct Block {
    std::size_t begin;
    std::size_t end;
};

// Every Write block in order of its opening, nested ones included. One pass: each open block
// waits on a stack with the brace depth its own brace reached, and the "}" that brings the
// depth below that closes it. Depths on the stack only grow, so a "}" closes at most one block.
//
// With SSE2 the text is taken 32 bytes at a time. While no block is open, a chunk none of
// whose "{" can open one (the last byte before it that is not white space must be an "e")
// only moves the depth by its brace counts. Other chunks, and every chunk inside an open
// block, go brace by brace. This matters in the brace-dense curve data that makes up most of
// a large script.
std::vector<Block> find_write_blocks(Text t);

// The same search over a text that comes in pieces. Each piece is taken in a window that also
// holds the last bytes taken before it (at least 8 of them, or all since the start), so that a
// "Write" cut by the piece's start is still seen; a white space run longer than that is bridged
// by remembering whether the text taken so far ends with `\bWrite\s*`. Positions in blocks
// are offsets in the whole text; a block still open has the end `npos` until `finish`.
class WriteBlockScan {
public:
    // Takes the braces of window[fresh, window.size()); `base` is the window's offset in the
    // whole text.
    void take(Text window, std::size_t fresh, std::size_t base);
    // Ends the text at `size`: blocks still open reach to it.
    std::vector<Block> finish(std::size_t size);

    const std::vector<Block>& blocks() const { return blocks_; }

private:
    struct Open {
        std::int64_t depth;
        std::size_t block;
    };
    std::vector<Block> blocks_;
    std::vector<Open> open_;
    std::int64_t depth_ = 0;
    bool write_before_ = false; // the text taken so far ends with `\bWrite\s*`
    bool e_before_ = false;     // and with an "e" or "E" and white space
};

// A match of `\bname\s+(\S+)` in the whole text: where it starts and its value.
struct NameMatch {
    std::size_t at = npos;
    Span value;
};

// First match of the name pattern at or after `from`.
NameMatch next_name(Text t, std::size_t from, bool ignore_case);

// The name search over a window of a text that may go on after it (`more`): a match; or
// `resume`, when no match starts before that offset and one there would need the text that
// follows to be decided; or neither, when the text has no match at or after `from`.
struct NameSearch {
    NameMatch match;
    std::size_t resume = npos;
};
NameSearch next_name_in_window(Text window, std::size_t from, bool ignore_case, bool more);

// Calls `visit(block, name)` for each block that has a name, in order; stops when it returns
// true. A block's name is the first name match inside its body, so the search for it only
// moves forward: blocks that start before a match found earlier share it, and the text is
// walked once however many blocks overlap.
template <typename Visit>
void for_each_named_block(Text t, const std::vector<Block>& blocks, bool ignore_case,
                          Visit&& visit) {
    NameMatch match;
    bool searched = false;
    for (const Block& b : blocks) {
        if (!searched || match.at < b.begin) {
            match = next_name(t, b.begin, ignore_case);
            searched = true;
        }
        if (match.at == npos)
            return; // no name anywhere further on
        if (match.value.begin >= b.end)
            continue; // the body ends before the name's value
        const Span name{match.value.begin, std::min(match.value.end, b.end)};
        if (visit(b, name))
            return;
    }
}

// The body of the first `\bRoot\s*\{` block (letter case significant), up to and including its
// closing brace or to the end of the text; nothing when the script has no Root block.
std::optional<Block> find_root_block(Text t);

} // namespace morvane::nk
