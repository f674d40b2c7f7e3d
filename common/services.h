#pragma once
// Platform services a window needs, as small interfaces so tests can hand it fakes.
#include <QDateTime>
#include <QString>
#include <optional>

class QWidget;

// Milliseconds from a monotonic 64-bit clock; never wraps.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual qint64 nowMs() = 0;
};

// Plays a short sound by name ("Warn.wav") asynchronously; a later sound cuts off one still playing.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void play(const QString& name) = 0;
};

struct SaveDialogOptions {
    QString title;
    QString filter;
    QString defaultSuffix;
    QString initialFileName;
};

// Modal boxes owned by a window.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    // Warning icon, OK, caption "系统提示".
    virtual void warning(QWidget* owner, const QString& text) = 0;
    // The error box, captioned with the application's title.
    virtual void error(QWidget* owner, const QString& text) = 0;
    // Full path of the chosen file, or nothing when cancelled. Asks before replacing a file.
    virtual std::optional<QString> saveFileName(QWidget* owner, const SaveDialogOptions& options) = 0;
};

// Local wall-clock time, for the clock and message lines.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime localNow() = 0;
};

// Opens a web address with the desktop's default handler.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    virtual void openUrl(const QString& url) = 0;
};
