#include "support/logview_testing.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <cmath>

// Polls in 5 ms slices for up to 10 s, then runs one more full pass so that events posted during
// the last slice are handled too; the result is only a second check of the pending flags.
bool SettleLog(const LogView& log)
{
    QElapsedTimer timer;
    timer.start();
    auto pending = [&] { return log.hasPendingAppends() || log.hasPendingWrap(); };
    while (pending() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return !pending();
}

// Walks the log text alongside the display lines: a '\n' right after a line's end is a hard break
// and is put back, otherwise the line ended at a wrap and nothing is added. For "ab\ncd" shown as
// "ab" and "cd", at reaches 2, finds '\n', appends it and moves to 3, then ends at 5.
QString JoinedDisplay(const LogView& log)
{
    QString out;
    qsizetype at = 0;
    for (int i = 0; i < log.displayLineCount(); ++i) {
        const QString line = log.displayLine(i);
        out += line;
        at += line.size();
        if (at < log.logText().size() && log.logText()[at] == u'\n') {
            out += u'\n';
            ++at;
        }
    }
    return out;
}

// Same walk as JoinedDisplay, recording offsets instead of text; "ab\ncd" gives [0,2) and [3,5),
// with the skipped '\n' in neither range.
std::vector<std::pair<qsizetype, qsizetype>> DisplayLineRanges(const LogView& log)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype at = 0;
    for (int i = 0; i < log.displayLineCount(); ++i) {
        const qsizetype size = log.displayLine(i).size();
        ranges.emplace_back(at, at + size);
        at += size;
        if (at < log.logText().size() && log.logText()[at] == u'\n')
            ++at;
    }
    return ranges;
}

QString FillLog(LogView& log, int entries)
{
    QString expected;
    for (int i = 0; i < entries; ++i) {
        // i % 1000 + 0.5 printed with three decimals runs from "0.500" to "999.500", so entries
        // differ in width; i = 12 gives "12.500m(0.025s) ".
        const QString entry = QString::number(i % 1000 + 0.5, 'f', 3) + QStringLiteral("m(0.025s) ");
        log.appendToLastLine(entry);
        expected += entry;
    }
    // The text is returned whether or not the view settled.
    SettleLog(log);
    return expected;
}

// What is on screen, taken from the window's backing store: QWidget::grab() would paint the view
// afresh, hiding whatever its partial repaints left behind.
QImage PaintedLog(LogView& log)
{
    // Settling first makes sure the grab shows every append and the finished wrap.
    SettleLog(log);
    // The caret blinks; a view without focus draws none.
    if (log.hasFocus())
        log.clearFocus();
    // Repaints reach the backing store on the window's update requests, which come on a timer.
    QTest::qWait(30);
    QWidget* window = log.window();
    const QPoint at = log.mapTo(window, QPoint(0, 0));
    if (QScreen* screen = window->screen()) {
        const QImage shown = screen->grabWindow(window->winId(), at.x(), at.y(), log.width(), log.height()).toImage();
        if (!shown.isNull())
            return shown.convertToFormat(QImage::Format_RGB32);
    }
    // Falls back to a fresh widget rendering when the window has no screen or the grab came back
    // empty.
    return log.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Returns a null image when the fresh view is never exposed or never settles.
QImage PaintedFreshLog(const LogView& log)
{
    LogView fresh;
    fresh.setFont(log.font());
    fresh.resize(log.size());
    fresh.appendToLastLine(log.logText());
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh) || !SettleLog(fresh))
        return {};
    // The scroll position is copied only after settling, once the wrap has fixed the scroll range;
    // with the same font, size and text the same value should show the same first line.
    fresh.verticalScrollBar()->setValue(log.verticalScrollBar()->value());
    return PaintedLog(fresh);
}

namespace {

constexpr int kLogMargin = 4;  // the view's margin around its text, shown above the first line only

int LogLineHeight(const LogView& log)
{
    return QFontMetrics(log.font()).lineSpacing();
}

int LogTopMargin(const LogView& log)
{
    return log.firstVisibleLine() == 0 ? kLogMargin : 0;
}

} // namespace

// No shaping and no kerning are asked for, so each character is laid out with its own advance,
// whatever its neighbours.
QFont ProportionalLogFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    return font;
}

// Returns nullptr when the window is never exposed; a failure to settle is ignored.
std::unique_ptr<LogView> FreshLogLike(const LogView& like, const QString& text)
{
    auto fresh = std::make_unique<LogView>();
    fresh->setFont(like.font());
    fresh->resize(like.size());
    fresh->appendToLastLine(text);
    fresh->show();
    if (!QTest::qWaitForWindowExposed(fresh.get()))
        return nullptr;
    SettleLog(*fresh);
    return fresh;
}

QRectF CaretRectangle(const LogView& log)
{
    // The reply is in the widget's coordinates; shifting it by the viewport's offset gives
    // viewport coordinates.
    const QRectF rect = static_cast<const QWidget&>(log).inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    return rect.translated(-log.viewport()->pos());
}

int DisplayLineAt(const LogView& log, qreal y)
{
    return log.firstVisibleLine() + int(std::floor((y - LogTopMargin(log)) / LogLineHeight(log)));
}

int CaretLine(const LogView& log)
{
    return DisplayLineAt(log, CaretRectangle(log).center().y());
}

QPoint PointOnLine(const LogView& log, int line, qreal x)
{
    const int height = LogLineHeight(log);
    return QPoint(kLogMargin + int(x), LogTopMargin(log) + (line - log.firstVisibleLine()) * height + height / 2);
}
