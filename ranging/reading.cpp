/*
 * Turns a measurement reply into a reading and builds the texts, log entry, window test and plot
 * point that belong to it. ParseDistance cuts the metres out of the reply, MakeReading converts
 * them to the display unit and formats them, and the other functions work from those results.
 * CheckWindow is the only function with state, kept in the abnormal count that the caller owns.
 */
#include "ranging/reading.h"

#include "common/conversions.h"
#include "ranging/protocol.h"

double ParseDistance(const QByteArray& packet, QChar decimalSeparator)
{
    double distance = 0.0;
    // Latin-1 keeps every byte as one character: a garbled reply fails the conversion, never
    // turns into digits.
    if (!TryStrToFloat(QString::fromLatin1(ExtractBetween(packet, ":", "m")), decimalSeparator, distance))
        return 0.0;
    return distance;
}

Reading MakeReading(double distance, double unitFactor, double offset, QChar decimalSeparator)
{
    Reading r;
    QString suffix;
    // Exact comparisons on purpose: the factor is only ever one of three literals.
    if (unitFactor == 1.0) {
        // The offset is added after the unit conversion, so it is taken in display units: distance
        // 2.0, factor 1000 and offset 5 give 2005.000mm.
        r.value = distance + offset;
        suffix = QStringLiteral("m");
    } else {
        r.value = distance * unitFactor + offset;
        // Any factor other than 1 and 1000 is labelled as feet.
        suffix = unitFactor == 1000.0 ? QStringLiteral("mm") : QStringLiteral("ft");
    }
    r.text = FormatFixed3(r.value, decimalSeparator) + suffix;
    return r;
}

double ReplySeconds(qint64 replyTick, qint64 sendTick)
{
    // The tick difference is divided by 1000, so 1534 gives 1.534.
    return static_cast<double>(replyTick - sendTick) / 1000.0;
}

QString ReplyTimeText(double seconds, QChar decimalSeparator)
{
    return FormatFixed3(seconds, decimalSeparator) + QLatin1Char('s');
}

QString LogEntry(const QString& logFormat, const QString& readingText, const QString& replyTimeText, int count)
{
    if (logFormat == QLatin1String("DD.DDD")) return readingText + QLatin1Char(' ');
    if (logFormat == QLatin1String("DD.DDD(TT.TTT)"))
        return readingText + QLatin1Char('(') + replyTimeText + QLatin1String(") ");
    // Any format text other than the two above logs the count in brackets.
    return readingText + QLatin1Char('(') + QString::number(count) + QLatin1String(") ");
}

QString AlarmLine(const QString& dateTimeText, int count)
{
    return dateTimeText + QLatin1String(" - ") + QString::number(count) + QStringLiteral(" 检测到异常！");
}

QString FailureLine(const QString& dateTimeText)
{
    return dateTimeText + QStringLiteral("   测量失败！");
}

WindowResult CheckWindow(double reading, bool guardOn, double maxDistance, double minDistance,
                         int& abnormalCount, int triggerCount)
{
    // The monitoring switch gates the upper bound only.
    const bool outside = (guardOn && reading > maxDistance) || reading < minDistance;
    if (!outside) {
        abnormalCount = 0;
        return WindowResult::Inside;
    }
    ++abnormalCount;
    // With triggerCount 3, the first two outside readings return Outside with counts 1 and 2, and
    // the third returns Alarm and resets the count to 0. A triggerCount of 1 or less raises Alarm
    // on every outside reading.
    if (abnormalCount >= triggerCount) {
        abnormalCount = 0;
        return WindowResult::Alarm;
    }
    return WindowResult::Outside;
}

PlotPoint PointFor(int plotMode, int measureCount, double elapsedTotal, double reading, double replySeconds)
{
    constexpr int kWindow = 200;
    switch (plotMode) {
    case 0:
        // The window starts to move once more than 200 readings have been taken; mode 1 instead
        // compares the elapsed total with 200.
        return {true, double(measureCount), reading, measureCount > kWindow};
    case 1:
        return {true, elapsedTotal, reading, elapsedTotal > double(kWindow)};
    case 2:
        return {true, double(measureCount), replySeconds, measureCount > kWindow};
    default:
        return {};
    }
}
