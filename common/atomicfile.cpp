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

// A descriptor closed on every path; close() reports whether the last flush to the file worked.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd = -1;
};

// The temporary file: removed again unless it took the target's place.
class TempFile {
public:
    ~TempFile()
    {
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
                m_fd.reset(fd);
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
    Descriptor& descriptor() { return m_fd; }
    const QByteArray& name() const { return m_name; }
    void release() { m_name.clear(); }

private:
    Descriptor m_fd;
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
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Permission bits decide, not who we are: root could otherwise write past them.
bool MayWrite(const struct stat& info, const QByteArray& nativePath)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(nativePath.constData(), W_OK) == 0;
}

// Everything reaches the disk, or the Write stage fails.
void WriteFlushAndClose(Descriptor& fd, const QString& path, const ByteSource& next)
{
    using Stage = FileWriteError::Stage;
    int error = 0;
    for (QByteArray bytes = next(); !bytes.isEmpty(); bytes = next())
        if (!WriteAll(fd.get(), bytes, error))
            throw FileWriteError(Stage::Write, path, ErrnoText(error));
    if (::fsync(fd.get()) != 0)
        throw FileWriteError(Stage::Write, path, ErrnoText(errno));
    if (fd.close() != 0)
        throw FileWriteError(Stage::Write, path, ErrnoText(errno));
}

// Without a temporary file the old content cannot survive a failure: the file is emptied, then
// written, and keeps whatever reached it.
void WriteInPlace(const QString& path, const QByteArray& nativeTarget, const ByteSource& next)
{
    Descriptor fd(::open(nativeTarget.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileWriteError(FileWriteError::Stage::Create, path, ErrnoText(errno));
    WriteFlushAndClose(fd, path, next);
}

}  // namespace

FileWriteError::FileWriteError(Stage stage, const QString& path, const QString& reason)
    : std::runtime_error(Describe(stage, path, reason))
    , m_stage(stage)
    , m_path(path)
    , m_reason(reason)
{
}

void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    bool given = false;
    WriteWholeFile(path, [&] {
        if (given)
            return QByteArray();
        given = true;
        return bytes;
    });
}

void WriteWholeFile(const QString& path, const ByteSource& next)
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
        if (!MayWrite(old, nativeTarget))
            throw FileWriteError(Stage::Create, path, QStringLiteral("the file is read-only"));
    } else if (errno != ENOENT) {
        throw FileWriteError(Stage::Create, path, ErrnoText(errno));
    }

    struct stat folderInfo {};
    if (::stat(folder.constData(), &folderInfo) != 0)
        throw FileWriteError(Stage::Create, path, ErrnoText(errno));
    if (!MayWrite(folderInfo, folder)) {
        if (!exists)
            throw FileWriteError(Stage::Create, path, ErrnoText(EACCES));
        WriteInPlace(path, nativeTarget, next);
        return;
    }

    TempFile temp;
    int error = 0;
    if (!temp.create(folder, QFile::encodeName(target.fileName()), error)) {
        // The folder refused after all (an access rule the bits do not show).
        if (exists && (error == EACCES || error == EPERM)) {
            WriteInPlace(path, nativeTarget, next);
            return;
        }
        throw FileWriteError(Stage::Create, path, ErrnoText(error));
    }
    if (exists) {
        ::fchmod(temp.descriptor().get(), old.st_mode & 07777);
        // Only root may hand the file back to its owner; for anyone else this fails harmlessly.
        const int chowned = ::fchown(temp.descriptor().get(), old.st_uid, old.st_gid);
        Q_UNUSED(chowned);
    }

    WriteFlushAndClose(temp.descriptor(), path, next);
    if (::rename(temp.name().constData(), nativeTarget.constData()) != 0)
        throw FileWriteError(Stage::Write, path, ErrnoText(errno));
    temp.release();
    SyncFolder(folder);
}
