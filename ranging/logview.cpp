#include "ranging/logview.h"

#include "ranging/framepacer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kMargin = 4;  // between the view's edges and the text, as a plain text edit keeps
constexpr int kWrapPieceMs = 4;  // the longest the log's wrapping keeps the event loop waiting
// A new width is wrapped whole only once it has stayed this long: a window's edge being dragged
// passes many widths.
constexpr int kWidthSettledMs = 150;
// The most the pictures of lines drawn lately may take.
constexpr qint64 kLineImageBytes = 24 << 20;

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

int FloorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Qt's own wording of the standard edit menu, so an installed translation applies to it.
QString MenuText(const char* text, QKeySequence::StandardKey key = QKeySequence::UnknownKey)
{
    QString s = QCoreApplication::translate("QWidgetTextControl", text);
    if (key != QKeySequence::UnknownKey)
        s += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    return s;
}

// A scroll bar that repaints only when its look changes. The log's range grows with every line it
// gets; once the handle is at its smallest and at the end, that changes nothing on screen. A change
// of range and value together is judged by where it ends, not by the step in between. Moved with
// the log (as the large reading's width changes), it copies its last picture instead of having the
// style draw it again, unless the mouse is on it.
class QuietScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    void hold()
    {
        m_held = true;
    }
    void release()
    {
        m_held = false;
        if (m_changedWhileHeld)
            sliderChange(SliderValueChange);
        m_changedWhileHeld = false;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
            m_picture = QPixmap();
            QScrollBar::paintEvent(event);
            return;
        }
        // As QScrollBar draws itself when no part of it is hovered or pressed.
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        const qreal ratio = devicePixelRatioF();
        const Drawn drawn{option.rect, option.state, look(option), palette().cacheKey(), ratio, style()};
        if (m_picture.isNull() || !(drawn == m_drawn)) {
            m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter picturePainter(&m_picture);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &picturePainter, this);
            m_drawn = drawn;
        }
        QPainter(this).drawPixmap(0, 0, m_picture);
    }

    void sliderChange(SliderChange change) override
    {
        if (m_held) {
            m_changedWhileHeld = true;
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        const Look now = look(option);
        if (change != SliderOrientationChange && now == m_shown)
            return;
        m_shown = now;
        QScrollBar::sliderChange(change);
    }

private:
    // What the style draws from the range and the value: the handle, and the arrows that work.
    struct Look {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool empty = false;
        bool operator==(const Look&) const = default;
    };
    Look look(const QStyleOptionSlider& option) const
    {
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        return {handle, value() == minimum(), value() == maximum(), minimum() == maximum()};
    }
    struct Drawn {
        QRect rect;
        QStyle::State state;
        Look look;
        qint64 palette = 0;
        qreal ratio = 1;
        const QStyle* style = nullptr;
        bool operator==(const Drawn&) const = default;
    };
    Look m_shown;
    bool m_held = false;
    bool m_changedWhileHeld = false;
    QPixmap m_picture;
    Drawn m_drawn;
};

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Text is drawn without kerning or ligatures where the script needs none, so a line is exactly
    // as wide as its characters and the wrapping can be kept without laying out whole lines.
    QFont drawing;
    drawing.setStyleStrategy(QFont::PreferNoShaping);
    drawing.setKerning(false);
    setFont(drawing);

    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setFramePacer(new FramePacer(this));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_followEnd = value >= verticalScrollBar()->maximum(); });
    connect(&m_wrapTimer, &QTimer::timeout, this, &LogView::wrapPiece);
    rewrap(true);
}

LogView::~LogView() = default;

void LogView::setFramePacer(FramePacer* pacer, int intervalMs)
{
    m_cadence.setIntervalMs(intervalMs);
    SwitchFramePacer(m_pacer, pacer, this, &LogView::showFrame, m_stale);
}

// ---- the console's side ----

void LogView::appendToLastLine(const QString& s)
{
    const qsizetype at = m_log.appendPosition();
    const qsizetype before = m_log.size();
    noteChange(m_log.append(s));
    adjustForEdit(at, 0, m_log.size() - before);
}

