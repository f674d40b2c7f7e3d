/*
 * Starts the configuration tool. It wires a serial link that frames 17-byte replies, a port probe,
 * message boxes and desktop services into the dialog, then runs the event loop.
 */
#include "common/application.h"
#include "common/framer.h"
#include "common/platform.h"
#include "common/portprobe.h"
#include "common/seriallink.h"
#include "wireless/frames.h"
#include "wireless/wlconfig.h"

#include <QFileInfo>
#include <chrono>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    // The tool sets no title of its own: error boxes go by the program file's name.
    const QString program = ProgramFilePath();
    const QString title = ProgramTitleFromFileName(program);
    app.setErrorCaption(title);

    SerialLink port(std::make_unique<FixedSizeFramer>(kReplyPacketSize));
    DevicePortProbe probe;
    MessageBoxDialogs dialogs(title);
    ShellDesktop desktop;
    // The settings file is found next to the program, not in the working directory. The sleep
    // blocks the calling thread.
    WirelessServices services{port, probe, dialogs, desktop,
                              QFileInfo(program).absolutePath() + QStringLiteral("/System.ini"),
                              [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};

    TfrmWLConfig frmWLConfig(services);
    frmWLConfig.show();
    return app.exec();
}
