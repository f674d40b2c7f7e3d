#pragma once
// Module replies and files are 8-bit GBK text; the window works with QString.
#include <QByteArray>
#include <QString>

// A character GBK lacks becomes "?"; a byte kept by FromGbkKeepingBytes becomes that byte again.
QByteArray ToGbk(const QString& text);
// For showing: a byte that starts no GBK character becomes U+FFFD.
QString FromGbk(const QByteArray& bytes);
// For text that goes back to where it came from: a byte that starts no GBK character becomes a
// private-use character of its own (U+F700 plus the byte), which ToGbk turns back into the byte.
QString FromGbkKeepingBytes(const QByteArray& bytes);