void LogView::clearLog()
{
    noteChange(m_log.clear());
    m_cursor = m_anchor = 0;
    m_preedit.clear();
    m_linesMoved = true;
    showChanges();
}

// Only what changed is drawn again at the next frame: on the first changed line, what lies right of
// where it changed (an appended reading, or a word that wrapped away from the end of the line).
void LogView::noteChange(const LogText::Change& change)
{
    if (m_dirtyFrom < 0 || change.first < m_dirtyFrom) {
        m_dirtyFrom = change.first;
        m_dirtyFromX = change.firstX;
    } else if (change.first == m_dirtyFrom) {
        m_dirtyFromX = std::min(m_dirtyFromX, change.firstX);
    }
    m_dirtyTo = std::max(m_dirtyTo, change.last);
    if (change.lineDelta != 0)
        m_linesMoved = true;
    if (!m_stale) {
        m_stale = true;
        m_pacer->request();
    }
    // An edit whose new lines did not meet the old ones leaves the rest to be wrapped piece by piece.
    if (!m_log.isExact() && !m_wrapTimer.isActive())
        m_wrapTimer.start(0);
}

// Positions after an edit stay with their text; one at the place of an insertion moves past it.
void LogView::adjustForEdit(qsizetype at, qsizetype removed, qsizetype added)
{
    auto adjust = [&](int& p) {
        if (p >= at + removed && (removed > 0 || p >= at))
            p = int(p + added - removed);
        else if (p > at)
            p = int(at);
    };
    adjust(m_cursor);
    adjust(m_anchor);
}

void LogView::showFrame()
{
    if (m_stale && m_cadence.due(*m_pacer))
        showChanges();
}

// Shows what changed since it was last shown: the scroll range, then only the changed lines that
// are visible. When the view follows the end, the lines above the change are moved, not painted
// again.
void LogView::showChanges()
{
    if (!m_stale)
        return;
    m_stale = false;
    const int from = std::max(0, m_dirtyFrom);
    const int to = m_linesMoved ? INT_MAX : m_dirtyTo;
    const qreal fromX = m_dirtyFrom < 0 ? 0 : m_dirtyFromX;
    m_dirtyFrom = m_dirtyTo = -1;
    m_dirtyFromX = 0;
    m_linesMoved = false;
    syncScrollRange();
    updateLines(from, to, fromX);
}

void LogView::syncScrollRange()
{
    auto* bar = static_cast<QuietScrollBar*>(verticalScrollBar());
    const bool follow = m_followEnd;
    const int maximum = std::max(0, m_log.lineCount() - visibleLines());
    bar->hold();
    bar->setPageStep(visibleLines());
    bar->setSingleStep(1);
    bar->setRange(0, maximum);
    if (follow)
        bar->setValue(maximum);
    bar->release();
    m_top = bar->value();
    wrapVisibleLines();
}

void LogView::updateLines(int first, int last, qreal firstX)
{
    if (first < m_top) {
        first = m_top;
        firstX = 0;
    }
    last = std::min<qint64>(last, qint64(m_top) + visibleLines() + 1);
    if (last < first)
        return;
    const int width = viewport()->width();
    // A glyph may reach a pixel or two to the left of its place.
    const int left = std::clamp(kMargin + int(std::floor(firstX)) - 2, 0, width);
    viewport()->update(QRect(left, lineTop(first), width - left, m_lineHeight));
    if (last > first) {
        const int top = lineTop(first + 1);
        const qint64 bottom = qint64(top) + qint64(last - first) * m_lineHeight;
        viewport()->update(QRect(0, top, width, int(std::min<qint64>(bottom, viewport()->height()) - top)));
    }
}

int LogView::visibleLines() const
{
    return std::max(1, (viewport()->height() - kMargin) / m_lineHeight);
}

// Like a plain text edit, the margin shows above the log's first line only: scrolled down, the top
// line starts at the view's edge, and no part of the line before it shows.
int LogView::topMargin() const
{
    return m_top == 0 ? kMargin : 0;
}

