// What a plain serial terminal costs on this machine, as a yardstick for the console's figures: a
// plain text view that shows every line a device sends (as Qt's own serial terminal example does),
// over the real serial port class and a pseudo-terminal, with a child process sending lines at a set
// pace. Prints the process CPU per 1,000 lines.
//
//   build/bin/bench_terminal [seconds=10] [lines per second=56,677]
#include "support/pty.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSerialPort>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double Now(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

[[noreturn]] void SendLines(int master, double perSecond)
{
    const double start = Now();
    for (long n = 0;; ++n) {
        const double due = start + n / perSecond;
        const double wait = due - Now();
        if (wait > 0) {
            timespec pause{time_t(wait), long((wait - double(time_t(wait))) * 1e9)};
            nanosleep(&pause, nullptr);
        }
        char line[32];
        const int size = std::snprintf(line, sizeof line, "D: %d.%03dm\r\n", 12 + int(n % 3), int(n % 1000));
        if (write(master, line, size_t(size)) < 0)
            _exit(0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QList<double> paces{56, 677};
    if (argc > 2) {
        paces.clear();
        for (const QByteArray& p : QByteArray(argv[2]).split(','))
            paces << p.toDouble();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (double pace : paces) {
        PtyDevice device;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            SendLines(device.masterFd(), pace);

        QPlainTextEdit console;
        console.resize(1276, 719);
        console.show();
        QSerialPort port(device.slavePath());
        port.open(QIODevice::ReadWrite);
        long lines = 0;
        QObject::connect(&port, &QSerialPort::readyRead, [&] {
            const QByteArray data = port.readAll();
            lines += data.count('\n');
            console.insertPlainText(QString::fromLatin1(data));
            console.verticalScrollBar()->setValue(console.verticalScrollBar()->maximum());
        });
        auto turn = [&](double s) {
            QEventLoop loop;
            QTimer::singleShot(int(s * 1000), &loop, &QEventLoop::quit);
            loop.exec();
        };
        turn(1.0);
        const long before = lines;
        const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
        turn(seconds);
        const double used = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        const long shown = lines - before;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::printf("terminal at %.0f lines/s (%s): %.1f lines/s shown, CPU %.3f s per 1,000 lines\n", pace,
                    qPrintable(QGuiApplication::platformName()), shown / seconds, used / std::max(1L, shown) * 1000);
    }
    return 0;
}
