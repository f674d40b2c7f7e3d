#include "ranging/logview.h"

#include "ranging/framepacer.h"
#include "ranging/logaccessible.h"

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
#include <limits>
#include <optional>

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

// The display line a caret at a position shows on: at a soft wrap the later line, or the earlier one
// when it was put at that line's end.
int ShownLineOf(const LogText& text, qsizetype position, bool atLineEnd)
{
    const int line = text.lineOf(position);
    if (atLineEnd && line > 0 && text.lineStart(line) == position && text.lineEnd(line - 1) == position)
        return line - 1;
    return line;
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

// The log's text around the caret with the text being composed in it, wrapped as typed text would
// be. Display lines [first, first + lines) show its lines; the log's lines from `resume` on follow.
struct LogView::Composition {
    LogText text;
    qsizetype offset = 0;  // where `text` starts in the log
    qsizetype at = 0;      // where the composing text starts in `text`
    qsizetype length = 0;
    int first = 0;
    int lines = 0;
    int resume = 0;
    std::vector<Format> formats;  // in `text`

    int lineDelta() const { return first + lines - resume; }
    // The text, and the line of it, that a display line shows.
    std::pair<const LogText*, int> shown(const LogText& log, int line) const
    {
        if (line < first)
            return {&log, line};
        if (line < first + lines)
            return {&text, line - first};
        return {&log, line - lineDelta()};
    }
    // A position of the log in `text`, clamped to it; at the caret, in front of the composing text.
    qsizetype toText(qsizetype position) const
    {
        return std::clamp<qsizetype>(position - offset + (position > offset + at ? length : 0), 0, text.size());
    }
    // A position of `text` in the log; inside the composing text, the caret.
    qsizetype toLog(qsizetype position) const
    {
        return offset + (position <= at ? position : std::max(at, position - length));
    }
};

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    LogAccessible::install();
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
    const LogAccessibleStep accessible(this, at, at);
    const qsizetype before = m_log.size();
    noteChange(m_log.append(s));
    adjustForEdit(at, 0, m_log.size() - before);
}

void LogView::clearLog()
{
    const LogAccessibleStep accessible(this, 0, m_log.size());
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
    auto adjust = [&](qsizetype& p) {
        if (p >= at + removed && (removed > 0 || p >= at))
            p += added - removed;
        else if (p > at)
            p = at;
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
    // The text being composed moves the display lines after it, which updateLines() does not know.
    if (!m_preedit.isEmpty())
        viewport()->update();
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
    return (m_top == 0 ? kMargin : 0) - (m_preedit.isEmpty() ? 0 : m_composeShift * m_lineHeight);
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
    const qsizetype anchor = m_log.lineStart(std::clamp(m_top, 0, m_log.lineCount() - 1));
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
void LogView::reanchor(qsizetype anchor)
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
    const qsizetype anchor = m_log.lineStart(std::clamp(m_top, 0, m_log.lineCount() - 1));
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
    const qsizetype selFrom = selectionStart();
    const qsizetype selTo = selectionEnd();
    // Without text being composed the display is the log's own lines, and nothing more is laid out.
    std::optional<Composition> composing;
    if (!m_preedit.isEmpty())
        composing = composition();
    const int lineCount = m_log.lineCount() + (composing ? composing->lineDelta() : 0);
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        painter.fillRect(area, palette().brush(QPalette::Base));
        const int first = std::max(m_top, m_top + FloorDiv(area.top() - topMargin(), m_lineHeight));
        const int last = std::min(lineCount - 1, m_top + FloorDiv(area.bottom() - topMargin(), m_lineHeight));
        for (int line = first; line <= last; ++line) {
            const auto [text, shown] = composing ? composing->shown(m_log, line) : std::pair(&m_log, line);
            if (text == &m_log)
                drawLine(painter, shown, lineTop(line), area, selFrom, selTo);
            else
                paintLine(painter, *text, shown, lineTop(line), area, composing->toText(selFrom),
                          composing->toText(selTo), composing->formats);
        }
    }

    painter.setClipping(false);
    const QRect caret = caretRect();
    const bool caretShown = m_preedit.isEmpty() || m_preeditCursorShown;
    if (caretShown && m_caretOn && hasFocus() && event->region().intersects(caret))
        painter.fillRect(QRect(caret.left() + 1, caret.top(), 1, caret.height()), palette().brush(QPalette::Text));
}

