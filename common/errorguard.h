#pragma once
// The one place where an exception thrown by a handler ends: it is shown in the error box and the
// program goes on. Handlers are connected through Guarded(), so no exception crosses the event loop.
#include "common/services.h"
#include <QString>
#include <exception>
#include <utility>

QString ExceptionText(const std::exception& e);
// The error box's text for the exception being handled; call it only inside a catch block. One that
// is no std::exception carries no message of its own.
QString CurrentExceptionText();

template <class F>
void RunGuarded(IDialogs& dialogs, QWidget* owner, F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        dialogs.error(owner, CurrentExceptionText());
    }
}
