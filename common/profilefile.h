#pragma once
// Windows profile (INI) file: read key by key with defaults, write one key in place keeping every
// other line, CRLF line ends, GBK values. Bytes that are no GBK read as characters of their own
// and are written back only where the file holds them: a value written as it was read keeps its
// bytes. Nothing is cached: every call goes to the file.
#include <QChar>
#include <QString>
#include <stdexcept>

// "Unable to write to <path>"
class ProfileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProfileFile {
public:
    explicit ProfileFile(QString path);
    const QString& path() const { return m_path; }

    // At most 2047 characters; the default only when the key is missing.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or at most eight hexadecimal digits after $, x, X, 0x, 0X as a 32-bit pattern (leading
    // zeros counted); anything else gives def.
    int readInteger(const QString& section, const QString& key, int def) const;
    // An integer read; any non-zero number is on.
    bool readBool(const QString& section, const QString& key, bool def) const;
    // def when missing, empty or not a number in the given separator.
    double readFloat(const QString& section, const QString& key, double def, QChar decimalSeparator) const;

    // Each write replaces one key (creating file and section when missing) or throws ProfileWriteError.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    QString m_path;
};

// The program's path with its extension replaced by ".INI" (appended when the name has none).
QString IniPathForProgram(const QString& programPath);
