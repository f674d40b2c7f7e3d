/*
 * Opens raw pseudo-terminal pairs whose master side plays a serial adapter, redirects the port
 * table into a temporary config folder, and runs a thread that answers on the master. PtyDevice
 * owns both descriptors. Its master is nonblocking, so each read and write waits through poll
 * under a timeout instead of blocking. TempComPorts swaps XDG_CONFIG_HOME for its lifetime and
 * manages comN symlinks in the comports folder. PtyModuleSimulator's thread polls the master
 * together with a wake pipe. It records every chunk under a mutex and writes back whatever the
 * responder returns, until stop() writes to the pipe and joins the thread.
 */
#include "support/pty.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int RemainingMs(const QElapsedTimer& timer, int timeoutMs)
{
    // Clamped at zero, so an expired deadline makes poll return at once instead of passing a
    // negative, endless timeout.
    return std::max<qint64>(0, timeoutMs - timer.elapsed());
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        // An interrupted poll restarts with the full timeout again.
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // Only POLLIN counts, so a hang-up without data reads as not readable.
    return r > 0 && (p.revents & POLLIN);
}

// QSerialPort releases its lock file just after it closes the device, so under parallel test
// processes a pseudo-terminal number can come back while another process's lock for it still
// stands. Such a number is passed over.
bool LockedByAnyone(const char* slaveName)
{
    QString name = QString::fromLocal8Bit(slaveName);
    if (name.startsWith(QLatin1String("/dev/"))) name.remove(0, 5);
    // "/dev/pts/3" becomes "pts/3" and then "/LCK..pts_3", which is then looked up in each lock
    // folder.
    name = QStringLiteral("/LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
    static const char* const kLockFolders[] = {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                                                "/var/spool/uucp", "/tmp", "/var/tmp"};
    for (const char* folder : kLockFolders)
        if (QFileInfo::exists(QString::fromLatin1(folder) + name)) return true;
    return false;
}

}  // namespace

PtyDevice::PtyDevice()
{
    openPair();
}

PtyDevice::~PtyDevice()
{
    closePair();
}

void PtyDevice::openPair()
{
    // Raw mode at 9600 baud, with the receiver on and modem control lines ignored.
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    raw.c_cflag |= CREAD | CLOCAL;
    std::vector<std::pair<int, int>> passedOver;
    for (;;) {
        char name[256] = {};
        // On failure the held pairs are closed before throwing, so none are left open.
        if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
            const int error = errno;
            for (auto [m, s] : passedOver) ::close(m), ::close(s);
            throw std::runtime_error(std::string("openpty failed: ") + std::strerror(error));
        }
        // At most 32 locked numbers are skipped; after that a locked number is taken anyway.
        if (passedOver.size() < 32 && LockedByAnyone(name)) {
            passedOver.emplace_back(m_master, m_slave);  // held open, so the next number differs
            continue;
        }
        m_slavePath = QString::fromLocal8Bit(name);
        break;
    }
    // The skipped pairs are released only after a free number is taken. The master is then made
    // nonblocking and every descriptor close-on-exec, so child processes do not inherit them.
    for (auto [m, s] : passedOver) ::close(m), ::close(s);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

// Safe to call twice: the descriptors are reset to −1 and negative ones are skipped.
void PtyDevice::closePair()
{
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
    m_master = m_slave = -1;
}

bool PtyDevice::write(const QByteArray& bytes)
{
    // Gives up when the program stops reading, so a failing test cannot hang.
    QElapsedTimer timer;
    // The timer restarts on each write that makes progress, so the 10 s limit is per stall, not
    // for the whole buffer.
    timer.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (m_master < 0 || timer.elapsed() > 10000) return false;
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            timer.restart();
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // A full buffer waits up to 100 ms for room, then the loop tries again.
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

QByteArray PtyDevice::read(int timeoutMs, int settleMs)
{
    QByteArray result;
    QElapsedTimer timer;
    timer.start();
    while (m_master >= 0) {
        // The first wait may use the whole remaining timeout; once data has come, each wait is at
        // most settleMs. With 1000 and 20, data at 300 ms followed by silence returns at about 320
        // ms.
        const int wait = result.isEmpty() ? RemainingMs(timer, timeoutMs)
                                          : std::min(settleMs, RemainingMs(timer, timeoutMs));
        if (!WaitReadable(m_master, wait)) break;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) break;
        result.append(buffer, n);
    }
    return result;
}

QByteArray PtyDevice::readCount(qsizetype count, int timeoutMs)
{
    QByteArray result;
    QElapsedTimer timer;
    timer.start();
    while (m_master >= 0 && result.size() < count) {
        if (!WaitReadable(m_master, RemainingMs(timer, timeoutMs))) break;
        char buffer[4096];
        // Never asks for more than is still missing, so bytes past `count` stay queued for the
        // next read.
        const ssize_t n = ::read(m_master, buffer, size_t(std::min<qsizetype>(sizeof buffer, count - result.size())));
        if (n <= 0) break;
        result.append(buffer, n);
    }
    return result;
}

void PtyDevice::drain()
{
    // Zero timeouts make each poll look only at what is already waiting; the loop goes on while
    // more is there.
    read(0, 0);
}

