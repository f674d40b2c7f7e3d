#pragma once
// Turning a measurement reply into a reading, its texts, its log entry, its window test and its point.
#include <QByteArray>
#include <QChar>
#include <QString>

// The factors of the display units, from the module's metres.
constexpr double kFeetPerMetre = 3.28084;
constexpr double kMillimetresPerMetre = 1000.0;
// The farthest distance the module measures, in metres.
constexpr double kModuleFarthestMetres = 120.0;

// Distance in metres between ":" and "m"; 0.0 when it does not convert.
double ParseDistance(const QByteArray& packet, QChar decimalSeparator);

struct Reading {
    double value = 0.0;  // display unit, unrounded
    QString text;        // "0.000" form plus "m", "ft" or "mm"
};
Reading MakeReading(double distance, double unitFactor, double offset, QChar decimalSeparator);

double ReplySeconds(qint64 replyTick, qint64 sendTick);
QString ReplyTimeText(double seconds, QChar decimalSeparator);  // "0.000" form plus "s"

// The log entry chosen by the log format (exact comparison).
QString LogEntry(const QString& logFormat, const QString& readingText, const QString& replyTimeText, int count);
// "<date-time> - <count> 检测到异常！"
QString AlarmLine(const QString& dateTimeText, int count);
// "<date-time>   测量失败！"
QString FailureLine(const QString& dateTimeText);

enum class WindowResult { Inside, Outside, Alarm };
// Updates the run of consecutive out-of-window readings; Alarm resets it.
WindowResult CheckWindow(double reading, bool guardOn, double maxDistance, double minDistance,
                         int& abnormalCount, int triggerCount);

struct PlotPoint {
    bool add = false;         // no point for an unknown plot mode
    double x = 0.0;
    double y = 0.0;
    bool moveWindow = false;  // the bottom axis follows: [x - 200, x]
};
PlotPoint PointFor(int plotMode, int measureCount, double elapsedTotal, double reading, double replySeconds);
