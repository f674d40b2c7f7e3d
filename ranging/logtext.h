#pragma once
// The measurement log as text plus its wrapped display lines. The text is exactly the log (user line
// breaks as '\n'); the display lines are only where the view wraps it, kept up to date edit by edit
// so that an append costs the same at the millionth entry as at the first.
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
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

    // Wraps the whole text again for a new width; lines are never wider than width unless a single
    // character is.
    void setWidth(qreal width, CharAdvances* advances);
    qreal width() const { return m_width; }

    int lineCount() const { return int(m_starts.size()); }
    int lineStart(int line) const { return m_starts[size_t(line)]; }
    // End of a display line's characters, without its line break.
    int lineEnd(int line) const;
    // The display line a position is shown on; at a wrap the later line.
    int lineOf(qsizetype position) const;
    // Offset of a position from its line's start, in pixels.
    qreal xOf(qsizetype position) const;
    // The position on a line nearest to x.
    int positionAt(int line, qreal x) const;

    // The console's append: at the end, or in front of the final line break when the text ends with
    // one. Line breaks in s (CR LF, CR, LF) become '\n'.
    Change append(QStringView s);
    // A user's edit: [from, to) replaced by s, line breaks as in append().
    Change replace(qsizetype from, qsizetype to, QStringView s);
    Change clear();

    // Where append() puts its text.
    qsizetype appendPosition() const;

private:
    Change edit(qsizetype from, qsizetype removed, const QString& inserted, bool atEnd);
    int nextLineStart(int start) const;
    int firstLineToWrap(const std::vector<int>& starts, qsizetype from) const;
    qreal advanceAt(qsizetype i, int* length) const;
    qreal widthBetween(qsizetype from, qsizetype to) const;

    QString m_text;
    std::vector<int> m_starts{0};  // display line starts, ascending
    qreal m_width = 1e9;
    CharAdvances* m_advances = nullptr;
};

// Line breaks of any kind as '\n', the form the log keeps.
QString WithPlainBreaks(QStringView s);
