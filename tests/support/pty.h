#pragma once
// Pseudo-terminals standing in for serial adapters, the port table pointing at them, and a threaded
// module simulator answering on the master side. No test framework here: benchmarks use it too.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A master/slave pair in raw mode. The program opens the slave path as its serial port; the test
// talks from the master side. The slave descriptor stays open for the device's lifetime, or reads
// on the master would fail with EIO as soon as the program closes its port.
class PtyDevice {
public:
    PtyDevice();  // throws std::runtime_error when no pseudo-terminal can be had
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    bool isPlugged() const { return m_master >= 0; }

    // Writes every byte from the master side; false when unplugged, the write failed, or the
    // program read nothing for 10 s.
    bool write(const QByteArray& bytes);
    // What arrives on the master within timeoutMs; returns as soon as something has arrived and
    // nothing more comes for settleMs.
    QByteArray read(int timeoutMs, int settleMs = 20);
    // Reads until `count` bytes have arrived or timeoutMs passed.
    QByteArray readCount(qsizetype count, int timeoutMs);
    // Drops whatever the program sent and nobody read yet.
    void drain();
    // True once received bytes wait on the slave side (the program has not read them yet).
    bool waitSlaveReadable(int timeoutMs);

    // The baud rate the program set on its side, or -1 for a rate this helper cannot name.
    int baud() const;
    // Data bits, parity and stop bits the program set, as "8N1"; "+RTSCTS" when it asked for
    // hardware flow control.
    QString frameFormat() const;

    // The adapter is pulled out: the master closes (the slave path stops working).
    void unplug();
    // A new adapter is plugged in: a new pair, with a new slave path.
    void plugIn();

private:
    void openPair();
    void closePair();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// A private port table for the lifetime of the object: XDG_CONFIG_HOME points at a temporary folder
// holding comports/, so no test touches a real port. The previous environment comes back at the end.
class TempComPorts {
public:
    explicit TempComPorts(bool withFolder = true);
    ~TempComPorts();
    TempComPorts(const TempComPorts&) = delete;
    TempComPorts& operator=(const TempComPorts&) = delete;

    QString configHome() const { return m_dir.path(); }
    QString folder() const { return m_dir.path() + QStringLiteral("/comports"); }

    // comN -> target, replacing an existing entry.
    void link(int number, const QString& target);
    void unlink(int number);
    void createFolder();
    void removeFolder();

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previous;
};

// A module on the master side of a PtyDevice: a thread hands every received chunk, with the baud rate
// the program set, to the responder and writes back what it returns. Stop it before unplugging.
class PtyModuleSimulator {
public:
    using Responder = std::function<QByteArray(const QByteArray& received, int baud)>;

    PtyModuleSimulator(PtyDevice& device, Responder responder);
    ~PtyModuleSimulator();
    PtyModuleSimulator(const PtyModuleSimulator&) = delete;
    PtyModuleSimulator& operator=(const PtyModuleSimulator&) = delete;

    void start();
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Everything received so far.
    QByteArray received() const;
    void clearReceived();

private:
    void run();

    PtyDevice& m_device;
    Responder m_responder;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    QByteArray m_received;
};
