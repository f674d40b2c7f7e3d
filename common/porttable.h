#pragma once
// Port names ("Com" and a number) and the devices behind them. The one place that differs between
// Linux and Windows.
#include <QString>
#include <optional>

// The number of a name of the form Com<digits> in any letter case; nothing for any other name.
std::optional<int> PortNumberOfName(const QString& portName);

// The device of ComN: the entry comN of ${XDG_CONFIG_HOME:-$HOME/.config}/comports/ when that folder
// exists, else the default table (Com1-32 ttyS, Com33-64 ttyUSB, Com65-96 ttyACM). Read afresh on
// every call, so a re-pointed entry takes effect at the next open.
std::optional<QString> DevicePathOfNumber(int number);
std::optional<QString> DevicePathOfName(const QString& portName);

// The device of ComN as a program opens it (symbolic links followed, so every way of naming one
// device shares its lock), or nothing when that device is not there.
std::optional<QString> ExistingDeviceOfNumber(int number);
