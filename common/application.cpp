#include "common/application.h"

#include "common/errorguard.h"

#include <QMessageBox>
#include <exception>

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

QString GuardedApplication::errorCaption() const
{
    return m_errorCaption.isEmpty() ? applicationDisplayName() : m_errorCaption;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); },
                          [this](const QString& text) {
                              QMessageBox box(QMessageBox::Critical, errorCaption(), text, QMessageBox::Ok,
                                              activeWindow());
                              box.exec();
                          });
}

bool DeliverGuarded(const std::function<bool()>& deliver, const std::function<void(const QString&)>& showError)
{
    try {
        return deliver();
    } catch (const std::exception& e) {
        showError(ExceptionText(e));
    } catch (...) {
        showError(QStringLiteral("Unknown exception"));
    }
    return false;
}
