#include "ranging/logfile.h"

#include "common/gbk.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray AsFile(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToGbk(text);
}

// The file is the log's text in its file form whatever size the pieces have: no line break, GBK
// character or character of two halves is cut at a piece's edge.
TEST(LogFile, PiecesMakeTheSameFileAsTheWholeText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.txt");
    std::mt19937 random(20261217);
    const QStringList parts = {QStringLiteral("12.345m(0.025s) "), QStringLiteral("\n"), QStringLiteral("测距"),
                               QString(QChar(0xD83D)) + QChar(0xDE00), QStringLiteral("x"),
                               QStringLiteral("\n\n")};
    for (int round = 0; round < 40; ++round) {
        QString text;
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i)
            text += parts[int(random() % parts.size())];
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(1) << 16}) {
            WriteLogFile(path, text, piece);
            ASSERT_EQ(ReadAll(path), AsFile(text)) << "round " << round << ", pieces of " << piece;
        }
    }
    WriteLogFile(path, QString());
    EXPECT_EQ(QFile(path).size(), 0);
}

}  // namespace
