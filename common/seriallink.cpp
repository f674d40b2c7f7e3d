#include "common/seriallink.h"

#include "common/porttable.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

#ifndef _WIN32
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// Only ASCII letters fold; every other byte compares as it is.
QByteArray AsciiLower(const QByteArray& bytes)
{
    QByteArray lower(bytes);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// Called after an open failed with a permission error.
bool HeldByAnother(const QString& device)
{
#ifdef _WIN32
    Q_UNUSED(device);
    return true;  // Windows refuses a port another program holds with "access denied"
#else
    // Another program's lock file, or the kernel's exclusive mode, reads as a permission error
    // too; a device we may not use at all shows in its file rights.
    const QFileInfo info(device);
    return info.isReadable() && info.isWritable();
#endif
}

// Writes the bytes straight to the device when nothing waits to go before them, without the port's
// write buffer and its notifier; returns how many went out (0 when the caller should queue them).
qint64 WriteDirect(QSerialPort& port, const QByteArray& bytes)
{
#ifdef _WIN32
    Q_UNUSED(port);
    Q_UNUSED(bytes);
    return 0;
#else
    if (port.bytesToWrite() > 0 || port.handle() < 0)
        return 0;
    const ssize_t written = ::write(int(port.handle()), bytes.constData(), size_t(bytes.size()));
    return written > 0 ? written : 0;
#endif
}

// A resource error also stands for a device that cannot take more output yet (EAGAIN); only one that
// has hung up or gone away is lost.
bool DeviceGone(const QSerialPort& port)
{
#ifdef _WIN32
    Q_UNUSED(port);
    return true;  // Windows writes wait in the driver; its resource errors are a removed device
#else
    pollfd device{int(port.handle()), POLLIN | POLLOUT, 0};
    if (device.fd < 0) return true;
    int ready;
    do {
        ready = ::poll(&device, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready < 0 || (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

[[noreturn]] void Fail(SerialFault fault, const QString& message)
{
    throw SerialError(message.toStdString(), fault);
}

}  // namespace

struct SerialLink::Wait {
    QByteArray text;  // lower case
    QByteArray tail;  // last bytes seen, for a text split across reads
    QEventLoop* loop = nullptr;
    bool done = false;
    bool found = false;

    void end(bool wasFound)
    {
        if (done) return;
        done = true;
        found = wasFound;
        loop->quit();
    }
};

SerialLink::SerialLink(std::unique_ptr<PacketFramer> framer, QObject* parent)
    : QObject(parent), m_framer(std::move(framer))
{
    m_port.setParent(this);  // so it follows the link's thread; still destroyed as a member
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink()
{
    m_port.disconnect(this);
    endWaits();
    if (m_port.isOpen()) m_port.close();
}

QString SerialLink::portName() const
{
    return QStringLiteral("Com%1").arg(m_number);
}

void SerialLink::setComNumber(int number)
{
    if (number == m_number) return;
    const bool wasOpen = isOpen();
    if (wasOpen) close();
    m_number = number;
    if (wasOpen) open();
}

void SerialLink::setBaud(int baud)
{
    if (baud == m_baud) return;
    m_baud = baud;
    if (isOpen() && !m_port.setBaudRate(baud)) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        Fail(SerialFault::Settings,
             tr("Serial port %1 does not accept %2 baud: %3.").arg(portName()).arg(baud).arg(reason));
    }
}

void SerialLink::setLineSettings(int dataBits, char parity, int stopBits)
{
    if (dataBits < 5 || dataBits > 8) Fail(SerialFault::Settings, tr("%1 data bits are not possible.").arg(dataBits));
    QSerialPort::Parity p;
    switch (parity) {
    case 'N': case 'n': p = QSerialPort::NoParity; break;
    case 'E': case 'e': p = QSerialPort::EvenParity; break;
    case 'O': case 'o': p = QSerialPort::OddParity; break;
    case 'M': case 'm': p = QSerialPort::MarkParity; break;
    case 'S': case 's': p = QSerialPort::SpaceParity; break;
    default: Fail(SerialFault::Settings, tr("Parity '%1' is not possible.").arg(QLatin1Char(parity)));
    }
    if (stopBits != 1 && stopBits != 2) Fail(SerialFault::Settings, tr("%1 stop bits are not possible.").arg(stopBits));

    const auto bits = QSerialPort::DataBits(dataBits);
    const auto stops = stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if (bits == m_dataBits && p == m_parity && stops == m_stopBits) return;
    m_dataBits = bits;
    m_parity = p;
    m_stopBits = stops;
    if (isOpen()) applyLineSettings();
}

void SerialLink::applyLineSettings()
{
    if (!m_port.setDataBits(m_dataBits) || !m_port.setParity(m_parity) || !m_port.setStopBits(m_stopBits)) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        Fail(SerialFault::Settings, tr("Serial port %1 refused its line settings: %2.").arg(portName(), reason));
    }
}

void SerialLink::setOpen(bool open)
{
    if (open)
        ensureOpen();
    else
        close();
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen();
}

void SerialLink::ensureOpen()
{
    if (!m_port.isOpen()) open();
}

void SerialLink::open()
{
    if (m_number <= 0) Fail(SerialFault::NoPort, tr("No serial port has been chosen."));
    const auto device = ExistingDeviceOfNumber(m_number);
    if (!device) Fail(SerialFault::Missing, tr("Serial port %1 does not exist.").arg(portName()));

    m_port.setPortName(*device);
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(m_dataBits);
    m_port.setParity(m_parity);
    m_port.setStopBits(m_stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const auto error = m_port.error();
        const QString reason = m_port.errorString();
        m_port.clearError();
        if (error == QSerialPort::DeviceNotFoundError)
            Fail(SerialFault::Missing, tr("Serial port %1 does not exist.").arg(portName()));
        if (error == QSerialPort::PermissionError && HeldByAnother(*device))
            Fail(SerialFault::InUse, tr("Serial port %1 is in use by another program.").arg(portName()));
        Fail(SerialFault::CannotOpen, tr("Serial port %1 could not be opened: %2.").arg(portName(), reason));
    }
    // Pseudo-terminals and some adapters have no modem lines; the link works without them.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    m_framer->reset();
    m_lost = false;
}

void SerialLink::close()
{
    if (m_port.isOpen()) m_port.close();
    m_framer->reset();
    endWaits();
}

void SerialLink::discardInput()
{
    ensureOpen();
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
}

void SerialLink::discardOutput()
{
    ensureOpen();
    m_port.clear(QSerialPort::Output);
    m_port.clearError();
}

void SerialLink::sendText(const QByteArray& bytes)
{
    ensureOpen();
    write(bytes);
}

void SerialLink::sendByte(quint8 byte)
{
    ensureOpen();
    write(QByteArray(1, char(byte)));
}

void SerialLink::write(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return;
    // A command goes out at once; what the device does not take now (or an error, which the port
    // then reports as it always does) takes the port's own way.
    const qint64 direct = WriteDirect(m_port, bytes);
    if (direct == bytes.size()) return;
    const QByteArray rest = direct > 0 ? bytes.mid(direct) : bytes;
    if (m_port.write(rest) != rest.size()) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        Fail(SerialFault::CannotSend, tr("Serial port %1 could not send: %2.").arg(portName(), reason));
    }
    // Out now, not at the next turn of the event loop: callers may sleep between bytes.
    if (m_port.isOpen()) m_port.flush();
}

bool SerialLink::waitForText(const QByteArray& text, int ticks)
{
    if (m_aborted) return false;
    ensureOpen();
    if (text.isEmpty()) return true;

    QEventLoop loop;
    Wait wait;
    wait.text = AsciiLower(text);
    wait.loop = &loop;

    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&wait] { wait.end(false); });

    const QPointer<SerialLink> self(this);
    m_waits.push_back(&wait);
    if (m_port.bytesAvailable() > 0) route(m_port.readAll());
    if (!wait.done) {
        // A tick is 55 ms; the few extra keep the wait from ending before its last tick.
        timer.start(std::clamp(ticks, 0, 1000000) * 55 + 5);
        loop.exec();
    }
    if (!self) return false;  // destroyed while waiting: the window is going away

    m_waits.erase(std::find(m_waits.begin(), m_waits.end(), &wait));
    scheduleDelivery();
    return wait.found;
}