int LogView::lineTop(int line) const
{
    return topMargin() + (line - m_top) * m_lineHeight;
}

// ---- layout ----

// A new width costs what is on screen: the lines in view are wrapped now, the whole log piece by
// piece in the event loop's idle turns (wrapPiece), unless a width seen lately comes back.
void LogView::rewrap(bool newFont)
{
    std::unique_ptr<CharAdvances> advances;
    if (newFont) {
        const QFontMetrics metrics(font());
        m_lineHeight = std::max(1, metrics.lineSpacing());
        m_ascent = metrics.ascent();
        advances = std::make_unique<CharAdvances>(font());
    }
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    const int anchor = m_log.lineStart(std::clamp(m_top, 0, m_log.lineCount() - 1));
    const int lines = visibleLines() + 1;
    if (m_followEnd) {
        // From two screens above the end, so that the last lines likely break where the exact
        // wrap will break them; at a wider width the old lines are shorter, and more are needed.
        const qreal wider = std::clamp(width / m_log.width(), 1.0, 100.0);
        const int first = int(std::max<qint64>(0, m_log.lineCount() - qint64(2 * lines * wider)));
        m_log.showWidth(width, advances ? advances.get() : m_advances.get(), first, INT_MAX);
    } else {
        m_log.showWidth(width, advances ? advances.get() : m_advances.get(), m_top, lines);
    }
    // The advances the log had are freed only now, so that new ones are never taken for them.
    if (advances)
        m_advances = std::move(advances);
    reanchor(anchor);
    if (!m_log.isExact())
        m_wrapTimer.start(m_log.isWrapBegun() ? 0 : kWidthSettledMs);
}

// The display lines changed as a whole: the view shows the same text at its top as before, or the
// end when it follows the end, and is painted whole.
void LogView::reanchor(int anchor)
{
    setTopLine(m_log.lineOf(anchor));
    wrapVisibleLines();
    // Changes not shown yet were counted in lines that are gone; this paint shows them.
    m_dirtyFrom = m_dirtyTo = -1;
    m_linesMoved = false;
    viewport()->update();
}

// While the display is provisional, a line that comes into view is wrapped at the view's width
// before it is shown. True when any had to be: the view is then painted whole.
bool LogView::wrapVisibleLines()
{
    if (m_placing)
        return false;
    bool changed = false;
    for (int round = 0; round < 4 && !m_log.isExact(); ++round) {
        const LogText::Change change = m_log.wrapLines(m_top, visibleLines() + 1);
        if (change.last < change.first)
            break;
        changed = true;
        setTopLine(m_top);
    }
    if (changed)
        viewport()->update();
    return changed;
}

// Sets the scroll range and the top line (the end's when following it) for a view that is then
// painted whole. The scroll bar's signals stay on: the scroll area keeps its own record of the
// value, and a value set behind its back would make the next scroll move the pixels wrongly.
void LogView::setTopLine(int line)
{
    auto* bar = static_cast<QuietScrollBar*>(verticalScrollBar());
    const bool follow = m_followEnd;
    m_placing = true;
    bar->hold();
    bar->setPageStep(visibleLines());
    bar->setSingleStep(1);
    bar->setRange(0, std::max(0, m_log.lineCount() - visibleLines()));
    bar->setValue(follow ? bar->maximum() : line);
    bar->release();
    m_placing = false;
    m_top = bar->value();
    m_followEnd = follow || m_top >= bar->maximum();
}

// One piece of the exact wrap; when it is whole it replaces the provisional lines.
void LogView::wrapPiece()
{
    m_wrapTimer.setInterval(0);
    const int anchor = m_log.lineStart(std::clamp(m_top, 0, m_log.lineCount() - 1));
    const bool done = m_log.wrapMore(QDeadlineTimer(kWrapPieceMs, Qt::PreciseTimer));
    if (done)
        reanchor(anchor);
    if (m_log.isExact())
        m_wrapTimer.stop();
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (std::max(1, viewport()->width() - 2 * kMargin) != int(m_log.width()))
        rewrap();
    else
        syncScrollRange();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange)
        m_lineImages.clear();
    // The constructor's own font is taken up by its first wrap.
    if (event->type() == QEvent::FontChange && m_advances)
        rewrap(true);
}

