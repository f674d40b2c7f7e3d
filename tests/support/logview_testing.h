#pragma once
// Driving the log view in tests: waiting for its frames, reading its display, and comparing what
// it paints with a fresh view of the same text.
#include "ranging/logview.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// Runs the event loop until the view has shown every change (the next frame) and wrapped the whole
// log at its width, however busy the machine is. False when it never settled.
bool SettleLog(const LogView& log);

// The display lines put together again, with the line breaks the text holds.
QString JoinedDisplay(const LogView& log);

// Where each display line's characters lie in the log's text: [start, end), without its line break.
std::vector<std::pair<qsizetype, qsizetype>> DisplayLineRanges(const LogView& log);

// Appends `entries` readings of mixed widths and shows them; returns the text appended.
QString FillLog(LogView& log, int entries);

// What the view shows on screen, without its caret.
QImage PaintedLog(LogView& log);

// What a fresh view of the same size, font and text paints when scrolled to the same first line.
QImage PaintedFreshLog(const LogView& log);

// A proportional face with characters of very different widths, drawn as the log draws it.
QFont ProportionalLogFont(int pixelSize = 14);

// A shown view of the same size and font as `like` holding `text`, with every append shown.
std::unique_ptr<LogView> FreshLogLike(const LogView& like, const QString& text);

// Where the caret is, as the view tells an input method, in the viewport's coordinates.
QRectF CaretRectangle(const LogView& log);
// The display line shown at a height of the viewport, or the line the caret is on.
int DisplayLineAt(const LogView& log, qreal y);
int CaretLine(const LogView& log);
// A point of the viewport on a display line, x pixels right of the text's left edge.
QPoint PointOnLine(const LogView& log, int line, qreal x);
