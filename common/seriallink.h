#pragma once
// The serial port both programs talk through: QSerialPort with the behaviour the programs rely on
// (settings kept while closed, automatic opening, the module reply wait, framed packets delivered
// one at a time, an unplugged adapter reported once).
#include "common/framer.h"
#include "common/serialport.h"

#include <QObject>
#include <QSerialPort>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

class SerialLink : public QObject, public ISerialPort {
    Q_OBJECT
public:
    explicit SerialLink(std::unique_ptr<PacketFramer> framer, QObject* parent = nullptr);
    ~SerialLink() override;

    void setComNumber(int number) override;
    int comNumber() const override { return m_number; }
    void setBaud(int baud) override;
    int baud() const override { return m_baud; }
    void setLineSettings(int dataBits, char parity, int stopBits) override;

    void setOpen(bool open) override;
    bool isOpen() const override;

    void discardInput() override;
    void discardOutput() override;
    void sendText(const QByteArray& bytes) override;
    void sendByte(quint8 byte) override;

    bool waitForText(const QByteArray& text, int ticks) override;
    void abortWaits() override;

    void setPacketHandler(PacketHandler handler) override { m_packetHandler = std::move(handler); }
    void setLinkLostHandler(LinkLostHandler handler) override { m_linkLostHandler = std::move(handler); }

    // An exception that a packet handler lets out never passes through the port's own code: the next
    // packet is delivered as usual, and the exception is thrown again from the event loop, once the
    // port's notification has returned, for the application's error handler, or handed here instead.
    using UncaughtHandler = std::function<void(std::exception_ptr)>;
    void setUncaughtHandler(UncaughtHandler handler) { m_uncaughtHandler = std::move(handler); }

private:
    struct Wait;

    QString portName() const;
    void open();
    void close();
    void ensureOpen();
    void write(const QByteArray& bytes);
    void applyLineSettings();

    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void route(QByteArray bytes);
    void endWaits();
    bool mayDeliver() const;
    void scheduleDelivery();
    void deliverNext();
    void passOn(std::exception_ptr failure);

    QSerialPort m_port;
    std::unique_ptr<PacketFramer> m_framer;
    int m_number = 0;
    int m_baud = 19200;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;

    std::vector<Wait*> m_waits;  // innermost last
    bool m_aborted = false;
    bool m_lost = false;  // this opening already reported its loss

    std::deque<QByteArray> m_packets;
    std::vector<QByteArray> m_framed;
    bool m_delivering = false;
    bool m_deliveryScheduled = false;
    bool m_inReadyRead = false;

    PacketHandler m_packetHandler;
    LinkLostHandler m_linkLostHandler;
    UncaughtHandler m_uncaughtHandler;
};
