/*
 * Implements the fake serial port, which records its operations. Every operation that needs the
 * port opens it first, so the log shows an implicit open, and opening or sending can be made to
 * throw. A wait logs its text as hex and runs duringWait. Once aborted it answers false; otherwise
 * the answer comes from onWait, then waitAnswers in order, then waitDefault.
 */
#include "support/fakes.h"

void FakeSerialPort::setComNumber(int n)
{
    // Renumbering an open port logs a close and then an open with the new number; the same number
    // changes nothing.
    if (n == number) return;
    const bool wasOpen = open;
    if (wasOpen) setOpen(false);
    number = n;
    if (wasOpen) setOpen(true);
}

void FakeSerialPort::setOpen(bool value)
{
    // Setting the current state logs nothing; a set failOpen throws before open is set, so the
    // port stays closed.
    if (value == open) return;
    if (value) {
        if (failOpen) throw SerialError(failOpen->toStdString(), failFault);
        open = true;
        log << QStringLiteral("open Com%1 %2").arg(number).arg(baudRate);
    } else {
        open = false;
        log << QStringLiteral("close");
    }
}

void FakeSerialPort::ensureOpen()
{
    if (!open) setOpen(true);
}

void FakeSerialPort::discardInput()
{
    ensureOpen();
    log << QStringLiteral("discardInput");
}

void FakeSerialPort::discardOutput()
{
    ensureOpen();
    log << QStringLiteral("discardOutput");
}

void FakeSerialPort::sendText(const QByteArray& bytes)
{
    ensureOpen();
    // Checked after ensureOpen, so a failing send on a closed port still logs the open first.
    if (failSend) throw SerialError(failSend->toStdString(), failFault);
    sent += bytes;
    log << QStringLiteral("send ") + QString::fromLatin1(bytes);
}

void FakeSerialPort::sendByte(quint8 byte)
{
    ensureOpen();
    if (failSend) throw SerialError(failSend->toStdString(), failFault);
    sent += char(byte);
    log << QStringLiteral("byte %1").arg(byte, 2, 16, QLatin1Char('0'));
}

bool FakeSerialPort::waitForText(const QByteArray& text, int)
{
    ensureOpen();
    log << QStringLiteral("wait ") + QString::fromLatin1(text.toHex());
    if (duringWait) duringWait();
    if (aborted) return false;
    if (onWait) return onWait(*this, text);
    if (waitAnswers.empty()) return waitDefault;
    const bool answer = waitAnswers.front();
    waitAnswers.pop_front();
    return answer;
}
