#pragma once
// The ranging module's text protocol: single-letter commands, CR LF terminated replies.
#include <QByteArray>

// The trimmed bytes between the first startMark and the first endMark (searched from the start).
QByteArray ExtractBetween(const QByteArray& text, const QByteArray& startMark, const QByteArray& endMark);

enum class ReplyClass { Status, Ignored, Failure, Measurement };
ReplyClass ClassifyReply(const QByteArray& packet, const QByteArray& measureCommand);

struct StatusTexts {
    QByteArray temperature;  // between "S:" and "`C"
    QByteArray voltage;      // between "C," and "V"
};
StatusTexts ParseStatus(const QByteArray& packet);