void SerialLink::abortWaits()
{
    m_aborted = true;
    endWaits();
}

void SerialLink::endWaits()
{
    for (Wait* wait : m_waits) wait->end(false);
}

void SerialLink::onReadyRead()
{
    if (!m_port.isOpen()) return;
    // Packets go to the handler from here rather than from a queued call, which would cost every
    // reading a second wake-up of the event loop. The port reports data again only once this
    // returns: nothing may leave it by an exception.
    try {
        {
            const QScopedValueRollback inReadyRead(m_inReadyRead, true);
            route(m_port.readAll());
        }
        if (!mayDeliver()) return;
        const QPointer<SerialLink> self(this);
        deliverNext();
        // What the port took in while the handler ran a loop of its own without telling us.
        if (self && m_port.isOpen() && m_port.bytesAvailable() > 0) route(m_port.readAll());
    } catch (...) {
        passOn(std::current_exception());
    }
}

void SerialLink::route(QByteArray bytes)
{
    while (!bytes.isEmpty()) {
        // The innermost wait still running takes the bytes; what follows its text goes on.
        auto running = std::find_if(m_waits.rbegin(), m_waits.rend(), [](Wait* w) { return !w->done; });
        if (running == m_waits.rend()) {
            m_framer->feed(bytes, m_framed);
            for (QByteArray& packet : m_framed) m_packets.push_back(std::move(packet));
            m_framed.clear();
            scheduleDelivery();
            return;
        }
        Wait& wait = **running;
        const QByteArray seen = wait.tail + AsciiLower(bytes);
        const qsizetype at = seen.indexOf(wait.text);
        if (at < 0) {
            wait.tail = seen.right(wait.text.size() - 1);
            return;
        }
        const qsizetype used = at + wait.text.size() - wait.tail.size();
        wait.end(true);
        bytes = bytes.mid(used);
    }
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    // Qt keeps reporting read errors on a vanished device for as long as the port stays open:
    // close it at the first one and tell the window once.
    if (!m_port.isOpen() || m_lost) return;
    // A full device keeps what waits in the port's buffer; the port writes it when there is room.
    if (error == QSerialPort::ResourceError && !DeviceGone(m_port)) {
        m_port.clearError();
        return;
    }
    m_lost = true;
    close();
    const QString message =
        tr("Serial port %1 stopped working and has been closed. Check that the adapter is plugged in.")
            .arg(portName());
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (!m_linkLostHandler) return;
            const LinkLostHandler handler = m_linkLostHandler;
            handler(message);
        },
        Qt::QueuedConnection);
}

