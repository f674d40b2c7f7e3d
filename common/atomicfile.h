#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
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

// Replaces the file's content as a whole. Where the folder may be written, the bytes go to a
// temporary file beside it, which takes the file's place only once everything was written and
// flushed: a failure leaves the old file as it was. In a folder without write permission an existing
// writable file is emptied and written in place instead; a failure there leaves what was written.
// Refused at the Create stage: an existing file without write permission bits, and a missing file in
// a folder without them (permission bits count for root too).
void WriteWholeFile(const QString& path, const QByteArray& bytes);
// The same with the bytes handed over a piece at a time, so that a long text need not be held
// whole in its file form; an empty piece ends them.
using ByteSource = std::function<QByteArray()>;
void WriteWholeFile(const QString& path, const ByteSource& next);
