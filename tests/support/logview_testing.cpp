#include "support/logview_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

QFont ProportionalLogFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    return font;
}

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

QString FillLog(LogView& log, int entries)
{
    QString expected;
    for (int i = 0; i < entries; ++i) {
        const QString entry = QString::number(i % 1000 + 0.5, 'f', 3) + QStringLiteral("m(0.025s) ");
        log.appendToLastLine(entry);
        expected += entry;
    }
    SettleLog(log);
    return expected;
}

// What is on screen, taken from the window's backing store: QWidget::grab() would paint the view
// afresh, hiding whatever its partial repaints left behind.
QImage PaintedLog(LogView& log)
{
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
    return log.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage PaintedFreshLog(const LogView& log)
{
    LogView fresh;
    fresh.setFont(log.font());
    fresh.resize(log.size());
    fresh.appendToLastLine(log.logText());
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh) || !SettleLog(fresh))
        return {};
    fresh.verticalScrollBar()->setValue(log.verticalScrollBar()->value());
    return PaintedLog(fresh);
}
