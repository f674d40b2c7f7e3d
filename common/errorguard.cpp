#include "common/errorguard.h"

QString ExceptionText(const std::exception& e)
{
    // Our own exceptions carry their message as UTF-8.
    return QString::fromUtf8(e.what());
}
