#pragma once
// The measurement log as text plus its wrapped display lines. The text is exactly the log (user line
// breaks as '\n'); the display lines are only where the view wraps it, kept up to date edit by edit
// so that an append costs the same at the millionth entry as at the first.
//
// A new width costs what is on screen, not what the log holds: the display keeps the lines it has
// and wraps only those around the view at the new width (the display is then provisional), while
// the exact wrap of the whole text is made in short pieces (wrapMore) and replaces them when done.
// The exact wraps of a few recent widths are kept, so a width that comes back is shown at once.
#include <QDeadlineTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// Advance widths of characters, cached, for wrapping and caret positions. The view draws with
// shaping off for simple scripts, so a line is as wide as the sum of its characters.
class CharAdvances {
public:
    explicit CharAdvances(const QFont& font);
    explicit CharAdvances(qreal fixedWidth);  // every character the same width: for tests
    qreal of(char32_t ucs4);
    qreal tabStop() const { return m_tabStop; }
    // Latin-1 advances, all known from the start: the wrapping's inner loop reads them directly.
    const std::array<qreal, 256>& latin1() const { return m_latin; }

private:
    std::optional<QFontMetricsF> m_metrics;
    qreal m_fixed = 0;
    qreal m_tabStop = 80;
    std::array<qreal, 256> m_latin{};
    QHash<char32_t, qreal> m_other;
};

class LogText {
public:
    // Lines [first, last] of the display changed, in the numbering after the edit; lineDelta is the
    // change in the number of display lines, so every line after `last` moved by it. Line `first`
    // is as it was left of firstX.
    struct Change {
        int first = 0;
        int last = -1;
        int lineDelta = 0;
        qreal firstX = 0;
    };

    LogText();

    const QString& text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }

    // Wraps the whole text again for a new width, at once; lines are never wider than width unless a
    // single character is.
    void setWidth(qreal width, CharAdvances* advances);
    qreal width() const { return m_width; }

    // Shows the text at a new width (or with new advances) for a view that shows `lines` display
    // lines from line `first` of the display as it is now. A kept wrap of that width is shown at
    // once; otherwise those lines are wrapped now and the rest keeps its lines until wrapMore() has
    // made the exact wrap. The lines before `first` keep their numbers either way unless the wrap
    // was exact at once. Returns isExact().
    bool showWidth(qreal width, CharAdvances* advances, int first, int lines);
    // The display lines are those a full wrap at width() gives.
    bool isExact() const { return m_exact; }
    // The exact wrap of width() was begun before this width was last shown: it is a width that
    // comes and goes, not one passed on the way to another.
    bool isWrapBegun() const { return m_wrapBegun; }
    // How much text a change wraps at once: a new width, or the lines after an edit until they meet
    // the old ones (a change of a line's length moves every break after it). Beyond it the exact
    // wrap is made piece by piece.
    void setWrapAtOnce(qsizetype characters) { m_atOnce = characters; }
    // Goes on with the exact wrap until the deadline; true when it has just replaced the display.
    bool wrapMore(QDeadlineTimer deadline);
    // While the display is provisional: makes sure that lines [first, first + lines) are wrapped at
    // width(), wrapping them again from the first that is not. An empty change when all were.
    Change wrapLines(int first, int lines);

    int lineCount() const { return int(m_starts.size()); }
    qsizetype lineStart(int line) const { return m_starts[size_t(line)]; }
    // End of a display line's characters, without its line break.
    qsizetype lineEnd(int line) const;
    // The display line a position is shown on; at a wrap the later line.
    int lineOf(qsizetype position) const;
    // Offset of a position from its line's start, in pixels.
    qreal xOf(qsizetype position) const;
    // The same, measured on a given display line: at a wrap, the end of the earlier line is its width
    // (with the blanks hanging there), not the next line's start.
    qreal xOf(qsizetype position, int line) const;
    // The position on a line nearest to x.
    qsizetype positionAt(int line, qreal x) const;

    // The console's append: at the end, or in front of the final line break when the text ends with
    // one. Line breaks in s (CR LF, CR, LF) become '\n'.
    Change append(QStringView s);
    // A user's edit: [from, to) replaced by s, line breaks as in append(). What is really replaced is
    // replacedRange(from, to).
    Change replace(qsizetype from, qsizetype to, QStringView s);
    // [from, to) within the text and in whole characters: a range that splits a surrogate pair takes
    // the whole pair, and an insertion inside a pair goes in front of it, so that nothing is removed
    // that the range does not hold.
    std::pair<qsizetype, qsizetype> replacedRange(qsizetype from, qsizetype to) const;
    Change clear();

    // Where append() puts its text.
    qsizetype appendPosition() const;
    // Counts the changes other than appends: a line whose start and end stayed put since then shows
    // the same characters.
    quint64 editCount() const { return m_edits; }

private:
    // Line starts of the text at one width, exact from the text's start: the text from the last
    // start on is not wrapped yet unless `complete`.
    struct Wrap {
        qreal width = 0;
        std::vector<qsizetype> starts{0};
        bool complete = true;
    };

    Change edit(qsizetype from, qsizetype removed, const QString& inserted, bool atEnd);
    Change rewrapFrom(int first, int lines);
    qsizetype nextLineStart(qsizetype start, qreal width) const;
    bool hasLineAfter(qsizetype start, qsizetype next) const;
    int firstLineToWrap(const std::vector<qsizetype>& starts, qsizetype from) const;
    qreal advanceAt(qsizetype i, int* length) const;
    qreal widthBetween(qsizetype from, qsizetype to) const;
    bool wrapOn(Wrap& wrap, QDeadlineTimer deadline) const;
    Wrap* keptWrap(qreal width);
    void keep(Wrap wrap);

    QString m_text;
    std::vector<qsizetype> m_starts{0};  // display line starts, ascending
    qreal m_width = 1e9;
    CharAdvances* m_advances = nullptr;
    bool m_exact = true;
    quint64 m_edits = 0;
    bool m_wrapBegun = false;
    qsizetype m_atOnce = 200'000;
    // Exact wraps of recent widths, the latest first; the one of width() while the display is
    // provisional.
    std::vector<Wrap> m_kept;
};

// Line breaks of any kind as '\n', the form the log keeps.
QString WithPlainBreaks(QStringView s);

// A position where a Qt interface holds it in an int: text past 2^31 units cannot be addressed
// through such an interface, so it is given as the largest int, never wrapped.
inline int ClampedToInt(qsizetype position)
{
    return int(std::min<qsizetype>(position, std::numeric_limits<int>::max()));
}

// Whether a position lies between the two halves of a surrogate pair.
bool SplitsPair(QStringView text, qsizetype position);
