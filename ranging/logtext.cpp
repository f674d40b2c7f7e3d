#include "ranging/logtext.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// East Asian ideographs and syllables may break on either side, as the platform's line breaking does.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF)
           || c >= 0x20000;
}

// A line may begin right after this character.
bool BreaksAfter(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || IsWide(c.unicode());
}

int LineOf(const std::vector<int>& starts, qsizetype position)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), int(position));
    return int(it - starts.begin()) - 1;
}

qreal NextTab(qreal x, qreal stop)
{
    return (std::floor(x / stop) + 1) * stop;
}

CharAdvances& FallbackAdvances()
{
    static CharAdvances one(1.0);
    return one;
}

} // namespace

QString WithPlainBreaks(QStringView s)
{
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\r') {
            r += u'\n';
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            r += u'\n';
        } else {
            r += c;
        }
    }
    return r;
}

CharAdvances::CharAdvances(const QFont& font) : m_metrics(QFontMetricsF(font))
{
    m_tabStop = 80;
    for (char16_t c = 0; c < 256; ++c)
        m_latin[c] = m_metrics->horizontalAdvance(QChar(c));
}

CharAdvances::CharAdvances(qreal fixedWidth) : m_fixed(fixedWidth)
{
    m_tabStop = 8 * fixedWidth;
    m_latin.fill(fixedWidth);
}

qreal CharAdvances::of(char32_t c)
{
    if (c < 256)
        return m_latin[c];
    if (!m_metrics)
        return m_fixed;
    auto it = m_other.constFind(c);
    if (it != m_other.constEnd())
        return *it;
    const qreal w = m_metrics->horizontalAdvance(QString::fromUcs4(&c, 1));
    m_other.insert(c, w);
    return w;
}

LogText::LogText() : m_advances(&FallbackAdvances())
{
}

void LogText::setWidth(qreal width, CharAdvances* advances)
{
    m_width = width;
    m_advances = advances ? advances : &FallbackAdvances();
    m_starts.assign(1, 0);
    const int size = int(m_text.size());
    int pos = 0;
    while (true) {
        const int next = nextLineStart(pos);
        if (!(next < size || (next == size && pos < size && m_text[size - 1] == u'\n')))
            break;
        m_starts.push_back(next);
        pos = next;
    }
}

int LogText::lineEnd(int line) const
{
    if (line + 1 < lineCount()) {
        const int next = m_starts[size_t(line) + 1];
        return m_text[next - 1] == u'\n' ? next - 1 : next;
    }
    return int(m_text.size());
}

int LogText::lineOf(qsizetype position) const
{
    return LineOf(m_starts, position);
}

qreal LogText::advanceAt(qsizetype i, int* length) const
{
    const char16_t c = m_text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < m_text.size() && QChar::isLowSurrogate(m_text[i + 1].unicode())) {
        *length = 2;
        return m_advances->of(QChar::surrogateToUcs4(c, m_text[i + 1].unicode()));
    }
    *length = 1;
    return m_advances->of(c);
}

// Width of the text from a line's start `from` up to `to`. Every append asks for it.
qreal LogText::widthBetween(qsizetype from, qsizetype to) const
{
    const char16_t* text = reinterpret_cast<const char16_t*>(m_text.constData());
    const qreal* latin = m_advances->latin1().data();
    qreal x = 0;
    for (qsizetype i = from; i < to;) {
        const char16_t c = text[i];
        if (c < 256 && c != u'\t') {
            x += latin[c];
            ++i;
        } else if (c == u'\t') {
            x = NextTab(x, m_advances->tabStop());
            ++i;
        } else {
            int length = 1;
            x += advanceAt(i, &length);
            i += length;
        }
    }
    return x;
}

qreal LogText::xOf(qsizetype position) const
{
    return widthBetween(lineStart(lineOf(position)), position);
}

int LogText::positionAt(int line, qreal x) const
{
    const int end = lineEnd(line);
    qreal left = 0;
    for (int i = lineStart(line); i < end;) {
        int length = 1;
        const qreal right = m_text[i] == u'\t' ? NextTab(left, m_advances->tabStop()) : left + advanceAt(i, &length);
        if (x < (left + right) / 2)
            return i;
        left = right;
        i += length;
    }
    return end;
}

// Greedy wrapping: a line takes characters while they fit and breaks after its last blank, or
// anywhere when a single word is wider than the line. Blanks at a break hang past the edge. This
// loop is the cost of every width change, so Latin-1 text takes a short path through it.
int LogText::nextLineStart(int start) const
{
    const int size = int(m_text.size());
    const char16_t* text = reinterpret_cast<const char16_t*>(m_text.constData());
    const qreal* latin = m_advances->latin1().data();
    const qreal width = m_width;
    const qreal tabStop = m_advances->tabStop();
    qreal x = 0;
    int lastBreak = -1;
    for (int i = start; i < size;) {
        const char16_t c = text[i];
        if (c > u' ' && c < 256) {
            x += latin[c];
            if (x > width && i > start)
                return lastBreak > start ? lastBreak : i;
            ++i;
            continue;
        }
        if (c == u'\n')
            return i + 1;
        if (c == u' ' || c == u'\t') {
            x = c == u'\t' ? NextTab(x, tabStop) : x + latin[c];
            lastBreak = ++i;
            continue;
        }
        int length = 1;
        const qreal w = advanceAt(i, &length);
        const char32_t code = length == 2 ? QChar::surrogateToUcs4(c, text[i + 1]) : c;
        const bool wide = IsWide(code);
        if (wide && i > start)
            lastBreak = i;
        if (x + w > width && i > start)
            return lastBreak > start ? lastBreak : i;
        x += w;
        i += length;
        if (wide)
            lastBreak = i;
    }
    return size;
}