// A line drawn across the whole view, unselected, is drawn from its kept picture, made when first
// needed; the pictures kept are those of the lines lately in view, at the widths lately shown. A
// view too large to keep two screens of them draws every line.
void LogView::drawLine(QPainter& painter, int line, int y, const QRect& area, qsizetype selFrom, qsizetype selTo)
{
    const qsizetype start = m_log.lineStart(line);
    const qsizetype next = line + 1 < m_log.lineCount() ? m_log.lineStart(line + 1) : m_log.size();
    const int width = viewport()->width();
    const qreal ratio = viewport()->devicePixelRatioF();
    const qint64 bytes = qint64(std::ceil(width * ratio)) * qint64(std::ceil(m_lineHeight * ratio)) * 4;
    const qint64 screen = visibleLines() + 2;
    const size_t capacity = size_t(std::min(3 * screen, kLineImageBytes / std::max<qint64>(1, bytes)));
    const bool selected = selFrom < selTo && selFrom <= next && selTo >= start;
    if (selected || !m_preedit.isEmpty() || area.left() > 0 || area.right() < width - 1
        || capacity < size_t(2 * screen)) {
        paintLine(painter, m_log, line, y, area, selFrom, selTo);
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
        paintLine(linePainter, m_log, line, 0, QRect(0, 0, width, m_lineHeight), selFrom, selTo);
        linePainter.end();
        m_lineImages.push_back({start, next, edits, group, std::move(image), 0});
        kept = m_lineImages.end() - 1;
    }
    kept->used = ++m_linesDrawn;
    painter.drawPixmap(0, y, kept->image);
}

// Draws the part of a display line of `log` that lies in `area`: a reading appended to the last line
// draws itself alone, not the hundred characters in front of it. Selected characters are drawn as
// selected wherever they are, the blanks hanging at a wrap too.
void LogView::paintLine(QPainter& painter, const LogText& log, int line, int y, const QRect& area, qsizetype selFrom,
                        qsizetype selTo, const std::vector<Format>& formats)
{
    const QString& all = log.text();
    const qsizetype start = log.lineStart(line);
    const qsizetype end = log.lineEnd(line);
    const qreal baseline = y + m_ascent;
    qsizetype from = start;
    qsizetype to = end;
    // A glyph may reach into its neighbours' places: one character more on each side. With tabs, the
    // whole line.
    if (!QStringView(all).mid(start, end - start).contains(u'\t')) {
        from = std::max(start, log.positionAt(line, area.left() - kMargin) - 1);
        to = std::min(end, log.positionAt(line, area.right() + 1 - kMargin) + 1);
        from -= SplitsPair(all, from) ? 1 : 0;
        to += SplitsPair(all, to) ? 1 : 0;
    }
    auto formatAt = [&](qsizetype i) -> const QTextCharFormat* {
        for (const Format& f : formats)
            if (f.from <= i && i < f.to)
                return &f.format;
        return nullptr;
    };
    auto formatEdge = [&](qsizetype i) {
        return std::any_of(formats.begin(), formats.end(), [i](const Format& f) { return f.from == i || f.to == i; });
    };
    auto xOf = [&](qsizetype position) { return kMargin + log.xOf(position, line); };
    for (const Format& f : formats) {
        if (f.format.hasProperty(QTextFormat::BackgroundBrush) && f.from < end && f.to > start)
            painter.fillRect(QRectF(QPointF(xOf(std::max(f.from, start)), y),
                                    QPointF(xOf(std::min(f.to, end)), y + m_lineHeight)),
                             f.format.background());
    }
    // Drawn in pieces that end at tabs, which go to the stops the wrapping counted with, and where
    // the composing text's formats change.
    auto drawText = [&](const QColor* color) {
        qsizetype piece = from;
        for (qsizetype i = from; i <= to; ++i) {
            const bool tab = i < to && all[i] == u'\t';
            if (i < to && !tab && !(i > piece && formatEdge(i)))
                continue;
            if (i > piece) {
                const QTextCharFormat* format = formatAt(piece);
                const bool underline = format
                                       && (format->fontUnderline()
                                           || format->underlineStyle() != QTextCharFormat::NoUnderline);
                if (underline) {
                    QFont underlined = font();
                    underlined.setUnderline(true);
                    painter.setFont(underlined);
                }
                painter.setPen(color ? *color
                               : format && format->hasProperty(QTextFormat::ForegroundBrush)
                                   ? format->foreground().color()
                                   : palette().color(QPalette::Text));
                painter.drawText(QPointF(xOf(piece), baseline), all.mid(piece, i - piece));
                if (underline)
                    painter.setFont(font());
            }
            piece = tab ? i + 1 : i;
        }
    };
    drawText(nullptr);
    if (selFrom >= selTo || selFrom > end || selTo < start)
        return;
    const qreal left = xOf(std::max(selFrom, start));
    qreal right = xOf(std::min(selTo, end));
    // A selected line break shows as a blank's width.
    if (selTo > end && end < all.size() && all[end] == u'\n')
        right += m_advances->of(u' ');
    if (right <= left)
        return;
    const QRectF box(left, y, right - left, m_lineHeight);
    const QColor highlighted = palette().color(QPalette::HighlightedText);
    painter.save();
    painter.fillRect(box, palette().brush(QPalette::Highlight));
    painter.setClipRect(box, Qt::IntersectClip);
    drawText(&highlighted);
    painter.restore();
}

