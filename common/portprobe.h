#pragma once
// The device probe over the port table: a name is present when its device is there, opens for
// reading and writing, and no other program holds it.
#include "common/serialport.h"

class DevicePortProbe : public IPortProbe {
public:
    bool isPresent(const QString& portName) override;
};
