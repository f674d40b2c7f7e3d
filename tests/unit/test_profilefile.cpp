/*
 * Checks ProfileFile, a reader and writer of INI files with sections and keys, against byte-exact
 * file contents. Reads accept the loose forms a person types, such as CRLF or LF lines, blanks and
 * letter case around keys, quotes and comments. Reads fall back to the caller's default when a
 * value is missing or does not parse. Writes change only the bytes of the key written, append
 * missing keys and sections, and store text as GBK. Control characters and kept foreign bytes
 * reach the file only where they were read. Each test builds its own file through the Profile
 * fixture.
 */
#include "common/profilefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

namespace {

// Written by hand, as a user edits the file: CRLF lines, GBK values, a comment, a key the console
// never writes, blanks and letter case the console would not produce.
const QByteArray kHandWritten =
    "; settings of the ranging console\r\n"
    "[Form]\r\n"
    "WindowState=0\r\n"
    "Width=800\r\n"
    "\r\n"
    "[Parameter]\r\n"
    "Unit=\xD3\xA2\xB3\xDF\r\n"      // 英尺
    "Data Format=DD.DDD(NNNN)\r\n"
    "FixData=0.25\r\n"
    "  max y  =  0x20  \r\n"
    "Chart=2\r\n"
    "Guard=yes\r\n"
    "Sound=\r\n"
    "Baud=0x2580\r\n"
    "Negative=0x80000000\r\n"
    "Dollar=$FFFFFFFE\r\n"
    "Decimal=80000000\r\n"
    "TooManyHex=0x123456789\r\n"
    "NineHexDigits=0x000000020\r\n"
    "EightHexDigits=$00000020\r\n"
    "TooBig=2147483648\r\n"
    "Empty=\r\n"
    "Quoted=\" spaced \"\r\n"
    ";Commented=1\r\n"
    "Unit=\xBA\xC1\xC3\xD7\r\n"      // 毫米, a second Unit: the first one counts
    "\r\n"
    "[PARAMETER]\r\n"
    "ComNum=Com9\r\n";

// Each test gets its own temporary directory, removed afterwards, so the file starts absent and no
// test sees another's file.
class Profile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("Zelvor.INI"); }
    // Writes the bytes as given, with no conversion of line ends or encoding.
    void put(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const
    {
        QFile f(path());
        // An absent or unreadable file returns a marker that no expected content equals, so that
        // failure shows in the comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList entries() const
    {
        // Hidden entries are listed too, so a temporary file left behind by a write would make
        // this differ from the single INI name.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

TEST_F(Profile, MissingFileReadsDefaults)
{
    const ProfileFile ini(path());
    EXPECT_EQ(ini.readString("Parameter", "Unit", "Meter"), "Meter");
    EXPECT_EQ(ini.readInteger("Parameter", "Max Y", 100), 100);
    EXPECT_TRUE(ini.readBool("Parameter", "Chart", true));
    EXPECT_FALSE(ini.readBool("Parameter", "Guard", false));
    EXPECT_EQ(ini.readFloat("Parameter", "FixData", 0.0, u'.'), 0.0);
    EXPECT_FALSE(QFile::exists(path())) << "reading creates nothing";
}

TEST_F(Profile, ReadsIntegersAsThePlatformDoes)
{
    put(kHandWritten);
    const ProfileFile ini(path());
    struct Case {
        const char* key;
        int def;
        int expected;
    };
    // Hex needs a 0x or $ prefix and at most eight digits, read as a 32-bit pattern: 0x80000000 is
    // INT_MIN, $FFFFFFFE is -2, 0x20 is 32 and 0x2580 is 9600. Without a prefix the text is
    // decimal, so 80000000 stays eighty million. 2147483648, one past INT_MAX, gives the default.
    const Case cases[] = {
        {"Max Y", 100, 32},          // hexadecimal, blanks and letter case around the key
        {"Baud", 19200, 9600},
        {"Chart", 1, 2},
        {"Guard", 0, 0},             // not a number
        {"Sound", 7, 7},             // empty
        {"Negative", 5, INT_MIN},    // eight hexadecimal digits are a 32-bit pattern
        {"Dollar", 5, -2},
        {"Decimal", 5, 80000000},
        {"TooManyHex", 5, 5},
        {"NineHexDigits", 5, 5},     // leading zeros count: more than eight digits is the default
        {"EightHexDigits", 5, 32},
        {"TooBig", 5, 5},            // decimal out of range
        {"Width", 500, 500},         // another section's key
        {"Missing", -3, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readInteger("Parameter", c.key, c.def), c.expected) << c.key;
    // The same key is found in its own section.
    EXPECT_EQ(ini.readInteger("Form", "Width", 500), 800);
}

TEST_F(Profile, ReadsBooleansAsIntegers)
{
    put(kHandWritten);
    const ProfileFile ini(path());
    EXPECT_TRUE(ini.readBool("Parameter", "Chart", false)) << "any non-zero number is on";
    EXPECT_TRUE(ini.readBool("Parameter", "Guard", true)) << "not a number: the default";
    EXPECT_FALSE(ini.readBool("Parameter", "Guard", false));
    EXPECT_TRUE(ini.readBool("Parameter", "Sound", true)) << "empty: the default";
    // WindowState=0 gives false even with a true default, because the integer rules apply.
    EXPECT_FALSE(ini.readBool("Form", "WindowState", true));
}

TEST_F(Profile, ReadsStrings)
{
    put(kHandWritten);
    const ProfileFile ini(path());
    EXPECT_EQ(ini.readString("Parameter", "Unit", "Meter"), QStringLiteral("英尺"));
    // Section and key names match without regard to letter case.
    EXPECT_EQ(ini.readString("parameter", "UNIT", "Meter"), QStringLiteral("英尺"));
    EXPECT_EQ(ini.readString("Parameter", "Data Format", "DD.DDD"), "DD.DDD(NNNN)");
    EXPECT_EQ(ini.readString("Parameter", "Empty", "x"), "") << "an empty value is not the default";
    // Surrounding double quotes are removed and the blanks inside them kept, unlike blanks outside
    // quotes, which are trimmed.
    EXPECT_EQ(ini.readString("Parameter", "Quoted", "x"), " spaced ");
    // A line starting with a semicolon is a comment, never a key.
    EXPECT_EQ(ini.readString("Parameter", "Commented", "def"), "def");
    EXPECT_EQ(ini.readString("Parameter", "ComNum", "0"), "0") << "only the first matching section counts";
    EXPECT_EQ(ini.readString("Nowhere", "Unit", "Meter"), "Meter");
}

TEST_F(Profile, ReadsFloatsWithTheGivenSeparator)
{
    put("[Parameter]\nFixData=0.25\nEmpty=\nComma=0,25\nHuge=1e999\nExp=-2.5e-1\n");
    const ProfileFile ini(path());
    struct Case {
        const char* key;
        char separator;
        double expected;
    };
    // The separator argument is the one decimal mark accepted: with ',' the text 0.25 does not
    // parse and the default 7.5 comes back, and likewise 0,25 with '.'. An exponent is accepted,
    // but an out-of-range value such as 1e999 gives the default.
    const Case cases[] = {
        {"FixData", '.', 0.25}, {"FixData", ',', 7.5}, {"Comma", ',', 0.25}, {"Comma", '.', 7.5},
        {"Empty", '.', 7.5},    {"Huge", '.', 7.5},    {"Exp", '.', -0.25},  {"Missing", '.', 7.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ini.readFloat("Parameter", c.key, 7.5, QChar(c.separator)), c.expected)
            << c.key << " " << c.separator;
}

TEST_F(Profile, LfOnlyLinesReadLikeCrLf)
{
    QByteArray lf = kHandWritten;
    lf.replace("\r\n", "\n");
    put(lf);
    const ProfileFile ini(path());
    EXPECT_EQ(ini.readString("Parameter", "Unit", "Meter"), QStringLiteral("英尺"));
    EXPECT_EQ(ini.readInteger("Parameter", "Max Y", 100), 32);
    // Turning every CRLF into LF changes no result, including the first-section rule for ComNum.
    EXPECT_EQ(ini.readString("Parameter", "ComNum", "0"), "0");
}

TEST_F(Profile, LongValuesAreCutAt2047Bytes)
{
    const QByteArray ascii(3000, '7');
    QByteArray chinese;
    for (int i = 0; i < 1500; ++i)
        chinese += "\xC3\xD7";  // 米
    put("[Parameter]\r\nMaxRange=" + ascii + "\r\nUnit=" + chinese + "\r\n");
    const ProfileFile ini(path());
    // The 3000 ASCII bytes are cut to the first 2047.
    EXPECT_EQ(ini.readString("Parameter", "MaxRange", "100"), QString(2047, u'7'));
    // 2047 bytes hold 1023 whole characters; half a character is not returned.
    EXPECT_EQ(ini.readString("Parameter", "Unit", ""), QString(1023, QChar(0x7C73)));
}

TEST_F(Profile, ReplacingAKeyKeepsEveryOtherByte)
{
    put(kHandWritten);
    ProfileFile ini(path());
    // Only the value after '=' is replaced: the key keeps its blanks and case and the blanks
    // around the old value go. The second Unit line, which reads never reach, stays as it was.
    ini.writeInteger("Parameter", "Max Y", 100);
    ini.writeString("Parameter", "Unit", QStringLiteral("米"));
    QByteArray expected = kHandWritten;
    expected.replace("  max y  =  0x20  \r\n", "  max y  =100\r\n");
    expected.replace("Unit=\xD3\xA2\xB3\xDF\r\n", "Unit=\xC3\xD7\r\n");
    EXPECT_EQ(bytes(), expected);
}

TEST_F(Profile, AddsMissingKeysAndSections)
{
    put("[Form]\r\nWidth=800\r\n\r\n[Parameter]\r\nFixData=0.25");  // no line end at the end
    ProfileFile ini(path());
    ini.writeInteger("Form", "Height", 600);
    ini.writeString("Parameter", "ComNum", "Com3");
    ini.writeBool("Extra", "Flag", true);
    // Height goes after the last key of Form, before the blank line that ends it. The unterminated
    // last line gets its CRLF before ComNum is appended. The new Extra section comes at the end,
    // and writeBool stores 1.
    EXPECT_EQ(bytes(),
              "[Form]\r\nWidth=800\r\nHeight=600\r\n\r\n"
              "[Parameter]\r\nFixData=0.25\r\nComNum=Com3\r\n"
              "[Extra]\r\nFlag=1\r\n");
}

TEST_F(Profile, FirstWriteCreatesTheFile)
{
    ProfileFile ini(path());
    ini.writeString("System", "Port", "Com7");
    // Writing to an absent file creates it with the section header first and CRLF line ends.
    EXPECT_EQ(bytes(), "[System]\r\nPort=Com7\r\n");
    EXPECT_EQ(ini.readString("System", "Port", ""), "Com7");
}

TEST_F(Profile, LfOnlyFileKeepsItsLines)
{
    put("[Parameter]\nFixData=0.25\nBaud=9600\n");
    ProfileFile ini(path());
    ini.writeInteger("Parameter", "Baud", 19200);
    ini.writeString("Parameter", "ComNum", "Com2");
    // The rewritten line keeps its LF end, while the appended line gets CRLF.
    EXPECT_EQ(bytes(), "[Parameter]\nFixData=0.25\nBaud=19200\nComNum=Com2\r\n");
}

TEST_F(Profile, CloseSequenceKeepsForeignKeysAndReadsBack)
{
    put(kHandWritten);
    const QByteArray fixDataLine = "FixData=0.25\r\n";
    ProfileFile ini(path());
    // Every key the console writes, in the order of its close.
    ini.writeInteger("Form", "Width", 640);
    ini.writeInteger("Form", "Height", 480);
    ini.writeInteger("Form", "Left", -8);
    ini.writeInteger("Form", "Top", 0);
    ini.writeInteger("Form", "WindowState", 0);
    ini.writeString("Parameter", "Unit", QStringLiteral("毫米"));
    ini.writeString("Parameter", "Data Format", "DD.DDD(TT.TTT)");
    ini.writeInteger("Parameter", "Max Y", 100);
    ini.writeInteger("Parameter", "DataType", -1);
    ini.writeBool("Parameter", "Chart", true);
    ini.writeBool("Parameter", "Guard", false);
    ini.writeBool("Parameter", "Sound", true);
    ini.writeString("Parameter", "MaxRange", "120.000");
    ini.writeString("Parameter", "MinRange", "");
    ini.writeString("Parameter", "Trigger Counter", "10");
    ini.writeString("Parameter", "ComNum", "Com3");
    ini.writeInteger("Parameter", "Baud", 9600);

    const QByteArray after = bytes();
    // Keys the writes never touch, the comments and the second [PARAMETER] section must come
    // through byte for byte.
    EXPECT_TRUE(after.contains("\r\n" + fixDataLine)) << after.constData();
    EXPECT_TRUE(after.startsWith("; settings of the ranging console\r\n"));
    EXPECT_TRUE(after.contains(";Commented=1\r\n"));
    EXPECT_TRUE(after.contains("[PARAMETER]\r\nComNum=Com9\r\n"));
    EXPECT_FALSE(after.contains("\n\n")) << "no line lost its CR";

    // A second ProfileFile on the same path reads what the writes left in the file.
    const ProfileFile again(path());
    EXPECT_EQ(again.readFloat("Parameter", "FixData", 0.0, u'.'), 0.25);
    EXPECT_EQ(again.readInteger("Form", "Left", 300), -8);
    EXPECT_EQ(again.readString("Parameter", "Unit", "Meter"), QStringLiteral("毫米"));
    EXPECT_EQ(again.readInteger("Parameter", "DataType", 0), -1);
    EXPECT_EQ(again.readBool("Parameter", "Guard", true), false);
    EXPECT_EQ(again.readString("Parameter", "MinRange", "0"), "");
    EXPECT_EQ(again.readString("Parameter", "ComNum", "0"), "Com3");
    EXPECT_EQ(entries(), QStringList{"Zelvor.INI"}) << "no temporary file left behind";
}

TEST_F(Profile, EveryWrittenValueReadsBackTheSame)
{
    const QString values[] = {
        "", QStringLiteral("米"), QStringLiteral("英尺"), QStringLiteral("毫米"), "Meter", "DD.DDD(TT.TTT)",
        " leading", "trailing ", "  ", "\"quoted\"", "\"", "a=b=c", "[Form]", ";not a comment", "0x20",
        QString(2047, u'9'), QStringLiteral("激光测距模块"),
    };
    ProfileFile ini(path());
    // The values include leading and trailing blanks, quotes, '=' and text that looks like a
    // section or a comment, which a read would otherwise trim, strip or misread. Each must be
    // stored so that reading gives it back unchanged.
    for (const QString& value : values) {
        ini.writeString("Parameter", "Value", value);
        EXPECT_EQ(ini.readString("Parameter", "Value", "<default>"), value) << qPrintable(value);
        // Writing Value must not bring any other key into being.
        EXPECT_EQ(ini.readString("Parameter", "Other", "<default>"), "<default>");
    }
    // Both ends of the int range must read back, including INT_MIN's sign.
    for (const int value : {0, 1, -1, 9600, INT_MAX, INT_MIN}) {
        ini.writeInteger("Form", "Number", value);
        EXPECT_EQ(ini.readInteger("Form", "Number", 42), value);
    }
    for (const bool value : {true, false}) {
        ini.writeBool("Form", "Flag", value);
        EXPECT_EQ(ini.readBool("Form", "Flag", !value), value);
    }
}

// What a user types or pastes into a field: line breaks and other control characters, and the
// private-use characters that stand for bytes a file held that are no GBK.
TEST_F(Profile, TypedTextCannotSplitTheFileOrPutAControlOrRawByteIntoIt)
{
    // Characters from U+F700 up stand for bytes the file held; the next test reads byte 0xFF as
    // U+F7FF and 0xFE as U+F7FE.
    const QChar lf(0xF70A), cr(0xF70D), a(0xF741), ff(0xF7FF), c3(0xF7C3), d7(0xF7D7);
    // Each readBack shows the rules. CR, LF, tab, NUL, ESC, DEL and other controls each become one
    // blank. A kept-byte character becomes '?' because it is not being written back where it was
    // read. Blanks at both ends of the value survive.
    const struct {
        const char* name;
        QString value;
        QString readBack;
    } cases[] = {
        {"line breaks", "1\r\n[Form]\r\nWindowState=1", "1  [Form]  WindowState=1"},
        {"kept line breaks", QString("1") + cr + lf + "[Form]" + lf + "WindowState=1", "1??[Form]?WindowState=1"},
        {"kept letter", QString("5") + a, "5?"},
        {"highest kept byte", QString(ff) + ff, "??"},
        {"kept halves of a character", QString(c3) + d7 + "A", "??A"},
        {"controls", QString("a\tb") + QChar(0) + "c\x1b\x7f", "a b c  "},
        {"controls around", "\t x \x01", "  x  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = "[Form]\r\nWindowState=0\r\n[Parameter]\r\nMaxRange=5\r\nMinRange=1\r\n";
        put(before);
        ProfileFile ini(path());
        ini.writeString("Parameter", "MaxRange", c.value);
        ini.writeString("Parameter", "Added", c.value);

        QByteArray lines = bytes();
        // The file holds five lines and gains one for Added, so exactly six CRLF pairs must
        // remain; a line break in a value would change the counts.
        EXPECT_EQ(lines.count('\n'), 6);
        EXPECT_EQ(lines.count('\r'), 6);
        lines.replace("\r\n", "");
        // With the line ends removed, every byte must be printable ASCII, so no control and no raw
        // high byte reached the file.
        for (const char byte : lines)
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int(byte) << " in " << bytes().toHex(' ').constData();
        EXPECT_EQ(ini.readString("Parameter", "MaxRange", "<missing>"), c.readBack);
        EXPECT_EQ(ini.readString("Parameter", "Added", "<missing>"), c.readBack);
        // Form still reads 0, so the typed [Form] text started no section.
        EXPECT_EQ(ini.readInteger("Form", "WindowState", 9), 0);
        EXPECT_EQ(ini.readString("Parameter", "MinRange", ""), "1");
    }
}

TEST_F(Profile, OnlyAValueWrittenAsItWasReadKeepsTheBytesTheFileHeld)
{
    put("[Parameter]\r\nUnit=\xC3\xD7\xFF\r\nMaxRange=\"1\xFE \"\r\nFormat=\xB0\r\n");
    ProfileFile ini(path());
    const QString unit = ini.readString("Parameter", "Unit", "");
    const QString range = ini.readString("Parameter", "MaxRange", "");
    const QString format = ini.readString("Parameter", "Format", "");
    // The 0xFF after the whole character reads as U+F7FF. Inside the quotes 0xFE reads as U+F7FE,
    // and the trailing blank stays.
    ASSERT_EQ(unit, QStringLiteral("米") + QChar(0xF7FF));
    ASSERT_EQ(range, QStringLiteral("1") + QChar(0xF7FE) + " ");

    // Written back unchanged to the keys they came from, Unit and MaxRange keep their original
    // bytes, quotes included.
    ini.writeString("Parameter", "Unit", unit);
    ini.writeString("Parameter", "MaxRange", range);
    // Changed, or taken to another key: the bytes are no longer where the file held them.
    ini.writeString("Parameter", "Format", format + "A");
    ini.writeString("Parameter", "MinRange", unit);
    // Format's changed value and Unit's value under MinRange lose their kept bytes to '?', while
    // the whole character still encodes to its two GBK bytes.
    EXPECT_EQ(bytes(), "[Parameter]\r\nUnit=\xC3\xD7\xFF\r\nMaxRange=\"1\xFE \"\r\nFormat=?A\r\nMinRange=\xC3\xD7?\r\n");
}

TEST_F(Profile, RefusedWriteThrowsAndLeavesTheFile)
{
    put(kHandWritten);
    // Mode 0444 makes the file read-only, so the write below is expected to fail.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    ProfileFile ini(path());
    // The error names the path as it was given.
    const std::string message = "Unable to write to " + path().toStdString();
    try {
        ini.writeInteger("Parameter", "Max Y", 50);
        ADD_FAILURE() << "a read-only file was written";
    } catch (const ProfileWriteError& error) {
        EXPECT_EQ(error.what(), message);
    }
    // A refused write leaves the file's bytes and the directory's entries as they were.
    EXPECT_EQ(bytes(), kHandWritten);
    EXPECT_EQ(entries(), QStringList{"Zelvor.INI"});

    const QString missingFolder = dir.filePath("gone/System.ini");
    // Constructing for a path in an absent folder does not throw; only the write does.
    ProfileFile nowhere(missingFolder);
    try {
        nowhere.writeString("System", "Port", "Com7");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ProfileWriteError& error) {
        EXPECT_EQ(error.what(), "Unable to write to " + missingFolder.toStdString());
    }
}

TEST(IniPath, ReplacesTheExtensionOfTheProgramFile)
{
    struct Case {
        const char* program;
        const char* ini;
    };
    // Only a dot in the last path component starts the extension, and '/', '\\' and ':' all end a
    // component, so Tools.x and a.b keep their dots. Only the last extension is replaced, as
    // archive.tar.gz shows. A bare trailing dot is replaced too, and a name without an extension
    // gains .INI.
    const Case cases[] = {
        {"/opt/zelvor/Zelvor", "/opt/zelvor/Zelvor.INI"},
        {"/opt/zelvor/Zelvor.exe", "/opt/zelvor/Zelvor.INI"},
        {"/opt/zelvor.d/Zelvor", "/opt/zelvor.d/Zelvor.INI"},
        {"C:\\Tools.x\\Zelvor.exe", "C:\\Tools.x\\Zelvor.INI"},
        {"C:\\Tools.x\\Zelvor", "C:\\Tools.x\\Zelvor.INI"},
        {"a.b:c", "a.b:c.INI"},
        {"/opt/z/archive.tar.gz", "/opt/z/archive.tar.INI"},
        {"/opt/z/prog.", "/opt/z/prog.INI"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniPathForProgram(c.program), QString::fromUtf8(c.ini)) << c.program;
}

}  // namespace
