#pragma once
// The application object of both programs, with the one place where an exception that escaped a
// handler ends: it is shown in the error box and the program goes on. It also sets up what a Chinese
// desktop gives every program: Qt's own texts in Chinese and a sans-serif Chinese face.
#include <QApplication>
#include <QString>
#include <QTranslator>
#include <functional>

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    // Caption of the error box; when empty, the application's display name.
    void setErrorCaption(const QString& caption) { m_errorCaption = caption; }
    QString errorCaption() const;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString m_errorCaption;
    QTranslator m_qtTexts;
};

// Loads Qt's own Simplified Chinese texts (file dialog, overwrite question, standard buttons) from
// `folder` into `translator` and installs it. Without a readable translation file nothing is
// installed and false comes back; Qt's English texts then stay.
bool InstallQtChineseTexts(QTranslator& translator, const QString& folder);

// What notify() does around one delivery, kept apart so that it can be tested without a second
// application object: an escaping exception goes to showError and the event counts as not handled.
bool DeliverGuarded(const std::function<bool()>& deliver, const std::function<void(const QString&)>& showError);