void LogView::scrollContentsBy(int, int dy)
{
    const int marginBefore = topMargin();
    m_top = verticalScrollBar()->value();
    if (m_placing || wrapVisibleLines())
        return;
    if (std::abs(dy) <= visibleLines())
        viewport()->scroll(0, dy * m_lineHeight + topMargin() - marginBefore);
    else
        viewport()->update();
}

QString LogView::displayLine(int line) const
{
    return logText().mid(m_log.lineStart(line), m_log.lineEnd(line) - m_log.lineStart(line));
}

// ---- painting ----

void LogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const int selFrom = selectionStart();
    const int selTo = selectionEnd();
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        painter.fillRect(area, palette().brush(QPalette::Base));
        const int first = std::max(m_top, m_top + FloorDiv(area.top() - topMargin(), m_lineHeight));
        const int last = std::min(m_log.lineCount() - 1, m_top + FloorDiv(area.bottom() - topMargin(), m_lineHeight));
        for (int line = first; line <= last; ++line)
            drawLine(painter, line, lineTop(line), area, selFrom, selTo);
    }

    painter.setClipping(false);
    const QRect caret = caretRect();
    if (!m_preedit.isEmpty()) {
        const QFontMetricsF metrics(font());
        const QRectF box(caret.left() + 1, caret.top(), metrics.horizontalAdvance(m_preedit), m_lineHeight);
        painter.fillRect(box, palette().brush(QPalette::Base));
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(box.left(), box.top() + m_ascent), m_preedit);
    } else if (m_caretOn && hasFocus() && event->region().intersects(caret)) {
        painter.fillRect(QRect(caret.left() + 1, caret.top(), 1, caret.height()), palette().brush(QPalette::Text));
    }
}

// A line drawn across the whole view, unselected, is drawn from its kept picture, made when first
// needed; the pictures kept are those of the lines lately in view, at the widths lately shown. A
// view too large to keep two screens of them draws every line.
void LogView::drawLine(QPainter& painter, int line, int y, const QRect& area, int selFrom, int selTo)
{
    const int start = m_log.lineStart(line);
    const int next = line + 1 < m_log.lineCount() ? m_log.lineStart(line + 1) : int(m_log.size());
    const int width = viewport()->width();
    const qreal ratio = viewport()->devicePixelRatioF();
    const qint64 bytes = qint64(std::ceil(width * ratio)) * qint64(std::ceil(m_lineHeight * ratio)) * 4;
    const qint64 screen = visibleLines() + 2;
    const size_t capacity = size_t(std::min(3 * screen, kLineImageBytes / std::max<qint64>(1, bytes)));
    const bool selected = selFrom < selTo && selFrom <= next && selTo >= start;
    if (selected || !m_preedit.isEmpty() || area.left() > 0 || area.right() < width - 1
        || capacity < size_t(2 * screen)) {
        paintLine(painter, line, y, area, selFrom, selTo);
        return;
    }
    const int group = int(palette().currentColorGroup());
    const quint64 edits = m_log.editCount();
    auto kept = std::find_if(m_lineImages.begin(), m_lineImages.end(), [&](const LineImage& l) {
        return l.start == start && l.next == next && l.edits == edits && l.group == group
               && l.image.deviceIndependentSize().toSize() == QSize(width, m_lineHeight)
               && l.image.devicePixelRatio() == ratio;
    });
    if (kept == m_lineImages.end()) {
        while (m_lineImages.size() >= capacity)
            m_lineImages.erase(std::min_element(m_lineImages.begin(), m_lineImages.end(),
                                                [](const LineImage& a, const LineImage& b) { return a.used < b.used; }));
        QPixmap image((QSizeF(width, m_lineHeight) * ratio).toSize());
        image.setDevicePixelRatio(ratio);
        QPainter linePainter(&image);
        linePainter.fillRect(QRect(0, 0, width, m_lineHeight), palette().brush(QPalette::Base));
        linePainter.setFont(font());
        paintLine(linePainter, line, 0, QRect(0, 0, width, m_lineHeight), selFrom, selTo);
        linePainter.end();
        m_lineImages.push_back({start, next, edits, group, std::move(image), 0});
        kept = m_lineImages.end() - 1;
    }
    kept->used = ++m_linesDrawn;
    painter.drawPixmap(0, y, kept->image);
}

