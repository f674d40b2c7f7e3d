#include "common/portprobe.h"

#include "common/porttable.h"

#include <QSerialPort>

bool DevicePortProbe::isPresent(const QString& portName)
{
    const auto number = PortNumberOfName(portName);
    if (!number) return false;
    // Names without a device cost a look at the port table and nothing more.
    const auto device = ExistingDeviceOfNumber(*number);
    if (!device) return false;
    // QSerialPort's lock file tells a port another program holds; the kernel's exclusive mode
    // would not stop a program running as root.
    QSerialPort port;
    port.setPortName(*device);
    if (!port.open(QIODevice::ReadWrite)) return false;
    port.close();
    return true;
}
