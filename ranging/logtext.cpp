#include "ranging/logtext.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <tuple>

namespace {

// Exact wraps kept for widths that may come back.
constexpr size_t kKeptWraps = 4;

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

qreal NextTab(qreal x, qreal stop)
{
    return (std::floor(x / stop) + 1) * stop;
}

CharAdvances& FallbackAdvances()
{
    static CharAdvances one(1.0);
    return one;
}

int LineOf(const std::vector<qsizetype>& starts, qsizetype position)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), position);
    return int(it - starts.begin()) - 1;
}

// Replaces the starts from index `keep` up to `tail` by `fresh`, and moves those from `tail` on by delta.
void Splice(std::vector<qsizetype>& starts, size_t keep, std::vector<qsizetype>::iterator tail, const std::vector<qsizetype>& fresh,
            qsizetype delta)
{
    const size_t tailIndex = size_t(tail - starts.begin());
    const size_t tailCount = starts.size() - tailIndex;
    if (fresh.size() + keep <= tailIndex) {
        std::copy(fresh.begin(), fresh.end(), starts.begin() + qsizetype(keep));
        starts.erase(starts.begin() + qsizetype(keep + fresh.size()), starts.begin() + qsizetype(tailIndex));
    } else {
        const size_t grow = fresh.size() + keep - tailIndex;
        starts.insert(starts.begin() + qsizetype(tailIndex), grow, 0);
        std::copy(fresh.begin(), fresh.end(), starts.begin() + qsizetype(keep));
    }
    if (delta != 0)
        for (auto it = starts.end() - qsizetype(tailCount); it != starts.end(); ++it)
            *it += delta;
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

bool SplitsPair(QStringView text, qsizetype position)
{
    return position > 0 && position < text.size() && text[position].isLowSurrogate()
           && text[position - 1].isHighSurrogate();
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
    m_kept.clear();
    Wrap wrap{width, {0}, false};
    wrapOn(wrap, QDeadlineTimer(QDeadlineTimer::Forever));
    m_starts = std::move(wrap.starts);
    m_exact = true;
}

bool LogText::showWidth(qreal width, CharAdvances* advances, int first, int lines)
{
    advances = advances ? advances : &FallbackAdvances();
    const bool sameAdvances = advances == m_advances;
    if (sameAdvances && width == m_width) {
        wrapLines(first, lines);
        return m_exact;
    }
    // The exact lines of the old width are kept for when it comes back; none of another font.
    const bool keepShown = sameAdvances && m_exact;
    const qreal oldWidth = m_width;
    if (!sameAdvances)
        m_kept.clear();
    m_advances = advances;
    m_width = width;

    Wrap* kept = keptWrap(width);
    m_wrapBegun = kept != nullptr;
    if (!kept && m_text.size() <= m_atOnce) {
        keep(Wrap{width, {0}, false});
        kept = &m_kept.front();
    }
    if (kept && (kept->complete || m_text.size() - kept->starts.back() <= m_atOnce)) {
        Wrap exact = std::move(*kept);
        m_kept.erase(m_kept.begin() + (kept - m_kept.data()));
        wrapOn(exact, QDeadlineTimer(QDeadlineTimer::Forever));
        if (keepShown)
            keep(Wrap{oldWidth, std::move(m_starts), true});
        m_starts = std::move(exact.starts);
        m_exact = true;
        return true;
    }
    if (keepShown)
        keep(Wrap{oldWidth, m_starts, true});
    if (Wrap* again = keptWrap(width)) {
        Wrap moved = std::move(*again);
        m_kept.erase(m_kept.begin() + (again - m_kept.data()));
        keep(std::move(moved));
    } else {
        keep(Wrap{width, {0}, false});
    }
    m_exact = false;
    rewrapFrom(first, lines);
    return false;
}

bool LogText::wrapMore(QDeadlineTimer deadline)
{
    if (m_exact)
        return false;
    Wrap* wrap = keptWrap(m_width);
    if (!wrap) {
        keep(Wrap{m_width, {0}, false});
        wrap = &m_kept.front();
    }
    m_wrapBegun = true;
    if (!wrapOn(*wrap, deadline))
        return false;
    m_starts = std::move(wrap->starts);
    m_kept.erase(m_kept.begin() + (wrap - m_kept.data()));
    m_exact = true;
    return true;
}

LogText::Change LogText::wrapLines(int first, int lines)
{
    if (m_exact)
        return {0, -1, 0, 0};
    first = std::clamp(first, 0, lineCount() - 1);
    const int end = std::min<qint64>(lineCount(), qint64(first) + lines);
    for (int line = first; line < end; ++line) {
        const qsizetype start = m_starts[size_t(line)];
        const qsizetype next = nextLineStart(start, m_width);
        const bool wrapped = line + 1 < lineCount() ? next == m_starts[size_t(line) + 1] : !hasLineAfter(start, next);
        if (!wrapped)
            return rewrapFrom(line, int(qint64(first) + lines - line));
    }
    return {0, -1, 0, 0};
}

// Wraps `lines` display lines from `first` on at the display's width. The lines after them keep
// their starts: the fresh lines stop where they meet one, or else the last one ends short at the
// next old start.
LogText::Change LogText::rewrapFrom(int first, int lines)
{
    const int before = lineCount();
    first = std::clamp(first, 0, before - 1);
    std::vector<qsizetype> fresh;
    auto old = m_starts.begin() + first + 1;
    auto tail = m_starts.end();
    qsizetype pos = m_starts[size_t(first)];
    while (true) {
        const qsizetype next = nextLineStart(pos, m_width);
        if (!hasLineAfter(pos, next))
            break;
        // `next` ends the last of the lines asked for: the old lines may follow. Before that an
        // old start met is no sign that the old lines after it are wrapped at this width.
        const bool enough = qint64(fresh.size()) + 1 >= lines;
        while (old != m_starts.end() && *old < next)
            ++old;
        if (enough && old != m_starts.end() && *old == next) {
            tail = old;
            break;
        }
        fresh.push_back(next);
        while (old != m_starts.end() && *old <= next)
            ++old;
        if (enough && old != m_starts.end()) {
            tail = old;
            break;
        }
        pos = next;
    }
    Splice(m_starts, size_t(first) + 1, tail, fresh, 0);
    return {first, first + int(fresh.size()), lineCount() - before, 0};
}

// Wraps on from the wrap's last start until the text's end or the deadline.
bool LogText::wrapOn(Wrap& wrap, QDeadlineTimer deadline) const
{
    if (wrap.complete)
        return true;
    qsizetype pos = wrap.starts.back();
    for (int n = 1;; ++n) {
        const qsizetype next = nextLineStart(pos, wrap.width);
        if (!hasLineAfter(pos, next)) {
            wrap.complete = true;
            return true;
        }
        wrap.starts.push_back(next);
        pos = next;
        if (n % 64 == 0 && deadline.hasExpired())
            return false;
    }
}

LogText::Wrap* LogText::keptWrap(qreal width)
{
    for (Wrap& wrap : m_kept)
        if (wrap.width == width)
            return &wrap;
    return nullptr;
}

void LogText::keep(Wrap wrap)
{
    m_kept.insert(m_kept.begin(), std::move(wrap));
    if (m_kept.size() > kKeptWraps)
        m_kept.pop_back();
}

qsizetype LogText::lineEnd(int line) const
{
    if (line + 1 < lineCount()) {
        const qsizetype next = m_starts[size_t(line) + 1];
        return m_text[next - 1] == u'\n' ? next - 1 : next;
    }
    return m_text.size();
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
    return xOf(position, lineOf(position));
}

qreal LogText::xOf(qsizetype position, int line) const
{
    return widthBetween(lineStart(line), position);
}

qsizetype LogText::positionAt(int line, qreal x) const
{
    const qsizetype end = lineEnd(line);
    qreal left = 0;
    for (qsizetype i = lineStart(line); i < end;) {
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
qsizetype LogText::nextLineStart(qsizetype start, qreal width) const
{
    const qsizetype size = m_text.size();
    const char16_t* text = reinterpret_cast<const char16_t*>(m_text.constData());
    const qreal* latin = m_advances->latin1().data();
    const qreal tabStop = m_advances->tabStop();
    qreal x = 0;
    qsizetype lastBreak = -1;
    for (qsizetype i = start; i < size;) {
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

// Whether a line begins at `next`, the end of the line that begins at `start`: not at the text's
// end, unless the text ends with a line break, after which an empty line shows.
bool LogText::hasLineAfter(qsizetype start, qsizetype next) const
{
    const qsizetype size = m_text.size();
    return next < size || (next == size && start < size && m_text[size - 1] == u'\n');
}

// The first line whose breaks an edit at `from` may change. A line ends where its next word did
// not fit, so it depends on the text up to that word's first characters: an edit in the first word
// of a line may let the line before take more, and when that word was itself broken off the line
// before, two lines up.
int LogText::firstLineToWrap(const std::vector<qsizetype>& starts, qsizetype from) const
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

std::pair<qsizetype, qsizetype> LogText::replacedRange(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    to = std::clamp<qsizetype>(to, from, m_text.size());
    // Never leave half of a surrogate pair behind, and never take a pair the range does not touch.
    if (from == to && SplitsPair(m_text, from))
        return {from - 1, from - 1};
    if (SplitsPair(m_text, from))
        --from;
    if (SplitsPair(m_text, to))
        ++to;
    return {from, to};
}

LogText::Change LogText::replace(qsizetype from, qsizetype to, QStringView s)
{
    std::tie(from, to) = replacedRange(from, to);
    ++m_edits;
    return edit(from, to - from, WithPlainBreaks(s), false);
}

LogText::Change LogText::clear()
{
    const int before = lineCount();
    ++m_edits;
    m_text = QString();
    m_starts.assign(1, 0);
    m_kept.clear();
    m_exact = true;
    return {0, 0, 1 - before, 0};
}

// Wraps again from the first line the edit may change until the new line starts meet the old ones
// past it: from there on the text, and so its wrapping, is what it was. An append changes nothing
// before its own line.
LogText::Change LogText::edit(qsizetype from, qsizetype removed, const QString& inserted, bool atEnd)
{
    const int before = lineCount();
    const int r = atEnd ? lineOf(from) : firstLineToWrap(m_starts, from);
    // The kept wraps of other widths are wrapped on from there when they are shown again.
    for (Wrap& kept : m_kept) {
        kept.starts.resize(size_t(atEnd ? LineOf(kept.starts, from) : firstLineToWrap(kept.starts, from)) + 1);
        kept.complete = false;
    }
    // An insertion at the end grows the text by the amortised append.
    if (removed == 0)
        m_text.insert(from, inserted);
    else
        m_text.replace(from, removed, inserted);
    const qsizetype delta = inserted.size() - removed;
    const qsizetype editEnd = from + inserted.size();

    auto candidate = std::lower_bound(m_starts.begin() + r + 1, m_starts.end(), from + removed);
    std::vector<qsizetype> fresh;
    qsizetype pos = m_starts[size_t(r)];
    auto tail = m_starts.end();
    bool cut = false;
    while (true) {
        const qsizetype next = nextLineStart(pos, m_width);
        if (!hasLineAfter(pos, next))
            break;
        if (next >= editEnd) {
            while (candidate != m_starts.end() && *candidate + delta < next)
                ++candidate;
            if (candidate != m_starts.end()) {
                if (*candidate + delta == next) {
                    tail = candidate;
                    break;
                }
                // The lines do not meet the old ones soon (a change of a line's length moves every
                // break after it): the old ones go on after a line that ends short.
                if (next - editEnd > m_atOnce) {
                    fresh.push_back(next);
                    tail = candidate;
                    cut = true;
                    break;
                }
            }
        }
        fresh.push_back(next);
        pos = next;
    }

    // The first line that looks different, and where: lines before the edit that end where they
    // did are as they were.
    const int last = r + int(fresh.size());
    int first = r;
    // Past the last line, a line ends beyond any position.
    constexpr qsizetype kBeyond = std::numeric_limits<qsizetype>::max();
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
    for (;; ++first) {
        oldEnd = first + 1 < before ? m_starts[size_t(first) + 1] : kBeyond;
        newEnd = first < last ? fresh[size_t(first - r)] : tail != m_starts.end() ? *tail + delta : kBeyond;
        if (first == last || oldEnd != newEnd || newEnd > from)
            break;
    }
    const qsizetype firstStart = first == r ? m_starts[size_t(r)] : fresh[size_t(first - r) - 1];
    const qreal firstX = widthBetween(firstStart, std::min({from, oldEnd, newEnd}));

    Splice(m_starts, size_t(r) + 1, tail, fresh, delta);
    if (cut && m_exact) {
        // Exact up to the last fresh line; the rest follows piece by piece.
        keep(Wrap{m_width, std::vector<qsizetype>(m_starts.begin(), m_starts.begin() + last + 1), false});
        m_exact = false;
    }
    return {first, last, lineCount() - before, firstX};
}