QRectF LogView::positionRect(qsizetype position) const
{
    return QRectF(kMargin + m_log.xOf(position), lineTop(m_log.lineOf(position)), 0, m_lineHeight);
}

// The caret on a display line at x; past the edge, where blanks hang, it stays at the edge.
QRect LogView::caretBox(int line, qreal x) const
{
    return QRect(kMargin + int(std::floor(std::min(x, m_log.width()))) - 1, lineTop(line), 3, m_lineHeight);
}

// While text is composed, the caret is the input method's cursor in it.
QRect LogView::caretRect() const
{
    if (m_preedit.isEmpty()) {
        const int line = cursorLine();
        return caretBox(line, m_log.xOf(m_cursor, line));
    }
    const Composition c = composition();
    const qsizetype position = c.at + m_preeditCursor;
    const int line = ShownLineOf(c.text, position, m_preeditCursor > 0);
    return caretBox(c.first + line, c.text.xOf(position, line));
}

int LogView::cursorLine() const
{
    return ShownLineOf(m_log, m_cursor, m_cursorAtLineEnd);
}

bool LogView::wrapsSoftly(int line) const
{
    return line + 1 < m_log.lineCount() && m_log.lineEnd(line) == m_log.lineStart(line + 1);
}

// Lays out the text being composed in place: the log's lines from two above the caret's (an insertion
// at a line's start can let those take more text) until a line starts where a line of the log
// starts, from where the wrapping is the log's own. A few lines nearly always reach that.
LogView::Composition LogView::composition() const
{
    Composition c;
    const int caretLine = m_log.lineOf(m_cursor);
    c.first = caretLine;
    for (int i = 0; i < 2 && c.first > 0 && wrapsSoftly(c.first - 1); ++i)
        --c.first;
    c.offset = m_log.lineStart(c.first);
    c.at = m_cursor - c.offset;
    c.length = m_preedit.size();
    QString composed = m_preedit;
    for (QChar& ch : composed)
        if (ch == u'\n' || ch == u'\r' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = u' ';
    for (const Format& f : m_preeditFormats)
        c.formats.push_back({c.at + f.from, c.at + f.to, f.format});
    const QStringView log(logText());
    for (const qsizetype reach : {qsizetype(3), visibleLines() + c.length + 3}) {
        const int last = int(std::min<qsizetype>(m_log.lineCount() - 1, caretLine + reach));
        const qsizetype end = last + 1 < m_log.lineCount() ? m_log.lineStart(last + 1) : m_log.size();
        QString shown;
        shown.reserve(end - c.offset + c.length);
        shown += log.mid(c.offset, c.at);
        shown += composed;
        shown += log.mid(m_cursor, end - m_cursor);
        c.text = LogText();
        c.text.append(shown);
        c.text.setWidth(m_log.width(), m_advances.get());
        c.lines = c.text.lineCount();
        c.resume = last + 1;
        for (int i = 1; i < c.text.lineCount(); ++i) {
            const qsizetype start = c.text.lineStart(i);
            if (start < c.at + c.length)
                continue;
            const int logLine = m_log.lineOf(c.toLog(start));
            if (m_log.lineStart(logLine) == c.toLog(start)) {
                c.lines = i;
                c.resume = logLine;
                return c;
            }
        }
        if (c.resume >= m_log.lineCount())
            break;
    }
    return c;
}

// Keeps the composing cursor in sight as the caret is kept. Past the end of the log, where the scroll
// range ends, the view shows the lines the composing text adds by moving the display up.
void LogView::showComposingCursor()
{
    m_composeShift = 0;
    if (m_preedit.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() != std::max(0, m_log.lineCount() - visibleLines()))
        syncScrollRange();
    const int line = m_top + FloorDiv(caretRect().top() - topMargin(), m_lineHeight);
    if (line < m_top) {
        bar->setValue(line);
    } else if (line >= m_top + visibleLines()) {
        const int top = line - visibleLines() + 1;
        bar->setValue(top);
        m_composeShift = std::max(0, top - bar->value());
    }
}

// ---- the user's side ----

// Where a click at x on a display line puts the caret, as a plain text edit does: right of a line
// that wraps after a blank, in front of that blank, so that typing goes to the end of the entry there;
// right of a wrap inside a word, at the line's end, still shown on that line.
LogView::Place LogView::placeOnLine(int line, qreal x) const
{
    const qsizetype position = m_log.positionAt(line, x);
    if (position != m_log.lineEnd(line) || !wrapsSoftly(line))
        return {position};
    if (position > m_log.lineStart(line) && IsSpace(logText()[position - 1]))
        return {position - 1};
    return {position, true};
}

qsizetype LogView::positionAt(const QPoint& point) const
{
    return placeAt(point).position;
}

LogView::Place LogView::placeAt(const QPoint& point) const
{
    std::optional<Composition> composing;
    if (!m_preedit.isEmpty())
        composing = composition();
    const int lineCount = m_log.lineCount() + (composing ? composing->lineDelta() : 0);
    const int line = std::clamp(m_top + FloorDiv(point.y() - topMargin(), m_lineHeight), 0, lineCount - 1);
    const qreal x = point.x() - kMargin;
    if (!composing)
        return placeOnLine(line, x);
    const auto [text, shown] = composing->shown(m_log, line);
    return text == &m_log ? placeOnLine(shown, x) : Place{composing->toLog(text->positionAt(shown, x))};
}

void LogView::setCursorPosition(qsizetype position, bool keepAnchor)
{
    placeCursor({position}, keepAnchor);
}

void LogView::placeCursor(Place place, bool keepAnchor)
{
    const LogAccessibleStep accessible(this);
    qsizetype position = std::clamp<qsizetype>(place.position, 0, m_log.size());
    if (SplitsPair(logText(), position))
        --position;
    m_cursor = position;
    m_cursorAtLineEnd = place.atLineEnd;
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
    const LogAccessibleStep accessible(this);
    m_anchor = 0;
    m_cursor = m_log.size();
    m_cursorAtLineEnd = false;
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
    if (m_cursor == m_anchor && text.isEmpty())
        return;
    const LogAccessibleStep accessible(this);
    m_cursor = m_anchor = editRange(selectionStart(), selectionEnd(), text);
    userEdited();
}

// The user's edit of [from, to), taken in whole characters as the log takes it. The caret and the
// anchor keep their place in the text around it. Returns where the new text ends, past the character
// it completes when it ends in the first half of a pair.
qsizetype LogView::editRange(qsizetype from, qsizetype to, const QString& text)
{
    const QString plain = WithPlainBreaks(text);
    const auto [start, end] = m_log.replacedRange(from, to);
    const LogAccessibleStep accessible(this, start, end);
    noteChange(m_log.replace(start, end, plain));
    adjustForEdit(start, end - start, plain.size());
    m_cursorAtLineEnd = false;
    for (qsizetype* p : {&m_cursor, &m_anchor})
        *p += SplitsPair(logText(), *p) ? 1 : 0;
    const qsizetype after = start + plain.size();
    return SplitsPair(logText(), after) ? after + 1 : after;
}

void LogView::replaceRange(qsizetype from, qsizetype to, const QString& text)
{
    from = std::clamp<qsizetype>(from, 0, m_log.size());
    to = std::clamp<qsizetype>(to, from, m_log.size());
    const auto [start, end] = m_log.replacedRange(from, to);
    const QString plain = WithPlainBreaks(text);
    if (start == end && plain.isEmpty())
        return;
    const LogAccessibleStep accessible(this, start, end);
    noteChange(m_log.replace(start, end, plain));
    // As in a text edit: the removal, then the insertion, each moving the caret and the anchor.
    adjustForEdit(start, end - start, 0);
    adjustForEdit(start, 0, plain.size());
    m_cursorAtLineEnd = false;
}

void LogView::deleteAround(bool forward, bool word)
{
    // The character selected here to be deleted is no selection of the user's.
    const LogAccessibleStep accessible(this);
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
    ensureLineVisible(cursorLine());
}

void LogView::ensureVisible(qsizetype position)
{
    ensureLineVisible(m_log.lineOf(position));
}

void LogView::ensureLineVisible(int line)
{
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
    const qsizetype size = text.size();
    Place place{m_cursor};
    qsizetype& p = place.position;
    const bool collapse = !keepAnchor && m_cursor != m_anchor;
    const int line = cursorLine();
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    if (!vertical)
        m_wantX = -1;
    switch (move) {
    case Move::Left:
        if (collapse)
            p = selectionStart();
        else if (p > 0)
            p -= SplitsPair(text, p - 1) ? 2 : 1;
        break;
    case Move::Right:
        if (collapse)
            p = selectionEnd();
        else if (p < size)
            p += SplitsPair(text, p + 1) ? 2 : 1;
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
        // The column is kept from where a run of vertical moves began, and each move lands where a
        // click at that column would.
        if (m_wantX < 0)
            m_wantX = m_log.xOf(p, line);
        const bool page = move == Move::PageUp || move == Move::PageDown;
        const int step = page ? visibleLines() : 1;
        const int lines = move == Move::Up || move == Move::PageUp ? -step : step;
        const int target = line + lines;
        if (target >= 0 && target < m_log.lineCount())
            place = placeOnLine(target, m_wantX);
        else if (page)
            place = {target < 0 ? 0 : size};
        else  // as in a plain text edit, Up on the first line and Down on the last stay
            place.atLineEnd = m_cursorAtLineEnd;
        if (page)
            verticalScrollBar()->setValue(m_top + lines);
        break;
    }
    case Move::LineStart:
        p = m_log.lineStart(line);
        break;
    case Move::LineEnd:
        place = placeOnLine(line, std::numeric_limits<qreal>::max());
        break;
    case Move::Start:
        p = 0;
        break;
    case Move::End:
        p = size;
        break;
    }
    placeCursor(place, keepAnchor);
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
    // A click ends the composing, as the input method decides.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (event->button() == Qt::LeftButton) {
        m_wantX = -1;
        placeCursor(placeAt(point), event->modifiers() & Qt::ShiftModifier);
        m_selecting = true;
        m_dragPoint = point;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        placeCursor(placeAt(point), false);
        if (!text.isEmpty())
            insertText(text);
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = event->position().toPoint();
    placeCursor(placeAt(m_dragPoint), true);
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
void LogView::selectWordAt(qsizetype position)
{
    const QString& text = logText();
    qsizetype from = position;
    qsizetype to = position;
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
    updateMicroFocus();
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
        const LogAccessibleStep accessible(this);
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (m_dragPoint.y() < 0 ? -1 : 1));
        const Place place = placeAt(m_dragPoint);
        m_cursor = place.position;
        m_cursorAtLineEnd = place.atLineEnd;
        viewport()->update();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void LogView::inputMethodEvent(QInputMethodEvent* event)
{
    const QString& commit = event->commitString();
    const bool input = !commit.isEmpty() || event->preeditString() != m_preedit || event->replacementLength() > 0;
    if (!input && event->attributes().isEmpty()) {
        event->ignore();
        return;
    }
    const LogAccessibleStep accessible(this);
    // As in a plain text edit, what the input method gives takes the selection's place.
    if (input && m_cursor != m_anchor)
        replaceSelection(QString());
    // The replacement is relative to the caret; the caret keeps its place in the text around it.
    const qsizetype from = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_log.size());
    const qsizetype to = std::clamp<qsizetype>(from + event->replacementLength(), from, m_log.size());
    if (!commit.isEmpty() || from < to) {
        editRange(from, to, commit);
        userEdited();
    }

    m_preedit = event->preeditString();
    m_preeditCursor = m_preedit.size();
    m_preeditCursorShown = true;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = std::clamp<qsizetype>(a.start, 0, m_preedit.size());
            m_preeditCursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            const qsizetype start = std::clamp<qsizetype>(a.start, 0, m_preedit.size());
            const qsizetype end = std::clamp<qsizetype>(qsizetype(a.start) + a.length, start, m_preedit.size());
            if (format.isValid() && start < end)
                m_preeditFormats.push_back({start, end, format});
        }
    }
    showComposingCursor();
    viewport()->update();
    restartCaret();
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const int line = cursorLine();
    const qsizetype start = m_log.lineStart(line);
    // The input method's positions are ints, relative to the caret's display line.
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return ClampedToInt(m_cursor - start);
    case Qt::ImAnchorPosition:
        return ClampedToInt(std::clamp<qsizetype>(m_anchor - start, 0, m_log.lineEnd(line) - start));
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