// Draws the part of a line that lies in `area`: a reading appended to the last line draws itself
// alone, not the hundred characters in front of it.
void LogView::paintLine(QPainter& painter, int line, int y, const QRect& area, int selFrom, int selTo)
{
    const int start = m_log.lineStart(line);
    const int end = m_log.lineEnd(line);
    const QStringView text = QStringView(logText()).mid(start, end - start);
    const qreal baseline = y + m_ascent;
    const bool tabs = text.contains(u'\t');
    int from = start;
    int to = end;
    if (!tabs) {
        from = std::max(start, m_log.positionAt(line, area.left() - kMargin) - 1);
        to = std::min(end, m_log.positionAt(line, area.right() + 1 - kMargin) + 1);
    }
    auto drawText = [&] {
        if (from >= to)
            return;
        if (!tabs) {
            painter.drawText(QPointF(kMargin + m_log.xOf(from), baseline), text.mid(from - start, to - from).toString());
            return;
        }
        // Tabs go to the stops the wrapping counted with.
        qsizetype piece = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\t')
                continue;
            if (i > piece)
                painter.drawText(QPointF(kMargin + m_log.xOf(start + piece), baseline), text.mid(piece, i - piece).toString());
            piece = i + 1;
        }
    };
    painter.setPen(palette().color(QPalette::Text));
    drawText();
    if (selFrom >= selTo || selFrom > end || selTo < start)
        return;
    const int a = std::max(selFrom, start);
    const int b = std::min(selTo, end);
    const qreal left = kMargin + m_log.xOf(a);
    qreal right = kMargin + m_log.xOf(b);
    // A selected line break shows as a blank's width.
    if (selTo > end && end < logText().size() && logText().at(end) == u'\n')
        right += m_advances->of(u' ');
    if (right <= left)
        return;
    const QRectF box(left, y, right - left, m_lineHeight);
    painter.save();
    painter.fillRect(box, palette().brush(QPalette::Highlight));
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(palette().color(QPalette::HighlightedText));
    drawText();
    painter.restore();
}

QRect LogView::caretRect() const
{
    const int line = m_log.lineOf(m_cursor);
    const qreal x = m_log.xOf(m_cursor);
    return QRect(kMargin + int(std::floor(x)) - 1, lineTop(line), 3, m_lineHeight);
}

// ---- the user's side ----

int LogView::positionAt(const QPoint& point)
{
    const int line = std::clamp(m_top + FloorDiv(point.y() - topMargin(), m_lineHeight), 0, m_log.lineCount() - 1);
    return m_log.positionAt(line, point.x() - kMargin);
}

void LogView::setCursorPosition(int position, bool keepAnchor)
{
    position = int(std::clamp<qsizetype>(position, 0, m_log.size()));
    if (position > 0 && position < m_log.size() && logText().at(position).isLowSurrogate()
        && logText().at(position - 1).isHighSurrogate())
        --position;
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    viewport()->update();
    ensureCursorVisible();
    restartCaret();
}

QString LogView::selectedText() const
{
    return logText().mid(selectionStart(), selectionEnd() - selectionStart());
}

void LogView::selectAll()
{
    m_anchor = 0;
    m_cursor = int(m_log.size());
    viewport()->update();
    toSelectionClipboard();
}

void LogView::insertText(const QString& text)
{
    replaceSelection(text);
}

