#include "ranging/protocol.h"

#include <algorithm>

namespace {

// 1-based, 0 when absent: a missing start mark then starts the cut at the mark's own length
// (the second byte for "S:"), as replies have always been read.
qsizetype Pos(const QByteArray& mark, const QByteArray& text)
{
    if (mark.isEmpty()) return 0;
    return text.indexOf(mark) + 1;
}

bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

QByteArray ExtractBetween(const QByteArray& text, const QByteArray& startMark, const QByteArray& endMark)
{
    const qsizetype p = Pos(startMark, text) + startMark.size();
    const qsizetype e = Pos(endMark, text);
    const qsizetype n = e - p;
    if (n <= 0 || p > text.size()) return {};

    qsizetype from = std::max<qsizetype>(p, 1) - 1;
    qsizetype to = std::min<qsizetype>(from + n, text.size());
    while (from < to && IsBlankOrControl(text[from])) ++from;
    while (to > from && IsBlankOrControl(text[to - 1])) --to;
    return text.mid(from, to - from);
}

ReplyClass ClassifyReply(const QByteArray& packet, const QByteArray& measureCommand)
{
    if (packet.startsWith('S')) return ReplyClass::Status;
    // An empty command must match nothing; QByteArray::contains("") would say yes.
    if (measureCommand.isEmpty() || !packet.contains(measureCommand)) return ReplyClass::Ignored;
    if (packet.contains("Er")) return ReplyClass::Failure;
    return ReplyClass::Measurement;
}

StatusTexts ParseStatus(const QByteArray& packet)
{
    return {ExtractBetween(packet, "S:", "`C"), ExtractBetween(packet, "C,", "V")};
}