bool PtyDevice::waitSlaveReadable(int timeoutMs)
{
    return m_slave >= 0 && WaitReadable(m_slave, timeoutMs);
}

int PtyDevice::baud() const
{
    // The attributes are read through the master, where the program's settings on the slave show.
    if (m_master < 0) return -1;
    termios t{};
    if (::tcgetattr(m_master, &t) != 0) return -1;
    static const struct {
        speed_t speed;
        int baud;
    } kRates[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
                  {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                  {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                  {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                  {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    // Only the output speed is looked up; a speed missing from the table gives −1.
    const speed_t speed = cfgetospeed(&t);
    for (const auto& rate : kRates)
        if (rate.speed == speed) return rate.baud;
    return -1;
}

QString PtyDevice::frameFormat() const
{
    termios t{};
    if (m_master < 0 || ::tcgetattr(m_master, &t) != 0) return {};
    int bits = 8;
    // CS8, or any other size, keeps the default of 8.
    switch (t.c_cflag & CSIZE) {
    case CS5: bits = 5; break;
    case CS6: bits = 6; break;
    case CS7: bits = 7; break;
    default: break;
    }
    QChar parity = QLatin1Char('N');
    if (t.c_cflag & PARENB) {
        // With CMSPAR set, the parity bit is fixed: PARODD picks mark, otherwise space.
        if (t.c_cflag & CMSPAR)
            parity = QLatin1Char(t.c_cflag & PARODD ? 'M' : 'S');
        else
            parity = QLatin1Char(t.c_cflag & PARODD ? 'O' : 'E');
    }
    // For example 7 data bits, even parity, two stop bits and hardware flow control give
    // "7E2+RTSCTS".
    QString format = QStringLiteral("%1%2%3").arg(bits).arg(parity).arg(t.c_cflag & CSTOPB ? 2 : 1);
    if (t.c_cflag & CRTSCTS) format += QStringLiteral("+RTSCTS");
    return format;
}

void PtyDevice::unplug()
{
    // Only the master closes; the slave descriptor and m_slavePath stay until plugIn.
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

void PtyDevice::plugIn()
{
    closePair();
    // The new pair may get a different slave path, which callers read again through slavePath().
    openPair();
}

TempComPorts::TempComPorts(bool withFolder)
{
    // The old value is saved only when the variable is set, so the destructor can tell an unset
    // variable from an empty one.
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder for the port table");
    if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) m_previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    if (withFolder) createFolder();
}

TempComPorts::~TempComPorts()
{
    if (m_previous)
        qputenv("XDG_CONFIG_HOME", *m_previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void TempComPorts::link(int number, const QString& target)
{
    createFolder();
    // Any existing entry is removed first, so the link call cannot fail because the name is taken.
    unlink(number);
    const QString entry = folder() + QStringLiteral("/com%1").arg(number);
    if (!QFile::link(target, entry)) throw std::runtime_error("cannot link " + entry.toStdString());
}

void TempComPorts::unlink(int number)
{
    const QByteArray entry = QFile::encodeName(folder() + QStringLiteral("/com%1").arg(number));
    ::unlink(entry.constData());  // QFile::remove refuses a dangling link's missing target
}

void TempComPorts::createFolder()
{
    // mkpath succeeds when the folder already exists, so link() can call it every time.
    QDir().mkpath(folder());
}

void TempComPorts::removeFolder()
{
    QDir(folder()).removeRecursively();
}

PtyModuleSimulator::PtyModuleSimulator(PtyDevice& device, Responder responder)
    : m_device(device), m_responder(std::move(responder))
{
}

PtyModuleSimulator::~PtyModuleSimulator()
{
    stop();
}

void PtyModuleSimulator::start()
{
    // A second start while running does nothing.
    if (m_thread.joinable()) return;
    // The pipe must exist before the thread starts, since run() polls its read end from the start.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_thread = std::thread([this] { run(); });
}

void PtyModuleSimulator::stop()
{
    if (!m_thread.joinable()) return;
    const char stopByte = 0;
    (void)!::write(m_wake[1], &stopByte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

QByteArray PtyModuleSimulator::received() const
{
    // Locked because the simulator thread appends to the buffer.
    std::lock_guard lock(m_mutex);
    return m_received;
}

void PtyModuleSimulator::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

void PtyModuleSimulator::run()
{
    // The descriptor is read once, so a pair opened by plugIn is only used after the next start.
    const int master = m_device.masterFd();
    for (;;) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {master, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        // An error or an invalid descriptor on the master ends the thread.
        if (fds[1].revents & (POLLERR | POLLNVAL)) return;
        // POLLHUP is read as well, so the read's end or failure below ends the loop.
        if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // The master is nonblocking, so an empty read can come back as EAGAIN.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return;
        const QByteArray chunk(buffer, n);
        {
            std::lock_guard lock(m_mutex);
            m_received += chunk;
        }
        // The responder and the write run outside the lock, so received() is not held up by a
        // reply. The baud rate is read for each chunk, so a rate the program changes applies from
        // its next chunk.
        const QByteArray answer = m_responder(chunk, m_device.baud());
        if (!answer.isEmpty()) m_device.write(answer);
    }
}