// The first line whose breaks an edit at `from` may change. A line ends where its next word did
// not fit, so it depends on the text up to that word's first characters: an edit in the first word
// of a line may let the line before take more, and when that word was itself broken off the line
// before, two lines up.
int LogText::firstLineToWrap(const std::vector<int>& starts, qsizetype from) const
{
    const int k = LineOf(starts, from);
    const qsizetype limit = k > 0 ? starts[size_t(k) - 1] : 0;
    qsizetype word = std::min(from, m_text.size());
    while (word > limit && !BreaksAfter(m_text[word - 1]))
        --word;
    int r = LineOf(starts, word);
    if (r > 0 && word == starts[size_t(r)] && m_text[starts[size_t(r)] - 1] != u'\n')
        --r;
    return r;
}

qsizetype LogText::appendPosition() const
{
    return m_text.endsWith(u'\n') ? m_text.size() - 1 : m_text.size();
}

LogText::Change LogText::append(QStringView s)
{
    const bool plain = !s.contains(u'\r') && !s.contains(QChar::ParagraphSeparator) && !s.contains(QChar::LineSeparator);
    return edit(appendPosition(), 0, plain ? s.toString() : WithPlainBreaks(s), true);
}

LogText::Change LogText::replace(qsizetype from, qsizetype to, QStringView s)
{
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    to = std::clamp<qsizetype>(to, from, m_text.size());
    // Never leave half of a surrogate pair behind.
    if (from > 0 && from < m_text.size() && m_text[from].isLowSurrogate() && m_text[from - 1].isHighSurrogate())
        --from;
    if (to > 0 && to < m_text.size() && m_text[to].isLowSurrogate() && m_text[to - 1].isHighSurrogate())
        ++to;
    return edit(from, to - from, WithPlainBreaks(s), false);
}

LogText::Change LogText::clear()
{
    const int before = lineCount();
    m_text = QString();
    m_starts.assign(1, 0);
    return {0, 0, 1 - before, 0};
}

// Wraps again from the first line the edit may change until the new line starts meet the old ones
// past it: from there on the text, and so its wrapping, is what it was. An append changes nothing
// before its own line.
LogText::Change LogText::edit(qsizetype from, qsizetype removed, const QString& inserted, bool atEnd)
{
    const int before = lineCount();
    const int r = atEnd ? lineOf(from) : firstLineToWrap(m_starts, from);
    // An insertion at the end grows the text by the amortised append.
    if (removed == 0)
        m_text.insert(from, inserted);
    else
        m_text.replace(from, removed, inserted);
    const qsizetype delta = inserted.size() - removed;
    const qsizetype editEnd = from + inserted.size();
    const int size = int(m_text.size());

    auto candidate = std::lower_bound(m_starts.begin() + r + 1, m_starts.end(), int(from + removed));
    std::vector<int> fresh;
    int pos = m_starts[size_t(r)];
    auto tail = m_starts.end();
    while (true) {
        const int next = nextLineStart(pos);
        if (!(next < size || (next == size && pos < size && m_text[size - 1] == u'\n')))
            break;
        if (next >= editEnd) {
            while (candidate != m_starts.end() && *candidate + delta < next)
                ++candidate;
            if (candidate != m_starts.end() && *candidate + delta == next) {
                tail = candidate;
                break;
            }
        }
        fresh.push_back(next);
        pos = next;
    }

    // The first line that looks different, and where: lines before the edit that end where they
    // did are as they were.
    const int last = r + int(fresh.size());
    int first = r;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
    for (;; ++first) {
        oldEnd = first + 1 < before ? m_starts[size_t(first) + 1] : INT_MAX;
        newEnd = first < last ? fresh[size_t(first - r)] : tail != m_starts.end() ? *tail + delta : INT_MAX;
        if (first == last || oldEnd != newEnd || newEnd > from)
            break;
    }
    const int firstStart = first == r ? m_starts[size_t(r)] : fresh[size_t(first - r) - 1];
    const qreal firstX = widthBetween(firstStart, std::min({from, oldEnd, newEnd}));

    const size_t keep = size_t(r) + 1;
    const size_t tailIndex = size_t(tail - m_starts.begin());
    const size_t tailCount = m_starts.size() - tailIndex;
    // Lines kept, then the fresh ones, then the old tail moved by the edit.
    if (fresh.size() + keep <= tailIndex) {
        std::copy(fresh.begin(), fresh.end(), m_starts.begin() + keep);
        m_starts.erase(m_starts.begin() + keep + fresh.size(), m_starts.begin() + tailIndex);
    } else {
        const size_t grow = fresh.size() + keep - tailIndex;
        m_starts.insert(m_starts.begin() + tailIndex, grow, 0);
        std::copy(fresh.begin(), fresh.end(), m_starts.begin() + keep);
    }
    if (delta != 0)
        for (auto it = m_starts.end() - qsizetype(tailCount); it != m_starts.end(); ++it)
            *it += int(delta);
    return {first, last, lineCount() - before, firstX};
}