void LogView::copy()
{
    if (m_cursor != m_anchor)
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::cut()
{
    copy();
    if (m_cursor != m_anchor)
        replaceSelection(QString());
}

void LogView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        insertText(text);
}

void LogView::replaceSelection(const QString& text)
{
    const QString plain = WithPlainBreaks(text);
    const int from = selectionStart();
    const int to = selectionEnd();
    if (from == to && plain.isEmpty())
        return;
    noteChange(m_log.replace(from, to, plain));
    m_cursor = m_anchor = int(from + plain.size());
    userEdited();
}

void LogView::deleteAround(bool forward, bool word)
{
    if (m_cursor == m_anchor) {
        if (forward)
            moveCursor(word ? Move::WordRight : Move::Right, true);
        else
            moveCursor(word ? Move::WordLeft : Move::Left, true);
    }
    replaceSelection(QString());
}

void LogView::userEdited()
{
    m_wantX = -1;
    showChanges();
    viewport()->update();
    ensureCursorVisible();
    restartCaret();
}

void LogView::ensureCursorVisible()
{
    const int line = m_log.lineOf(m_cursor);
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() != std::max(0, m_log.lineCount() - visibleLines()))
        syncScrollRange();
    if (line < m_top)
        bar->setValue(line);
    else if (line >= m_top + visibleLines())
        bar->setValue(line - visibleLines() + 1);
}

void LogView::moveCursor(Move move, bool keepAnchor)
{
    const QString& text = logText();
    const int size = int(text.size());
    int p = m_cursor;
    const bool collapse = !keepAnchor && m_cursor != m_anchor;
    const int line = m_log.lineOf(p);
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    if (!vertical)
        m_wantX = -1;
    switch (move) {
    case Move::Left:
        if (collapse)
            p = selectionStart();
        else if (p > 0)
            p -= (p > 1 && text[p - 1].isLowSurrogate() && text[p - 2].isHighSurrogate()) ? 2 : 1;
        break;
    case Move::Right:
        if (collapse)
            p = selectionEnd();
        else if (p < size)
            p += (p + 1 < size && text[p].isHighSurrogate() && text[p + 1].isLowSurrogate()) ? 2 : 1;
        break;
    case Move::WordLeft:
        while (p > 0 && IsSpace(text[p - 1]))
            --p;
        while (p > 0 && !IsSpace(text[p - 1]))
            --p;
        break;
    case Move::WordRight:
        while (p < size && !IsSpace(text[p]))
            ++p;
        while (p < size && IsSpace(text[p]))
            ++p;
        break;
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown: {
        if (m_wantX < 0)
            m_wantX = m_log.xOf(p);
        const int page = visibleLines();
        const int lines = move == Move::Up ? -1 : move == Move::Down ? 1 : move == Move::PageUp ? -page : page;
        const int target = line + lines;
        p = target < 0 ? 0 : target >= m_log.lineCount() ? size : m_log.positionAt(target, m_wantX);
        if (move == Move::PageUp || move == Move::PageDown)
            verticalScrollBar()->setValue(m_top + lines);
        break;
    }
    case Move::LineStart:
        p = m_log.lineStart(line);
        break;
    case Move::LineEnd: {
        p = m_log.lineEnd(line);
        // At a wrap the caret would show on the next line; stay in front of the hanging blank.
        if (line + 1 < m_log.lineCount() && p == m_log.lineStart(line + 1) && p > m_log.lineStart(line)
            && IsSpace(text[p - 1]))
            --p;
        break;
    }
    case Move::Start:
        p = 0;
        break;
    case Move::End:
        p = size;
        break;
    }
    setCursorPosition(p, keepAnchor);
}

