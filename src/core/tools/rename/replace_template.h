#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>
#include <vector>

namespace morvane {

// A compiled replacement text for a regular-expression substitution: "\1", "\g<name>" and
// "\g<1>" insert groups of the match, "\n", "\t", "\\" and the other common escapes insert
// their characters, "\0" and "\ooo" insert the character of that octal code.
class ReplaceTemplate {
public:
    // Parses `text` against the groups of `re`; empty when the text refers to a group the
    // pattern lacks, ends in a lone backslash or puts a backslash before a letter that is no
    // escape.
    static std::optional<ReplaceTemplate> parse(const QString& text, const QRegularExpression& re);

    // The replacement for one match.
    QString expand(const QRegularExpressionMatch& match) const;
    // `subject` with every non-overlapping match of `re`, left to right, replaced.
    QString substitute(const QRegularExpression& re, const QString& subject) const;

private:
    struct Piece {
        QString literal;
        int group = -1; // -1: the piece is the literal text
    };
    std::vector<Piece> pieces;
};

} // namespace morvane
