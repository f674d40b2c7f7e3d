#pragma once
// The state the console's handlers share. Everything starts at zero or empty; see the window's
// show sequence for what sets it first.
#include <QByteArray>
#include <QString>

struct ConsoleState {
    double UnitFactor = 0.0;      // metres -> display unit: 1.0, 3.28084 or 1000.0 once applied
    double MaxDistance = 0.0;     // distance window, display unit
    double MinDistance = 0.0;
    double ElapsedTotal = 0.0;    // seconds: sum of reply times since the last reset
    double DistanceOffset = 0.0;  // display unit, read once at start-up ("FixData")
    qint64 SendTick = 0;          // ms, monotonic
    qint64 ReplyTick = 0;
    bool GuardOn = false;  // gates the upper bound only
    bool ChartOn = false;
    bool AutoOn = false;   // continuous mode
    bool SoundOn = false;
    int AbnormalCount = 0;
    int TriggerCount = 0;
    int ChartMaxY = 0;
    int MeasureCount = 0;
    int PlotMode = 0;      // -1 when no plot mode is selected
    QString LogFormat;
    QByteArray MeasureCommand;  // "D", "F" or "M"; empty until start-up sets "D"
};