bool LogView::handleShortcut(QKeyEvent* event)
{
    struct Binding {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
        {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
        {QKeySequence::SelectStartOfLine, Move::LineStart, true},
        {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    for (const Binding& b : bindings) {
        if (event->matches(b.key)) {
            moveCursor(b.move, b.select);
            return true;
        }
    }
    if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        deleteAround(false, true);
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        deleteAround(true, true);
    else if (event->matches(QKeySequence::Delete))
        deleteAround(true, false);
    else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))
        deleteAround(false, false);
    else if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        replaceSelection(QStringLiteral("\n"));
    else
        return false;
    return true;
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (handleShortcut(event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool commandKey = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (!text.isEmpty() && !commandKey && (text.at(0).isPrint() || text.at(0) == u'\t')) {
        replaceSelection(text);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool LogView::event(QEvent* event)
{
    // The editing keys belong to the log while it has the focus, not to any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint()
                               && !(key->modifiers() & Qt::ControlModifier);
        for (QKeySequence::StandardKey k : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                            QKeySequence::SelectAll, QKeySequence::Delete,
                                            QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
                                            QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
                                            QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord}) {
            if (key->matches(k)) {
                event->accept();
                return true;
            }
        }
        if (printable) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_wantX = -1;
        setCursorPosition(positionAt(point), event->modifiers() & Qt::ShiftModifier);
        m_selecting = true;
        m_dragPoint = point;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        setCursorPosition(positionAt(point));
        if (!text.isEmpty())
            insertText(text);
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = event->position().toPoint();
    setCursorPosition(positionAt(m_dragPoint), true);
    // Outside the view the selection goes on scrolling while the button is held.
    if (m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height())
        m_dragScroll.start(50, this);
    else
        m_dragScroll.stop();
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        m_dragScroll.stop();
        toSelectionClipboard();
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selectWordAt(positionAt(event->position().toPoint()));
}

// A word here is what lies between blanks: one whole log entry.
void LogView::selectWordAt(int position)
{
    const QString& text = logText();
    int from = position;
    int to = position;
    while (from > 0 && !IsSpace(text[from - 1]))
        --from;
    while (to < text.size() && !IsSpace(text[to]))
        ++to;
    m_anchor = from;
    setCursorPosition(to, true);
    toSelectionClipboard();
}

void LogView::toSelectionClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && m_cursor != m_anchor)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const bool selection = m_cursor != m_anchor;
    // Undo is off in the log: the console's entries are not the user's to take back.
    menu.addAction(MenuText("&Undo", QKeySequence::Undo))->setEnabled(false);
    menu.addAction(MenuText("&Redo", QKeySequence::Redo))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(MenuText("Cu&t", QKeySequence::Cut), this, &LogView::cut)->setEnabled(selection);
    menu.addAction(MenuText("&Copy", QKeySequence::Copy), this, &LogView::copy)->setEnabled(selection);
    menu.addAction(MenuText("&Paste", QKeySequence::Paste), this, &LogView::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(MenuText("Delete"), this, [this] { replaceSelection(QString()); })->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(MenuText("Select All", QKeySequence::SelectAll), this, &LogView::selectAll)
        ->setEnabled(m_log.size() > 0);
    menu.exec(event->globalPos());
}

void LogView::restartCaret()
{
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_caretTimer.start(flash / 2, this);
    else
        m_caretTimer.stop();
    viewport()->update(caretRect());
}

void LogView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaret();
}

void LogView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_caretTimer.stop();
    m_caretOn = false;
    viewport()->update(caretRect());
}

void LogView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_caretTimer.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update(caretRect());
    } else if (event->timerId() == m_dragScroll.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (m_dragPoint.y() < 0 ? -1 : 1));
        m_cursor = positionAt(m_dragPoint);
        viewport()->update();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void LogView::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->replacementLength() > 0 && m_cursor == m_anchor) {
        m_anchor = int(std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_log.size()));
        m_cursor = int(std::clamp<qsizetype>(m_anchor + event->replacementLength(), 0, m_log.size()));
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0)
        replaceSelection(event->commitString());
    m_preedit = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const int line = m_log.lineOf(m_cursor);
    const int start = m_log.lineStart(line);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return m_cursor - start;
    case Qt::ImAnchorPosition:
        return std::clamp(m_anchor - start, 0, m_log.lineEnd(line) - start);
    case Qt::ImSurroundingText:
        return displayLine(line);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

#include "moc_logview.cpp"
