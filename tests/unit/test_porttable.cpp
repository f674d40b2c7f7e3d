/*
 * Checks how COM-style port names map to port numbers and how numbers map to device paths.
 * PortNumberOfName is tested alone against a table of names. DevicePathOfNumber, DevicePathOfName
 * and ExistingDeviceOfNumber are tested inside a TempComPorts. Under TempComPorts(false) the
 * expectations are those of a built-in table. A default-constructed TempComPorts starts with an
 * empty folder whose com<N> entries form the whole table. One test finds the folder through HOME,
 * so it swaps that variable and puts it back.
 */
#include "common/porttable.h"
#include "support/pty.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <cctype>
#include <string>

namespace {

// One row of the name table; number is empty when the name must be rejected.
struct NameCase {
    const char* name;
    std::optional<int> number;
};

// gtest finds this PrintTo through argument-dependent lookup, so a failing row prints as its name
// and expected number instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.name)
        << (c.number ? " is port " + std::to_string(*c.number) : std::string(" has no port number"));
}

class PortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNames, NumberOfName)
{
    EXPECT_EQ(PortNumberOfName(QString::fromUtf8(GetParam().name)), GetParam().number) << GetParam().name;
}

// Accepted names are a Com prefix in any letter case followed by ASCII decimal digits, with
// leading zeros allowed (cOm007 is 7) and no range check (Com0 and Com300 parse). Signs, blanks,
// trailing letters, hex, digits outside ASCII, a number too large to hold and device paths give no
// number.
INSTANTIATE_TEST_SUITE_P(
    Names, PortNames,
    ::testing::Values(NameCase{"Com1", 1}, NameCase{"Com12", 12}, NameCase{"Com255", 255}, NameCase{"COM3", 3},
                      NameCase{"com3", 3}, NameCase{"cOm007", 7}, NameCase{"Com0", 0}, NameCase{"Com300", 300},
                      NameCase{"Com", std::nullopt}, NameCase{"", std::nullopt}, NameCase{"0", std::nullopt},
                      NameCase{"Com-1", std::nullopt}, NameCase{"Com+1", std::nullopt},
                      NameCase{"Com 3", std::nullopt}, NameCase{"Com3 ", std::nullopt},
                      NameCase{"Com1x", std::nullopt}, NameCase{"Cam3", std::nullopt},
                      NameCase{"Com$1F", std::nullopt}, NameCase{"Com99999999999", std::nullopt},
                      NameCase{"Com３", std::nullopt}, NameCase{"/dev/ttyS0", std::nullopt}),
    [](const auto& info) {
        // The row's number keeps names apart that differ only in characters a test name cannot hold.
        std::string name = "row" + std::to_string(info.index) + "_";
        // The cast keeps the bytes of multibyte UTF-8 names from reaching isalnum as negative
        // values, which it does not accept.
        for (const char ch : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// One row of the built-in table: the device expected for a port number.
struct DefaultCase {
    int number;
    const char* device;  // nullptr: no device
};

void PrintTo(const DefaultCase& c, std::ostream* os)
{
    *os << "port " << c.number << " is " << (c.device ? c.device : "no device");
}

class DefaultTable : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultTable, WithoutFolderNumbersMapToKernelDevices)
{
    TempComPorts ports(false);
    const auto device = DevicePathOfNumber(GetParam().number);
    if (GetParam().device)
        EXPECT_EQ(device, QString::fromLatin1(GetParam().device));
    else
        EXPECT_EQ(device, std::nullopt);
}

// Numbers map in blocks of 32: 1 to 32 go to ttyS0..ttyS31, 33 to 64 to ttyUSB, and 65 to 96 to
// ttyACM, offset inside the block. For example, 65 gives ttyACM0 because 65 - 64 - 1 = 0. Zero,
// negatives and anything past 96 have no device.
INSTANTIATE_TEST_SUITE_P(
    Default, DefaultTable,
    ::testing::Values(DefaultCase{1, "/dev/ttyS0"}, DefaultCase{32, "/dev/ttyS31"}, DefaultCase{33, "/dev/ttyUSB0"},
                      DefaultCase{64, "/dev/ttyUSB31"}, DefaultCase{65, "/dev/ttyACM0"},
                      DefaultCase{96, "/dev/ttyACM31"}, DefaultCase{97, nullptr}, DefaultCase{255, nullptr},
                      DefaultCase{0, nullptr}, DefaultCase{-1, nullptr}),
    [](const auto& info) {
        const int n = info.param.number;
        // A test name cannot hold a minus sign, so -1 becomes portMinus1.
        return n < 0 ? "portMinus" + std::to_string(-n) : "port" + std::to_string(n);
    });

// Each test gets a fresh TempComPorts, whose folder starts empty, and a scratch directory holding
// the files that entries point to.
class FolderTable : public ::testing::Test {
protected:
    TempComPorts ports;
    QTemporaryDir devices;

    QString makeDevice(const QString& name)
    {
        const QString path = devices.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The canonical path resolves any symlink in the temporary directory's own path, so it
        // compares equal to the resolved path ExistingDeviceOfNumber returns. It is empty unless
        // the file exists, which the open above has just ensured.
        return QFileInfo(path).canonicalFilePath();
    }
};

TEST_F(FolderTable, FolderIsTheWholeTable)
{
    const QString a = makeDevice(QStringLiteral("a"));
    // Two numbers may point at one device.
    ports.link(3, a);
    ports.link(200, a);
    EXPECT_EQ(DevicePathOfNumber(3), a);
    EXPECT_EQ(DevicePathOfNumber(200), a);
    // The name goes through the same table, since COM3 parses to 3.
    EXPECT_EQ(DevicePathOfName(QStringLiteral("COM3")), a);
    // The default table no longer applies, and other numbers have no device.
    EXPECT_EQ(DevicePathOfNumber(1), std::nullopt);
    EXPECT_EQ(DevicePathOfNumber(4), std::nullopt);
    EXPECT_EQ(DevicePathOfNumber(0), std::nullopt);
    // A name that does not parse has no device, even while the folder is in use.
    EXPECT_EQ(DevicePathOfName(QStringLiteral("Cam3")), std::nullopt);
}

TEST_F(FolderTable, EmptyFolderHasNoPorts)
{
    // An empty folder yields no device for any number, including those the built-in table maps.
    for (int n = 1; n <= 255; ++n) EXPECT_EQ(DevicePathOfNumber(n), std::nullopt) << n;
}

TEST_F(FolderTable, RepointedEntryTakesEffectAtOnce)
{
    const QString a = makeDevice(QStringLiteral("a"));
    const QString b = makeDevice(QStringLiteral("b"));
    ports.link(5, a);
    // No reload is called between changes: the next lookup already sees the new target and, after
    // unlink, none.
    EXPECT_EQ(ExistingDeviceOfNumber(5), a);
    ports.link(5, b);
    EXPECT_EQ(ExistingDeviceOfNumber(5), b);
    ports.unlink(5);
    EXPECT_EQ(DevicePathOfNumber(5), std::nullopt);
}

TEST_F(FolderTable, ExistingDeviceFollowsLinksAndMissesDanglingOnes)
{
    const QString a = makeDevice(QStringLiteral("a"));
    const QString alias = devices.filePath(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(a, alias));
    ports.link(7, alias);
    // The entry leads to alias and alias leads to a, and ExistingDeviceOfNumber returns the final
    // file.
    EXPECT_EQ(ExistingDeviceOfNumber(7), a);

    const QString gone = devices.filePath(QStringLiteral("gone"));
    ports.link(8, gone);
    // DevicePathOfNumber returns the target an entry names even when nothing is there, while
    // ExistingDeviceOfNumber refuses it. A number with no entry at all is refused too.
    EXPECT_EQ(DevicePathOfNumber(8), gone);
    EXPECT_EQ(ExistingDeviceOfNumber(8), std::nullopt);
    EXPECT_EQ(ExistingDeviceOfNumber(9), std::nullopt);
}

TEST_F(FolderTable, PlainEntryIsItsOwnDevice)
{
    // A regular file named com6, rather than a link, counts as the device itself.
    const QString entry = ports.folder() + QStringLiteral("/com6");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(DevicePathOfNumber(6), entry);
}

// With XDG_CONFIG_HOME set but empty, the folder comes from HOME/.config/comports, and its entries
// replace the built-in table, so port 1 has no device.
TEST(PortTableFolder, HomeConfigWhenXdgIsEmpty)
{
    TempComPorts ports(false);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", "");
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/comports"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), home.filePath(QStringLiteral(".config/comports/com2"))));
    EXPECT_EQ(DevicePathOfNumber(2), QStringLiteral("/dev/null"));
    EXPECT_EQ(DevicePathOfNumber(1), std::nullopt);
    // HOME is put back so that later tests in the process see the original value.
    qputenv("HOME", oldHome);
}

}  // namespace
