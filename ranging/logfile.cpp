/*
 * Saves the log as GBK with CR LF breaks, handing WriteWholeFile one converted piece per call of
 * the lambda, which returns an empty array once the whole text is used.
 */
#include "ranging/logfile.h"

#include "common/atomicfile.h"
#include "common/gbk.h"

#include <algorithm>

void WriteLogFile(const QString& path, QStringView text, qsizetype pieceChars)
{
    qsizetype at = 0;
    WriteWholeFile(path, [&] {
        if (at >= text.size())
            return QByteArray();
        // A pieceChars below 1 counts as 1, so each call moves on by at least one character.
        qsizetype end = std::min(text.size(), at + std::max<qsizetype>(pieceChars, 1));
        // A character of two halves goes out whole.
        if (end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
            ++end;
        QString piece = text.mid(at, end - at).toString();
        at = end;
        piece.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return ToGbk(piece);
    });
}
