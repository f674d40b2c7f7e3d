/*
 * Gives LogView an accessibility interface: install() registers a factory that creates
 * LogAccessible for LogView objects. Text, selection, caret, geometry and attribute answers are
 * read from the view's logText, caret, anchor and display-line methods, and edits go to
 * replaceRange. Words and sentences come from QTextBoundaryFinder over a bounded stretch of the
 * log. LogAccessibleStep brackets a change: made before it, it notes the range and text about to
 * go. Its destructor sends the edit event and, when the outermost open step closes, caret and
 * selection events found by comparing with the cached m_cursor and m_anchor.
 */
#include "ranging/logaccessible.h"

#include "ranging/logview.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Answers only for objects named LogView that also cast to it; for anything else it returns null,
// so Qt's other factories and defaults apply.
QAccessibleInterface* CreateLogAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("LogView"))
        if (auto* view = qobject_cast<LogView*>(object))
            return new LogAccessible(view);
    return nullptr;
}

// All kinds but word and sentence, character included, count grapheme clusters, so a surrogate
// pair or a base with its combining marks is one character.
QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType type)
{
    switch (type) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

// Precondition i >= 1: the code point ending just before i, joining a surrogate pair when both
// halves are present.
char32_t CodePointBefore(QStringView text, qsizetype i)
{
    if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], text[i - 1]);
    return text[i - 1].unicode();
}

// Precondition i < text.size(): the code point starting at i.
char32_t CodePointAt(QStringView text, qsizetype i)
{
    if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// Scripts written without blanks between words; a run of them reads as one word, as a text edit
// takes it.
bool WrittenWithoutBlanks(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// A character, word or sentence around offset: from the last boundary at or before offset to the
// first after it, as the platform's text boundaries give them; at the end of a paragraph, the item
// that ends there. Words and sentences stay within their paragraph. The boundaries are found in a
// stretch around offset that grows until the item lies well inside it, so that a query costs what
// its answer holds, not what the log holds.
std::pair<qsizetype, qsizetype> BoundaryItem(const QString& text, qsizetype offset,
                                             QTextBoundaryFinder::BoundaryType type)
{
    const qsizetype size = text.size();
    const bool inParagraph = type != QTextBoundaryFinder::Grapheme;
    // Sentence rules look further ahead than those for words and characters.
    const qsizetype margin = type == QTextBoundaryFinder::Sentence ? 256 : 16;
    // Reach grows 64, 256, 1024 and so on; the loop ends at the latest when the stretch meets the
    // ends of the text or paragraph on both sides, since both ends then count as edges.
    for (qsizetype reach = 64;; reach *= 4) {
        qsizetype lo = std::max<qsizetype>(0, offset - reach);
        qsizetype hi = std::min(size, offset + reach);
        // Example: offset 1000 with reach 64 gives 936 .. 1064; a line break at 980 then moves lo
        // to 981.
        if (inParagraph) {
            const qsizetype before = QStringView(text).sliced(lo, offset - lo).lastIndexOf(u'\n');
            if (before >= 0)
                lo += before + 1;
            const qsizetype after = QStringView(text).sliced(offset, hi - offset).indexOf(u'\n');
            if (after >= 0)
                hi = offset + after;
        }
        // A stretch end that is a true edge (text start or end, or a line break for words and
        // sentences) needs no margin, as no boundary there comes from the cut.
        const bool loEnds = lo == 0 || (inParagraph && text[lo - 1] == u'\n');
        const bool hiEnds = hi == size || (inParagraph && text[hi] == u'\n');
        const qsizetype length = hi - lo;
        const qsizetype at = offset - lo;
        // An empty paragraph, or a character query at the very end of the text, gives the empty
        // item at offset.
        if (length == 0 || (at == length && !inParagraph))
            return {offset, offset};

        const QStringView stretch = QStringView(text).sliced(lo, length);
        QTextBoundaryFinder finder(type, stretch.data(), length);
        // For words, a boundary between two characters of blankless scripts is skipped, so such a
        // run joins into one word.
        auto itemEdge = [&] {
            const qsizetype p = finder.position();
            if (!finder.isAtBoundary())
                return false;
            return type != QTextBoundaryFinder::Word || p == 0 || p == length
                   || !WrittenWithoutBlanks(CodePointBefore(stretch, p))
                   || !WrittenWithoutBlanks(CodePointAt(stretch, p));
        };
        qsizetype start = 0;
        qsizetype end = length;
        // At the end of a paragraph the item is the one ending there: step back from the end to
        // the previous edge.
        if (at == length) {
            finder.setPosition(length);
            do
                finder.toPreviousBoundary();
            while (finder.position() > 0 && !itemEdge());
            start = finder.position();
        } else {
            finder.setPosition(at);
            while (finder.position() > 0 && !itemEdge())
                finder.toPreviousBoundary();
            start = finder.position();
            finder.setPosition(at);
            do
                finder.toNextBoundary();
            while (finder.position() > 0 && finder.position() < length && !itemEdge());
            // When the finder runs out of boundaries, the item ends with the stretch.
            end = finder.position() > 0 ? finder.position() : length;
        }
        // Both item ends must lie at least margin characters from a cut end, since boundary rules
        // look ahead and behind; otherwise the stretch grows. Example: a word ending 10 characters
        // before a cut hi fails the 16-character margin and the next pass reaches four times as
        // far.
        if ((loEnds || start >= margin) && (hiEnds || length - end >= margin))
            return {lo + start, lo + end};
    }
}

QString Rgb(const QColor& c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

// The caret and anchor are cached so reportCaret can later tell what moved.
LogAccessible::LogAccessible(LogView* view)
    : QAccessibleWidget(view, QAccessible::EditableText),
      m_cursor(view->cursorPosition()),
      m_anchor(view->anchorPosition())
{
}

void LogAccessible::install()
{
    QAccessible::installFactory(CreateLogAccessible);
}

// The cast holds because the factory creates this interface only for LogView objects.
LogView* LogAccessible::view() const
{
    return static_cast<LogView*>(widget());
}

QAccessible::State LogAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString LogAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return view()->logText();
    return QAccessibleWidget::text(t);
}

// Setting the value replaces the whole log through replaceRange.
void LogAccessible::setText(QAccessible::Text t, const QString& text)
{
    if (t == QAccessible::Value)
        view()->replaceRange(0, view()->logText().size(), text);
    else
        QAccessibleWidget::setText(t, text);
}

void* LogAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

// ---- selection and caret ----

void LogAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // There is at most one selection, from the lower to the higher of caret and anchor; any other
    // index, or no selection, leaves 0 and 0.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = ClampedToInt(std::min(view()->cursorPosition(), view()->anchorPosition()));
    *endOffset = ClampedToInt(std::max(view()->cursorPosition(), view()->anchorPosition()));
}

int LogAccessible::selectionCount() const
{
    return view()->cursorPosition() != view()->anchorPosition() ? 1 : 0;
}

void LogAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

// Moving the caret onto itself without the keep-anchor flag that setSelection passes drops the
// selection.
void LogAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setCursorPosition(view()->cursorPosition());
}

