#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>

// Why a file could not be written; the caller chooses the words the user sees.
class FileWriteError : public std::runtime_error {
public:
    enum class Stage { Create, Write };
    FileWriteError(Stage stage, const QString& path, const QString& reason);
    Stage stage() const { return m_stage; }
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }

private:
    Stage m_stage;
    QString m_path;
    QString m_reason;
};

// Replaces the file's content as a whole: the bytes go to a temporary file beside it, which takes the
// file's place only once everything was written and flushed. A failure leaves the old file as it was.
// An existing file without write permission bits counts as read-only and is refused (also for root).
void WriteFileAtomically(const QString& path, const QByteArray& bytes);
