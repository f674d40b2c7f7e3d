// How long a discovery's device probes take when the ports have no devices: Com1..Com255 over an
// empty port table, then the same with one pseudo-terminal present.
#include "common/portprobe.h"
#include "support/pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double SweepMs(IPortProbe& probe, int* present)
{
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (int n = 1; n <= 255; ++n) found += probe.isPresent(QStringLiteral("Com%1").arg(n)) ? 1 : 0;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *present = found;
    return ms;
}

void Report(const char* what, IPortProbe& probe)
{
    std::vector<double> runs;
    int present = 0;
    for (int i = 0; i < 21; ++i) runs.push_back(SweepMs(probe, &present));
    std::sort(runs.begin(), runs.end());
    std::printf("%-40s present %d  median %.3f ms  min %.3f ms  max %.3f ms\n", what, present, runs[runs.size() / 2],
                runs.front(), runs.back());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempComPorts ports;
    DevicePortProbe probe;

    Report("Com1..Com255, no devices", probe);

    PtyDevice pty;
    ports.link(200, pty.slavePath());
    Report("Com1..Com255, one pseudo-terminal", probe);
    return 0;
}