// Packets are waiting and nothing holds them back: no delivery running or already asked for, no wait.
bool SerialLink::mayDeliver() const
{
    return !m_deliveryScheduled && !m_delivering && m_waits.empty() && !m_packets.empty();
}

void SerialLink::scheduleDelivery()
{
    if (m_inReadyRead || !mayDeliver()) return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &SerialLink::deliverNext, Qt::QueuedConnection);
}

void SerialLink::deliverNext()
{
    // Everything framed by now goes out in this turn of the event loop, still one packet at a
    // time: a burst of lines costs one repaint of the window, not one per line. No packets while a
    // wait runs or while the previous packet's handler is still running (it may be showing a modal
    // box); they stay queued, in order.
    struct Turn {
        QPointer<SerialLink> link;
        ~Turn()
        {
            if (!link) return;
            link->m_delivering = false;
            link->m_deliveryScheduled = false;
            link->scheduleDelivery();  // what arrived meanwhile
        }
    } turn{this};
    m_deliveryScheduled = true;  // no extra queued call per packet while this turn runs
    const std::size_t inTurn = m_packets.size();
    for (std::size_t i = 0; i < inTurn && turn.link; ++i) {
        if (m_delivering || !m_waits.empty() || m_packets.empty()) return;
        const QByteArray packet = std::move(m_packets.front());
        m_packets.pop_front();
        m_delivering = true;
        if (m_packetHandler) {
            const PacketHandler handler = m_packetHandler;
            try {
                handler(packet);
            } catch (...) {
                if (turn.link) passOn(std::current_exception());
            }
        }
        if (turn.link) m_delivering = false;
    }
}

void SerialLink::passOn(std::exception_ptr failure)
{
    QMetaObject::invokeMethod(
        this,
        [this, failure] {
            if (!m_uncaughtHandler) std::rethrow_exception(failure);
            const UncaughtHandler handler = m_uncaughtHandler;
            handler(failure);
        },
        Qt::QueuedConnection);
}
