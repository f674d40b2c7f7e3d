#pragma once
// Fake platform services that record what a window did with them.
#include "common/serialport.h"
#include "common/services.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

struct FakeSerialPort : ISerialPort {
    int number = 0;
    int baudRate = 19200;
    bool open = false;
    QByteArray sent;            // every byte sent, in order
    QStringList log;            // "open Com3 19200", "close", "discardInput", "send D", "wait OK!" ...
    // Answers for waits, taken in order; when empty, waitForText answers waitDefault.
    std::deque<bool> waitAnswers;
    bool waitDefault = false;
    std::function<bool(const FakeSerialPort&, const QByteArray&)> onWait;  // overrides the answers
    std::function<void()> duringWait;  // runs inside a wait, as the message loop would
    // Throws SerialError from the next operation that opens the port or sends, when set.
    std::optional<QString> failOpen;
    std::optional<QString> failSend;
    SerialFault failFault = SerialFault::Other;  // what those failures say went wrong
    bool aborted = false;
    PacketHandler packetHandler;
    LinkLostHandler linkLostHandler;

    void setComNumber(int n) override;
    int comNumber() const override { return number; }
    void setBaud(int b) override { baudRate = b; }
    int baud() const override { return baudRate; }
    void setLineSettings(int, char, int) override {}
    void setOpen(bool value) override;
    bool isOpen() const override { return open; }
    void discardInput() override;
    void discardOutput() override;
    void sendText(const QByteArray& bytes) override;
    void sendByte(quint8 byte) override;
    bool waitForText(const QByteArray& text, int ticks) override;
    void abortWaits() override { aborted = true; }
    void setPacketHandler(PacketHandler h) override { packetHandler = std::move(h); }
    void setLinkLostHandler(LinkLostHandler h) override { linkLostHandler = std::move(h); }

    // Delivers one packet to the window as the framer would.
    void deliver(const QByteArray& packet) { if (packetHandler) packetHandler(packet); }
    void ensureOpen();
};

struct FakeProbe : IPortProbe {
    QSet<QString> present;  // exact names whose device opens
    QStringList probed;
    bool isPresent(const QString& name) override
    {
        probed << name;
        return present.contains(name);
    }
};

struct FakeTick : ITickSource {
    qint64 now = 1000;
    qint64 nowMs() override { return now; }
};

struct FakeClock : IClock {
    QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30));
    QDateTime localNow() override { return now; }
};

struct FakeSounds : ISoundPlayer {
    QStringList played;
    void play(const QString& name) override { played << name; }
};

struct FakeDialogs : IDialogs {
    QStringList warnings;
    QStringList errors;
    QList<SaveDialogOptions> saveRequests;
    std::deque<std::optional<QString>> saveAnswers;  // empty: cancelled
    std::function<void()> duringBox;  // runs while a box is open, as its message loop would
    void warning(QWidget*, const QString& text) override
    {
        warnings << text;
        if (duringBox) duringBox();
    }
    void error(QWidget*, const QString& text) override
    {
        errors << text;
        if (duringBox) duringBox();
    }
    std::optional<QString> saveFileName(QWidget*, const SaveDialogOptions& options) override
    {
        saveRequests << options;
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
};

struct FakeDesktop : IDesktop {
    QStringList opened;
    void openUrl(const QString& url) override { opened << url; }
};