// Like a text edit's, a selection runs from its start to its end, where the caret goes.
void LogAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const qsizetype size = view()->logText().size();
    // Offsets outside 0 .. size are ignored rather than clamped.
    if (selectionIndex != 0 || startOffset < 0 || startOffset > size || endOffset < 0 || endOffset > size)
        return;
    // The step makes both moves one change, reported when it closes if no other step is open.
    // Example: setSelection(0, 10, 4) leaves the anchor at 10 and the caret at 4.
    const LogAccessibleStep step(view());
    view()->setCursorPosition(startOffset);
    view()->setCursorPosition(endOffset, true);
}

int LogAccessible::cursorPosition() const
{
    return ClampedToInt(view()->cursorPosition());
}

void LogAccessible::setCursorPosition(int position)
{
    if (position >= 0 && position <= view()->logText().size())
        view()->setCursorPosition(position);
}

// ---- text ----

int LogAccessible::characterCount() const
{
    return ClampedToInt(view()->logText().size());
}

QString LogAccessible::text(int startOffset, int endOffset) const
{
    const QString& all = view()->logText();
    // Offsets are clamped, and an end before the start gives empty text.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset, start, all.size());
    return all.mid(start, end - start);
}

// A display line as a text edit gives it: at a wrap after a blank, without the blank.
LogAccessible::Span LogAccessible::lineAt(qsizetype offset) const
{
    const LogView* v = view();
    const int line = v->displayLineOf(offset);
    const qsizetype start = v->displayLineStart(line);
    qsizetype end = v->displayLineEnd(line);
    if (line + 1 < v->displayLineCount() && end == v->displayLineStart(line + 1) && end > start
        && v->logText().at(end - 1).isSpace())
        --end;
    return {start, end};
}

LogAccessible::Span LogAccessible::itemAt(qsizetype offset, QAccessible::TextBoundaryType type) const
{
    const QString& all = view()->logText();
    // Offsets outside 0 .. size give Span{}, the same value used below for no item.
    if (offset < 0 || offset > all.size())
        return {};
    switch (type) {
    case QAccessible::LineBoundary:
        return lineAt(offset);
    case QAccessible::ParagraphBoundary: {
        // A paragraph runs from after the previous line break to the next one, which is left out.
        // Example: in "ab\ncd", offset 3 gives 3 .. 5 and offset 2, the break itself, gives 0 ..
        // 2.
        const qsizetype start = offset == 0 ? 0 : all.lastIndexOf(u'\n', offset - 1) + 1;
        const qsizetype end = all.indexOf(u'\n', offset);
        return {start, end < 0 ? all.size() : end};
    }
    case QAccessible::NoBoundary:
        return {0, all.size()};
    default: {
        const auto [start, end] = BoundaryItem(all, offset, FinderType(type));
        return {start, end};
    }
    }
}

