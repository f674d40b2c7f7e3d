#include "common/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string Describe(FileWriteError::Stage stage, const QString& path, const QString& reason)
{
    const QString what = stage == FileWriteError::Stage::Create ? QStringLiteral("Cannot create %1: %2")
                                                                : QStringLiteral("Cannot write %1: %2");
    return what.arg(path, reason).toUtf8().toStdString();
}

QString ErrnoText(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// The temporary file: removed again unless it took the target's place.
class TempFile {
public:
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    bool create(const QByteArray& folder, const QByteArray& fileName, int& error)
    {
        // Short enough for any file-name limit, hidden, and unique within the folder.
        const QByteArray base = folder + "/." + fileName.left(200) + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name =
                base + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
            // 0666 lets the umask decide a new file's permissions as for any other file.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_fd = fd;
                m_name = name;
                return true;
            }
            if (errno != EEXIST && errno != EINTR) {
                error = errno;
                return false;
            }
        }
        error = EEXIST;
        return false;
    }
    int fd() const { return m_fd; }
    const QByteArray& name() const { return m_name; }
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }
    void release() { m_name.clear(); }

private:
    int m_fd = -1;
    QByteArray m_name;
};

bool WriteAll(int fd, const QByteArray& bytes, int& error)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileWriteError::FileWriteError(Stage stage, const QString& path, const QString& reason)
    : std::runtime_error(Describe(stage, path, reason))
    , m_stage(stage)
    , m_path(path)
    , m_reason(reason)
{
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    using Stage = FileWriteError::Stage;

    // A link keeps pointing at the file it names; the new content replaces that file.
    QString targetPath = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        targetPath = info.canonicalFilePath();
    const QFileInfo target(targetPath);
    const QByteArray nativeTarget = QFile::encodeName(targetPath);
    const QByteArray folder = QFile::encodeName(target.absolutePath());

    struct stat old {};
    bool exists = false;
    if (::stat(nativeTarget.constData(), &old) == 0) {
        exists = true;
        if (!S_ISREG(old.st_mode))
            throw FileWriteError(Stage::Create, path, QStringLiteral("not a regular file"));
        // Permission bits decide, not who we are: root could otherwise overwrite a read-only file.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(nativeTarget.constData(), W_OK) != 0)
            throw FileWriteError(Stage::Create, path, QStringLiteral("the file is read-only"));
    } else if (errno != ENOENT) {
        throw FileWriteError(Stage::Create, path, ErrnoText(errno));
    }

    TempFile temp;
    int error = 0;
    if (!temp.create(folder, QFile::encodeName(target.fileName()), error))
        throw FileWriteError(Stage::Create, path, ErrnoText(error));
    if (exists) {
        ::fchmod(temp.fd(), old.st_mode & 07777);
        // Only root may hand the file back to its owner; for anyone else this fails harmlessly.
        const int chowned = ::fchown(temp.fd(), old.st_uid, old.st_gid);
        Q_UNUSED(chowned);
    }

    if (!WriteAll(temp.fd(), bytes, error))
        throw FileWriteError(Stage::Write, path, ErrnoText(error));
    if (::fsync(temp.fd()) != 0)
        throw FileWriteError(Stage::Write, path, ErrnoText(errno));
    if (temp.close() != 0)
        throw FileWriteError(Stage::Write, path, ErrnoText(errno));
    if (::rename(temp.name().constData(), nativeTarget.constData()) != 0)
        throw FileWriteError(Stage::Write, path, ErrnoText(errno));
    temp.release();
    SyncFolder(folder);
}
