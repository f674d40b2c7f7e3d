/*
 * Tests WriteWholeFile, which replaces a file's whole content. It must leave no stray files next
 * to the target, keep the replaced file's permission bits, write through a symbolic link to the
 * real file, and on failure throw a FileWriteError that carries the path, a reason and the stage
 * (Create or Write). Each test gets its own QTemporaryDir, and the fixture's helpers read back the
 * content, folder entries, modes and inodes. Failures are forced with permission bits, missing
 * folders and a file-size limit. When the folder itself cannot be written, an existing writable
 * file is expected to be rewritten in place, so its inode stays the same.
 */
#include "common/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AtomicFile : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    // Writes with a plain QFile rather than WriteWholeFile, to set up an old file. In a void
    // helper, ASSERT_TRUE returns only from the helper.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The "<missing>" marker makes a missing file differ from any expected content, the empty one
    // included.
    static QByteArray content(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Hidden entries are listed too, so any leftover temporary file shows up. Sorting by name
    // keeps the comparison stable.
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The stat result is not checked, so a missing file reads as mode 0 from the zeroed struct.
    static mode_t mode(const QString& path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
    // Returns the stage of the thrown error, or nullopt when the write succeeds, so a test can
    // compare the result with a stage directly. The path and reason are checked along the way.
    static std::optional<FileWriteError::Stage> failure(const QString& path, const QByteArray& bytes)
    {
        try {
            WriteWholeFile(path, bytes);
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_FALSE(error.reason().isEmpty());
            return error.stage();
        }
        return std::nullopt;
    }
    // A file-size limit makes write() fail part way, as a full disk would.
    static std::optional<FileWriteError::Stage> failureWithFullDisk(const QString& path, const QByteArray& bytes)
    {
        struct rlimit saved {};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Without this, passing the limit raises SIGXFSZ, which kills the process; ignored,
        // write() fails instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // With a 100-byte limit, a 1000-byte write stops after 100 bytes, which is exactly what
        // the in-place test later finds in the file.
        small.rlim_cur = 100;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto stage = failure(path, bytes);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        return stage;
    }
    // An unchanged inode shows that the file was written in place and not replaced by a new one.
    static ino_t inode(const QString& path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_ino;
    }

    QTemporaryDir dir;
};

TEST_F(AtomicFile, CreatesAndReplacesWithoutLeftovers)
{
    const QString path = file("Zelvor.INI");
    WriteWholeFile(path, "first\r\n");
    EXPECT_EQ(content(path), "first\r\n");
    WriteWholeFile(path, "second");
    EXPECT_EQ(content(path), "second");
    WriteWholeFile(path, QByteArray());
    EXPECT_EQ(content(path), "");
    // Writing the three contents, the empty one among them, leaves only the target in the folder.
    EXPECT_EQ(entries(), QStringList{"Zelvor.INI"});
}

TEST_F(AtomicFile, KeepsThePermissionsOfTheFileItReplaces)
{
    const QString path = file("System.ini");
    put(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    WriteWholeFile(path, "new");
    EXPECT_EQ(content(path), "new");
    EXPECT_EQ(mode(path), mode_t(0640));
}

TEST_F(AtomicFile, WritesThroughASymbolicLink)
{
    const QString real = file("real.ini");
    const QString link = file("link.ini");
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    WriteWholeFile(link, "new");
    EXPECT_EQ(content(real), "new");
    // Replacing the link path itself would turn the link into a regular file; here it stays a link
    // and the target gets the content.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(AtomicFile, RefusesWhatItCannotCreateAndLeavesTheOldFile)
{
    const QString readOnly = file("readonly.ini");
    put(readOnly, "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString folder = file("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));

    struct Case {
        QString path;
        const char* why;
    };
    // All three fail before any byte is written, at the Create stage.
    const Case cases[] = {
        {readOnly, "read-only by its permission bits, even for root"},
        {file("missing/Zelvor.INI"), "folder does not exist"},
        {folder, "a folder, not a file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.path, "new"), FileWriteError::Stage::Create) << c.why;
    EXPECT_EQ(content(readOnly), "keep me");
    EXPECT_EQ(mode(readOnly), mode_t(0444));
    // No temporary file is left behind by any of the three failures.
    EXPECT_EQ(entries(), (QStringList{"folder", "readonly.ini"}));
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldContent)
{
    const QString path = file("Zelvor.INI");
    put(path, "old content\r\n");
    // The 1000 bytes pass the 100-byte limit, so the failure comes at the Write stage, and the old
    // file is untouched.
    EXPECT_EQ(failureWithFullDisk(path, QByteArray(1000, 'x')), FileWriteError::Stage::Write);
    EXPECT_EQ(content(path), "old content\r\n");
    EXPECT_EQ(entries(), QStringList{"Zelvor.INI"});
}

TEST_F(AtomicFile, AWritableFileInAFolderWithoutWritePermissionIsWrittenInPlace)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    const QString folder = file("locked");
    const QString writable = file("locked/Zelvor.INI");
    const QString readOnly = file("locked/readonly.ini");
    const QString missing = file("locked/log.txt");
    put(writable, "old content, longer than the new one");
    put(readOnly, "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const ino_t before = inode(writable);

    // Permission bits decide, so the folder is locked for root as well.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Restores 0755 on scope exit, even after an assertion returns early, so that QTemporaryDir
    // can delete the folder's contents.
    struct Unlock {
        QByteArray folder;
        ~Unlock() { ::chmod(folder.constData(), 0755); }
    } unlock{QFile::encodeName(folder)};

    // The old content is longer than "new", so the expected "new" shows the file was emptied
    // before being written.
    WriteWholeFile(writable, "new");
    EXPECT_EQ(content(writable), "new") << "emptied, then written";
    EXPECT_EQ(inode(writable), before) << "the file itself was written, not replaced";

    EXPECT_EQ(failure(readOnly, "new"), FileWriteError::Stage::Create);
    EXPECT_EQ(content(readOnly), "keep me");
    EXPECT_EQ(failure(missing, "new"), FileWriteError::Stage::Create) << "a new file needs the folder";
    EXPECT_FALSE(QFile::exists(missing));

    // In place nothing can keep the old content: the file holds what was written before the failure.
    EXPECT_EQ(failureWithFullDisk(writable, QByteArray(1000, 'x')), FileWriteError::Stage::Write);
    // Exactly the 100 bytes allowed by the limit remain.
    EXPECT_EQ(content(writable), QByteArray(100, 'x'));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Zelvor.INI", "readonly.ini"}));
}

}  // namespace
