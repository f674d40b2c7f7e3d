/*
 * Turns a port name like "Com5" into its number and the number into a device path. On Windows that
 * is the device name; elsewhere it is a per-user comports folder or a fixed table.
 * ExistingDeviceOfNumber adds a check that the device exists and resolves it to its canonical
 * path.
 */
#include "common/porttable.h"

#include <QDir>
#include <QFileInfo>

std::optional<int> PortNumberOfName(const QString& portName)
{
    // A bare "Com" with no digits has no number.
    if (portName.size() <= 3 || !portName.startsWith(QLatin1String("com"), Qt::CaseInsensitive))
        return std::nullopt;
    int number = 0;
    for (qsizetype i = 3; i < portName.size(); ++i) {
        const QChar c = portName.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // Checked before multiplying, so the result stays below 1,000,000,010 and cannot overflow
        // an int. "Com0" parses to 0, and DevicePathOfNumber then refuses it.
        if (number > 100000000) return std::nullopt;  // no port number is this long
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

#ifdef _WIN32

std::optional<QString> DevicePathOfNumber(int number)
{
    if (number <= 0) return std::nullopt;
    // The device namespace form, which also reaches ports above Com9.
    return QStringLiteral("\\\\.\\COM%1").arg(number);
}

#else

namespace {

QString ConfigHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty()) return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

}  // namespace

std::optional<QString> DevicePathOfNumber(int number)
{
    if (number <= 0) return std::nullopt;

    const QString folder = ConfigHome() + QStringLiteral("/comports");
    if (QFileInfo(folder).isDir()) {
        const QFileInfo entry(folder + QStringLiteral("/com%1").arg(number));
        if (entry.isSymLink()) return entry.symLinkTarget();
        if (entry.exists()) return entry.absoluteFilePath();
        // When the folder exists it alone decides: a missing entry does not fall back to the
        // default table.
        return std::nullopt;
    }

    static const char* const kDefaultDevices[] = {"/dev/ttyS%1", "/dev/ttyUSB%1", "/dev/ttyACM%1"};
    // Com33 gives group 1 and index 0, so /dev/ttyUSB0. Com97 gives group 3, which has no device.
    const int group = (number - 1) / 32;
    if (group >= 3) return std::nullopt;
    return QString::fromLatin1(kDefaultDevices[group]).arg((number - 1) % 32);
}

#endif

std::optional<QString> ExistingDeviceOfNumber(int number)
{
    const auto path = DevicePathOfNumber(number);
    if (!path) return std::nullopt;
#ifdef _WIN32
    return path;
#else
    // Follows every link; the result is empty when the device does not exist.
    QString device = QFileInfo(*path).canonicalFilePath();
    if (device.isEmpty()) return std::nullopt;
    return device;
#endif
}

std::optional<QString> DevicePathOfName(const QString& portName)
{
    const auto number = PortNumberOfName(portName);
    if (!number) return std::nullopt;
    return DevicePathOfNumber(*number);
}