// Where the item after `item` starts, or -1 when none follows.
qsizetype LogAccessible::nextItemStart(Span item, QAccessible::TextBoundaryType type) const
{
    const QString& all = view()->logText();
    switch (type) {
    case QAccessible::LineBoundary: {
        // The display line after the one holding the item's start; none after the last.
        const int line = view()->displayLineOf(item.start);
        return line + 1 < view()->displayLineCount() ? view()->displayLineStart(line + 1) : -1;
    }
    case QAccessible::ParagraphBoundary:
        // The next paragraph starts past the break ending this one; none when this one ends the
        // text.
        return item.end < all.size() ? item.end + 1 : -1;
    case QAccessible::NoBoundary:
        return -1;
    case QAccessible::CharBoundary:
        // After the last character comes the empty one at the end, as in a text edit.
        return item.end > item.start ? item.end : -1;
    default: {
        qsizetype next = item.end;
        // Words and sentences end with their paragraph; the next one starts past its break.
        if (next < all.size() && all[next] == u'\n')
            ++next;
        return next < all.size() ? next : -1;
    }
    }
}

// Writes -1 offsets and returns empty text when the item has a negative start.
QString LogAccessible::answer(Span item, int* startOffset, int* endOffset) const
{
    *startOffset = item.start < 0 ? -1 : ClampedToInt(item.start);
    *endOffset = item.end < 0 ? -1 : ClampedToInt(item.end);
    return item.start < 0 ? QString() : view()->logText().mid(item.start, item.end - item.start);
}

QString LogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                    int* endOffset) const
{
    return answer(itemAt(offset, boundaryType), startOffset, endOffset);
}

QString LogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const
{
    const Span item = itemAt(offset, boundaryType);
    // The item before holds the character just before this item's start, so for words it can be
    // the blanks between them. Example: in "ab cd" at offset 4 the item is 3 .. 5 and the one
    // before it 2 .. 3.
    return answer(item.start > 0 ? itemAt(item.start - 1, boundaryType) : Span{}, startOffset, endOffset);
}

QString LogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const
{
    const Span item = itemAt(offset, boundaryType);
    const qsizetype next = item.start < 0 ? -1 : nextItemStart(item, boundaryType);
    return answer(next < 0 ? Span{} : itemAt(next, boundaryType), startOffset, endOffset);
}

// ---- geometry ----

// From the character's left edge to where the next one starts on the same line; the last of a line
// is as wide as its glyph, and the end of the text has no width. In screen coordinates.
QRect LogAccessible::characterRect(int offset) const
{
    const LogView* v = view();
    const QString& all = v->logText();
    if (offset < 0 || offset > all.size())
        return QRect();
    const QRectF place = v->positionRect(offset);
    qreal width = 0;
    if (offset < all.size()) {
        // A surrogate pair is measured as one character.
        const qsizetype next = offset + ((all[offset].isHighSurrogate() && offset + 1 < all.size()
                                    && all[offset + 1].isLowSurrogate()) ? 2 : 1);
        const QRectF nextPlace = v->positionRect(next);
        // Width is the distance to the next character when it sits on the same line further right;
        // at a line end the glyph's own advance is used, and a line break there stays zero-wide.
        if (nextPlace.top() == place.top() && nextPlace.left() > place.left())
            width = nextPlace.left() - place.left();
        else if (all[offset] != u'\n')
            width = QFontMetricsF(v->font()).horizontalAdvance(all.mid(offset, next - offset));
    }
    // Example: left 10.4 and width 7.2 give left 10 and right ceil(17.6) = 18, an 8-pixel
    // rectangle, then moved from viewport to screen coordinates.
    const int left = int(std::floor(place.left()));
    const int right = width > 0 ? int(std::ceil(place.left() + width)) : left;
    const QRect local(left, int(place.top()), right - left, int(place.height()));
    return local.translated(v->viewport()->mapToGlobal(QPoint(0, 0)));
}

int LogAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // Points outside the viewport give -1.
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return ClampedToInt(view()->positionAt(local));
}

void LogAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qsizetype size = view()->logText().size();
    const qsizetype start = std::clamp<qsizetype>(startIndex, 0, size);
    // The end first: where both do not fit, the start wins.
    view()->ensureVisible(std::clamp<qsizetype>(endIndex, start, size));
    view()->ensureVisible(start);
}

