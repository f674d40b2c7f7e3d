#pragma once
// Module replies and files are 8-bit GBK text; the window works with QString.
#include <QByteArray>
#include <QString>

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);
