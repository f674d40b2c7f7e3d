#include "common/platform.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMessageBox>
#include <QSoundEffect>
#include <QUrl>

MonotonicTick::MonotonicTick()
{
    m_timer.start();
}

qint64 MonotonicTick::nowMs()
{
    // Counted from the clock's own origin (system start on most systems), like the system tick,
    // but in 64 bits so it never wraps.
    return m_timer.msecsSinceReference() + m_timer.elapsed();
}

QDateTime SystemClock::localNow()
{
    return QDateTime::currentDateTime();
}

SoundEffectPlayer::SoundEffectPlayer(QString folder, std::function<void()> defaultSound)
    : m_folder(std::move(folder)),
      m_defaultSound(defaultSound ? std::move(defaultSound) : std::function<void()>(&QApplication::beep))
{
}

SoundEffectPlayer::~SoundEffectPlayer()
{
    qDeleteAll(m_effects);
}

void SoundEffectPlayer::stopAll()
{
    for (QSoundEffect* effect : std::as_const(m_effects))
        effect->stop();
}

void SoundEffectPlayer::play(const QString& name)
{
    // A later sound cuts off the one still playing, even when the later one cannot play.
    stopAll();

    const Lookup& sound = lookup(name);
    if (!sound.exists) {
        m_defaultSound();
        return;
    }
    // Without an output device QSoundEffect only logs warnings, at every play.
    if (!hasOutput())
        return;

    QSoundEffect*& effect = m_effects[sound.path];
    if (!effect) {
        effect = new QSoundEffect;
        effect->setSource(QUrl::fromLocalFile(sound.path));  // loads in the background; play() waits for it
    }
    effect->play();
}

namespace {
// Continuous measurement plays a sound with every reading; the file and the device are looked at
// again after a second, not at every play.
constexpr qint64 kRecheckMs = 1000;
}  // namespace

const SoundEffectPlayer::Lookup& SoundEffectPlayer::lookup(const QString& name)
{
    if (!m_lastLookup || name != m_lastName) {
        m_lastLookup = &m_lookups[name];
        m_lastName = name;
    }
    Lookup& sound = *m_lastLookup;
    if (!sound.checked.isValid() || sound.checked.elapsed() >= kRecheckMs) {
        if (sound.path.isEmpty()) {
            const QString folder = m_folder.isEmpty() ? QCoreApplication::applicationDirPath() : m_folder;
            sound.path = QDir(folder).filePath(name);
        }
        sound.exists = QFileInfo(sound.path).isFile();
        sound.checked.start();
    }
    return sound;
}

bool SoundEffectPlayer::hasOutput()
{
    if (!m_outputChecked.isValid() || m_outputChecked.elapsed() >= kRecheckMs) {
        m_output = !QMediaDevices::defaultAudioOutput().isNull();
        m_outputChecked.start();
    }
    return m_output;
}

MessageBoxDialogs::MessageBoxDialogs(QString errorCaption)
    : m_errorCaption(std::move(errorCaption))
{
}

void MessageBoxDialogs::warning(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("系统提示"), text, QMessageBox::Ok, owner);
    box.exec();
}

void MessageBoxDialogs::error(QWidget* owner, const QString& text)
{
    const QString caption = m_errorCaption.isEmpty() ? QGuiApplication::applicationDisplayName() : m_errorCaption;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

std::optional<QString> MessageBoxDialogs::saveFileName(QWidget* owner, const SaveDialogOptions& options)
{
    QFileDialog dialog(owner, options.title);
    // The same dialog on every desktop, and one the tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QString filter = QtFileFilter(options.filter);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.initialFileName.isEmpty())
        dialog.selectFile(options.initialFileName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
}

void ShellDesktop::openUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

QString QtFileFilter(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        const QString group = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
        // Qt reads the patterns from the last parentheses; a description that already ends in them
        // is shown as it stands.
        if (description.endsWith(group))
            filters << description;
        else if (description.isEmpty())
            filters << group;
        else
            filters << description + QLatin1Char(' ') + group;
    }
    return filters.join(QStringLiteral(";;"));
}

QString FirstInstalledFamily(std::initializer_list<const char*> families)
{
    const QStringList installed = QFontDatabase::families();
    for (const char* name : families) {
        const QString family = QString::fromUtf8(name);
        if (installed.contains(family)) return family;
    }
    return QString();
}

QString ChineseSansFamily()
{
    return FirstInstalledFamily({"Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei"});
}

QString ProgramFilePath()
{
    return QCoreApplication::applicationFilePath();
}

QString ProgramTitleFromFileName(const QString& path)
{
    // Both separators: the rule must give the same title for a Windows path on every system.
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}