// The whole log is in one font and one colour.
QString LogAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Out-of-range offsets give -1 offsets and no attributes; otherwise the single run covers the
    // whole text.
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = characterCount();
    const QFont font = view()->font();
    const QFontInfo info(font);
    // Family and point size come from QFontInfo, so they describe the font actually used; the size
    // is rounded to whole points.
    QString s = QStringLiteral("font-family:\"%1\";").arg(info.family());
    s += QStringLiteral("font-size:%1pt;").arg(std::round(info.pointSizeF()));
    s += font.bold() ? QStringLiteral("font-weight:bold;") : QStringLiteral("font-weight:normal;");
    s += font.italic() ? QStringLiteral("font-style:italic;") : QStringLiteral("font-style:normal;");
    s += QStringLiteral("text-position:baseline;text-align:left;");
    s += QStringLiteral("color:%1;").arg(Rgb(view()->palette().color(QPalette::Text)));
    s += QStringLiteral("background-color:%1;").arg(Rgb(view()->palette().color(QPalette::Base)));
    return s;
}

// ---- editing, through the view's own editing ----

void LogAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void LogAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void LogAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    const qsizetype size = view()->logText().size();
    // Out-of-range offsets are ignored, and reversed ones are put in order.
    if (startOffset < 0 || startOffset > size || endOffset < 0 || endOffset > size)
        return;
    view()->replaceRange(std::min(startOffset, endOffset), std::max(startOffset, endOffset), text);
}

// ---- telling tools of changes ----

void LogAccessible::reportEdit(qsizetype at, const QString& removed, qsizetype sizeBefore)
{
    const QString& all = view()->logText();
    // The inserted length follows from the sizes. Example: 3 characters removed at 10 from a
    // 100-character log that is now 102 long means 5 were inserted, read from 10 .. 15.
    const qsizetype added = all.size() - sizeBefore + removed.size();
    const QString inserted = added > 0 ? all.mid(at, added) : QString();
    // A step that changed nothing sends no event; otherwise one insert, remove or update event
    // describes it.
    if (removed.isEmpty() && inserted.isEmpty())
        return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(view(), ClampedToInt(at), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(view(), ClampedToInt(at), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(view(), ClampedToInt(at), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// As a text edit tells them: the caret when it moved, the selection when one was made, changed or
// dropped (from its anchor to the caret).
void LogAccessible::reportCaret()
{
    const qsizetype cursor = view()->cursorPosition();
    const qsizetype anchor = view()->anchorPosition();
    const bool had = m_cursor != m_anchor;
    const bool has = cursor != anchor;
    const bool moved = cursor != m_cursor;
    // The selection changed when one appeared or vanished, or, while one exists, when either end
    // moved; a caret move with no selection before or after sends only the caret event.
    const bool selectionChanged = had != has || (has && (moved || anchor != m_anchor));
    m_cursor = cursor;
    m_anchor = anchor;
    if (moved) {
        QAccessibleTextCursorEvent event(view(), ClampedToInt(cursor));
        QAccessible::updateAccessibility(&event);
    }
    if (selectionChanged) {
        QAccessibleTextSelectionEvent event(view(), ClampedToInt(anchor), ClampedToInt(cursor));
        QAccessible::updateAccessibility(&event);
    }
}

LogAccessibleStep::LogAccessibleStep(LogView* view)
{
    // With no accessibility client active no interface is looked up, and the step does nothing.
    if (!QAccessible::isActive())
        return;
    m_accessible = dynamic_cast<LogAccessible*>(QAccessible::queryAccessibleInterface(view));
    // Open steps nest; only the outermost one reports the caret when it closes.
    if (m_accessible)
        ++m_accessible->m_openSteps;
}

LogAccessibleStep::LogAccessibleStep(LogView* view, qsizetype from, qsizetype to) : LogAccessibleStep(view)
{
    if (!m_accessible)
        return;
    const QString& all = view->logText();
    // The range is clamped to the text and noted with the text it holds and the size before the
    // change, which reportEdit needs afterwards.
    from = std::clamp<qsizetype>(from, 0, all.size());
    to = std::clamp<qsizetype>(to, from, all.size());
    m_edits = true;
    m_from = from;
    m_sizeBefore = all.size();
    m_removed = all.mid(from, to - from);
}

LogAccessibleStep::~LogAccessibleStep()
{
    if (!m_accessible)
        return;
    // The edit is reported before the caret, and the caret only when no other step is still open.
    if (m_edits)
        m_accessible->reportEdit(m_from, m_removed, m_sizeBefore);
    if (--m_accessible->m_openSteps == 0)
        m_accessible->reportCaret();
}
