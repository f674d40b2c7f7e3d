#include "common/errorguard.h"

QString ExceptionText(const std::exception& e)
{
    // Our own exceptions carry their message as UTF-8.
    return QString::fromUtf8(e.what());
}

QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return ExceptionText(e);
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}
