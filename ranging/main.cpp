#include "common/application.h"
#include "common/framer.h"
#include "common/platform.h"
#include "common/portprobe.h"
#include "common/profilefile.h"
#include "common/seriallink.h"
#include "ranging/mainwindow.h"

#include <QTimer>
#include <memory>

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    // The application title captions the error box. It is not made the display name: X11 windows
    // would then carry it after every title of their own.
    const QString title = QStringLiteral("激光测距模块");
    app.setErrorCaption(title);

    SerialLink port(std::make_unique<LineFramer>());
    DevicePortProbe probe;
    MonotonicTick tick;
    SystemClock clock;
    SoundEffectPlayer sounds;
    MessageBoxDialogs dialogs(title);
    const ConsoleServices services{port, probe, tick, clock, sounds, dialogs, IniPathForProgram(ProgramFilePath())};

    TfrmMain frm(services);
    frm.FormShow();
    if (!frm.isVisible()) return 0;  // closed while it was starting
    // The start-up benchmark measures up to the first shown frame, then lets the program end.
    // exit() rather than quit(): quit() would close the window and write its settings file.
    if (qEnvironmentVariableIsSet("ZELVOR_BENCH_QUIT_AFTER_SHOW"))
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
