#include "support/logview_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

bool SettleLog(const LogView& log)
{
    QElapsedTimer timer;
    timer.start();
    while (log.hasPendingAppends() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return !log.hasPendingAppends();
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

QImage PaintedLog(LogView& log)
{
    SettleLog(log);
    // The caret blinks; a view without focus draws none.
    if (log.hasFocus())
        log.clearFocus();
    QCoreApplication::processEvents();
    return log.grab().toImage();
}

QImage PaintedFreshLog(const LogView& log)
{
    LogView fresh;
    fresh.setFont(log.font());
    fresh.resize(log.size());
    fresh.appendToLastLine(log.logText());
    fresh.show();
    QTest::qWaitForWindowExposed(&fresh);
    SettleLog(fresh);
    fresh.verticalScrollBar()->setValue(log.verticalScrollBar()->value());
    return PaintedLog(fresh);
}
