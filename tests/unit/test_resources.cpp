/*
 * Checks that the compiled-in SVG pictures load at their expected sizes and hold some visible
 * pixel. It also checks that the three WAV sounds beside the executable are short mono 16-bit PCM.
 * The sound check reads fields at fixed offsets of a 44-byte header, so a file with any chunk
 * between "fmt " and "data" fails.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

TEST(Pictures, EveryPictureIsCompiledInAtItsSize)
{
    struct Case {
        const char* path;
        int width, height;
    };
    const Case cases[] = {
        {":/zelvor/tool0.svg", 32, 32}, {":/zelvor/tool1.svg", 32, 32}, {":/zelvor/tool2.svg", 32, 32},
        {":/zelvor/tool3.svg", 32, 32}, {":/zelvor/tool4.svg", 32, 32}, {":/zelvor/tool5.svg", 32, 32},
        {":/zelvor/tool6.svg", 32, 32}, {":/zelvor/tool7.svg", 32, 32}, {":/zelvor/tool8.svg", 32, 32},
        {":/zelvor/rule.svg", 32, 32},  {":/zelvor/stopwatch.svg", 32, 32}, {":/zelvor/battery.svg", 32, 32},
        {":/zelvor/volt.svg", 21, 21},  {":/zelvor/thermometer.svg", 32, 32}, {":/zelvor/celsius.svg", 16, 21},
        {":/zelvor/logo.svg", 30, 25},  {":/zelvor/icon.svg", 32, 32},
        {":/pindrel/banner.svg", 487, 73}, {":/pindrel/icon.svg", 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QImage image(QString::fromLatin1(c.path));
        // On a null image the reader's error string is printed to tell why the resource did not
        // load.
        ASSERT_FALSE(image.isNull()) << QImageReader(QString::fromLatin1(c.path)).errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        // Something is drawn: not a blank picture.
        bool drawn = false;
        // The scan stops at the first pixel with nonzero alpha; a fully transparent picture leaves
        // drawn false.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
}

TEST(Sounds, ShortPcmFilesLieNextToTheProgram)
{
    for (const char* name : {"Warn.wav", "Normal.wav", "Error.wav"}) {
        SCOPED_TRACE(name);
        QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray wav = file.readAll();
        // 44 bytes is the plain header: RIFF and size, WAVE, a 16-byte fmt chunk and the data
        // chunk header.
        ASSERT_GE(wav.size(), 44);
        EXPECT_EQ(wav.mid(0, 4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        EXPECT_EQ(u16(20), 1);   // PCM
        EXPECT_EQ(u16(22), 1);   // mono
        EXPECT_EQ(u16(34), 16);  // bits per sample
        ASSERT_EQ(wav.mid(36, 4), "data");
        // Data bytes / 2 bytes per mono 16-bit sample / sample rate (offset 24) gives the length,
        // e.g. 8820 bytes at 22050 Hz is 0.2 s.
        const double seconds = u32(40) / 2.0 / u32(24);
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, 0.4);
        // The data chunk must end the file exactly, with no trailing chunk.
        EXPECT_EQ(static_cast<qint64>(u32(40)) + 44, wav.size());
    }
}

} // namespace
