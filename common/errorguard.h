#pragma once
// The one place where an exception thrown by a handler ends: it is shown in the error box and the
// program goes on. Handlers are connected through Guarded(), so no exception crosses the event loop.
#include "common/services.h"
#include <QString>
#include <exception>
#include <utility>

QString ExceptionText(const std::exception& e);

template <class F>
void RunGuarded(IDialogs& dialogs, QWidget* owner, F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        dialogs.error(owner, ExceptionText(e));
    }
}
