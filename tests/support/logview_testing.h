#pragma once
// Driving the log view in tests: waiting for its frames, reading its display, and comparing what
// it paints with a fresh view of the same text.
#include "ranging/logview.h"

#include <QFont>
#include <QImage>
#include <QString>

// A real proportional face, as the log is drawn with on a desktop, without shaping or kerning as
// the view draws: 'i' is about a quarter as wide as 'W' or 'm'.
QFont ProportionalLogFont();

// Runs the event loop until the view has shown every change (the next frame) and wrapped the whole
// log at its width, however busy the machine is. False when it never settled.
bool SettleLog(const LogView& log);

// The display lines put together again, with the line breaks the text holds.
QString JoinedDisplay(const LogView& log);

// Appends `entries` readings of mixed widths and shows them; returns the text appended.
QString FillLog(LogView& log, int entries);

// What the view shows on screen, without its caret.
QImage PaintedLog(LogView& log);

// What a fresh view of the same size, font and text paints when scrolled to the same first line.
QImage PaintedFreshLog(const LogView& log);
