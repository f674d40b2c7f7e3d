#pragma once
// The real platform services behind the interfaces of services.h, wired by each program's main().
#include "common/services.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <functional>
#include <initializer_list>
#include <map>

class QSoundEffect;

class MonotonicTick : public ITickSource {
public:
    MonotonicTick();
    qint64 nowMs() override;

private:
    QElapsedTimer m_timer;
};

class SystemClock : public IClock {
public:
    QDateTime localNow() override;
};

// Plays "<folder>/<name>" (the program's folder unless another is given). A missing file plays the
// desktop's default sound instead; a missing audio device plays nothing. Neither reports anything.
class SoundEffectPlayer : public ISoundPlayer {
public:
    explicit SoundEffectPlayer(QString folder = QString(), std::function<void()> defaultSound = {});
    ~SoundEffectPlayer() override;
    SoundEffectPlayer(const SoundEffectPlayer&) = delete;
    SoundEffectPlayer& operator=(const SoundEffectPlayer&) = delete;

    void play(const QString& name) override;

private:
    struct Lookup {
        QString path;
        bool exists = false;
        QElapsedTimer checked;
    };
    void stopAll();
    const Lookup& lookup(const QString& name);
    bool hasOutput();
    QString m_folder;
    std::function<void()> m_defaultSound;
    QHash<QString, QSoundEffect*> m_effects;  // one per file, made on first use
    std::map<QString, Lookup> m_lookups;      // by name; entries stay where they are
    Lookup* m_lastLookup = nullptr;           // continuous measurement plays one name again and again
    QString m_lastName;
    bool m_output = false;
    QElapsedTimer m_outputChecked;
};

class MessageBoxDialogs : public IDialogs {
public:
    // errorCaption captions the error box; empty means the application's display name.
    explicit MessageBoxDialogs(QString errorCaption = QString());
    void warning(QWidget* owner, const QString& text) override;
    void error(QWidget* owner, const QString& text) override;
    std::optional<QString> saveFileName(QWidget* owner, const SaveDialogOptions& options) override;

private:
    QString m_errorCaption;
};

class ShellDesktop : public IDesktop {
public:
    void openUrl(const QString& url) override;
};

// "文本文件(*.txt)|*.txt" (description|patterns pairs, patterns split by ";") in Qt's filter form.
QString QtFileFilter(const QString& windowsFilter);

QString ProgramFilePath();

// The title a program without one of its own goes by: the file name without its folder and without
// everything from its first full stop on, the first letter kept and every later one in lower case.
QString ProgramTitleFromFileName(const QString& path);

// The first of the font families that is installed, or an empty text.
QString FirstInstalledFamily(std::initializer_list<const char*> families);

// A regular sans-serif face with Chinese glyphs, or an empty text when none is installed. Named on
// purpose: left to itself fontconfig may give Chinese text a script face.
QString ChineseSansFamily();
