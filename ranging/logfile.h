#pragma once
// The saved measurement log: the log text as GBK, user line breaks as CR LF, nothing added.
#include <QString>
#include <QStringView>

// Writes the file a piece of the text at a time: a long log is never held a second time whole, in
// its file form. Throws FileWriteError (common/atomicfile.h).
void WriteLogFile(const QString& path, QStringView text, qsizetype pieceChars = 1 << 16);
