/*
 * Builds the application object for Chinese desktops: at construction it installs Qt's Simplified
 * Chinese texts and makes a Chinese sans-serif family the default font. Every event is then
 * delivered through DeliverGuarded, which catches an exception escaping a handler and shows it in
 * a critical message box, and the program carries on.
 */
#include "common/application.h"

#include "common/errorguard.h"
#include "common/platform.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <exception>

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // A failed load is ignored, and Qt's English texts stay. m_qtTexts is a member because an
    // installed translator must outlive its use.
    InstallQtChineseTexts(m_qtTexts, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Message boxes and dialogs take the application's font; windows name another face only where
    // they need one.
    const QString sans = ChineseSansFamily();
    if (!sans.isEmpty()) {
        QFont base = font();
        base.setFamily(sans);
        setFont(base);
    }
}

QString GuardedApplication::errorCaption() const
{
    return m_errorCaption.isEmpty() ? applicationDisplayName() : m_errorCaption;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // When a handler throws, the event counts as not handled and notify returns false.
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
    } catch (...) {
        // showError is called inside the catch block, while the caught exception is still the
        // current one.
        showError(CurrentExceptionText());
    }
    return false;
}

bool InstallQtChineseTexts(QTranslator& translator, const QString& folder)
{
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), folder)) return false;
    return QCoreApplication::installTranslator(&translator);
}
