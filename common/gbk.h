#pragma once
// Module replies and files are 8-bit GBK text; the window works with QString.
#include <QByteArray>
#include <QString>

// A character GBK lacks becomes "?", the private-use ones of FromGbkKeepingBytes included: text can
// have been typed or pasted, so no character of it ever becomes a raw byte.
QByteArray ToGbk(const QString& text);
// For showing: a byte that starts no GBK character becomes U+FFFD.
QString FromGbk(const QByteArray& bytes);
// For text that may go back to where it came from: a byte that starts no GBK character becomes a
// private-use character of its own (U+F700 plus the byte), so that text read from different bytes
// never compares equal. Only the file that held the bytes can write them back (profilefile.h).
QString FromGbkKeepingBytes(const QByteArray& bytes);
