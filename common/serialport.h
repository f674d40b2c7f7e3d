#pragma once
// The serial component both programs talk through. The real one is SerialLink (seriallink.h);
// window tests hand a fake to the window.
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

// What went wrong with a port, so that a window can word it in its own language.
enum class SerialFault {
    Other,
    NoPort,      // no port number has been chosen
    Missing,     // the port's device does not exist
    InUse,       // another program holds the port
    CannotOpen,  // the device refused to open
    Settings,    // the device refused a line setting, or the setting is impossible
    CannotSend,
    Lost,        // the device went away while open; reported to the link-lost handler, never thrown
};

// A serial failure, worded for the user in the serial component's own English (what() is UTF-8).
class SerialError : public std::runtime_error {
public:
    explicit SerialError(const std::string& what, SerialFault fault = SerialFault::Other)
        : std::runtime_error(what), m_fault(fault)
    {
    }
    SerialFault fault() const { return m_fault; }

private:
    SerialFault m_fault;
};

class ISerialPort {
public:
    using PacketHandler = std::function<void(const QByteArray& packet)>;
    using LinkLostHandler = std::function<void(const QString& message)>;

    virtual ~ISerialPort() = default;

    // Settings are kept while the port is closed and applied when it opens; setting a value the port
    // already has does nothing. A new port number on an open port closes it and opens the new one.
    virtual void setComNumber(int number) = 0;
    virtual int comNumber() const = 0;
    virtual void setBaud(int baud) = 0;
    virtual int baud() const = 0;
    // 8 data bits, no parity, 1 stop bit is the only line both programs use.
    virtual void setLineSettings(int dataBits, char parity, int stopBits) = 0;

    // Opening failures throw SerialError. Closing a closed port does nothing.
    virtual void setOpen(bool open) = 0;
    virtual bool isOpen() const = 0;

    // Each of these opens a closed port first (automatic opening) and may throw SerialError.
    virtual void discardInput() = 0;   // drops received bytes not yet framed; a partial packet stays
    virtual void discardOutput() = 0;  // drops output not yet transmitted
    virtual void sendText(const QByteArray& bytes) = 0;  // queued, no terminator; empty sends nothing
    virtual void sendByte(quint8 byte) = 0;

    // The module reply wait: runs the message loop until `text` (ASCII letters compared without case)
    // has arrived or 10 ticks of 55 ms passed; consumes what it reads, up to and including the text.
    // Bytes after the text reach the framer once the wait has ended. Returns false when aborted.
    virtual bool waitForText(const QByteArray& text, int ticks) = 0;
    // Ends a running wait as not found, and every later one at once (the window is closing).
    virtual void abortWaits() = 0;

    // Framed packets, one at a time on the GUI thread; the next only after the handler returned.
    virtual void setPacketHandler(PacketHandler handler) = 0;
    // The device went away while open (unplugged): the port is closed and this is called once.
    virtual void setLinkLostHandler(LinkLostHandler handler) = 0;
};

// The device probe: does the port name's device exist, open, and is it free?
class IPortProbe {
public:
    virtual ~IPortProbe() = default;
    virtual bool isPresent(const QString& portName) = 0;
};
