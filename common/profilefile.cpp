#include "common/profilefile.h"

#include "common/atomicfile.h"
#include "common/conversions.h"
#include "common/gbk.h"

#include <QFile>
#include <QList>

#include <optional>
#include <utility>

namespace {

// The longest value a read returns, in bytes of the file as the platform's buffer holds them.
constexpr qsizetype kMaxValueBytes = 2047;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Only blanks and tabs: other white space (an ideographic space, say) belongs to the value.
template <typename Text>
Text TrimBlanks(const Text& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool IsQuoted(const QByteArray& value)
{
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Cuts after at most kMaxValueBytes bytes without splitting a double-byte character.
QByteArray Truncated(const QByteArray& value)
{
    if (value.size() <= kMaxValueBytes)
        return value;
    qsizetype i = 0;
    while (i < value.size()) {
        const auto byte = static_cast<unsigned char>(value[i]);
        const qsizetype step = byte >= 0x81 && byte <= 0xFE && i + 1 < value.size() ? 2 : 1;
        if (i + step > kMaxValueBytes)
            break;
        i += step;
    }
    return value.left(i);
}

struct Line {
    qsizetype begin = 0;  // first byte
    qsizetype end = 0;    // after the content, before CR LF or LF
    qsizetype next = 0;   // after the line end
};

QList<Line> SplitLines(const QByteArray& bytes)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        Line line;
        line.begin = pos;
        const qsizetype lf = bytes.indexOf('\n', pos);
        line.next = lf < 0 ? bytes.size() : lf + 1;
        line.end = lf < 0 ? bytes.size() : lf;
        if (line.end > line.begin && bytes[line.end - 1] == '\r')
            --line.end;
        lines.append(line);
        pos = line.next;
    }
    return lines;
}

// Where a section and a key stand in the file's lines; -1 when absent.
struct Location {
    int section = -1;
    int lastOfSection = -1;  // last non-blank line of the section, its header included
    int key = -1;
    qsizetype equals = -1;  // offset of the key line's "=" in the file
};

Location Find(const QByteArray& bytes, const QList<Line>& lines, const QString& section, const QString& key)
{
    Location found;
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray content = bytes.mid(lines[n].begin, lines[n].end - lines[n].begin);
        const QByteArray trimmed = TrimBlanks(content);
        if (trimmed.startsWith('[')) {
            if (found.section >= 0)
                break;  // the first matching section is the one that counts
            // "]" can be the second byte of a GBK character, so the name is looked at decoded.
            QString name = FromGbkKeepingBytes(trimmed.mid(1));
            const qsizetype close = name.indexOf(u']');
            if (close >= 0)
                name.truncate(close);
            if (TrimBlanks(name).compare(section, Qt::CaseInsensitive) == 0) {
                found.section = n;
                found.lastOfSection = n;
            }
            continue;
        }
        if (found.section < 0)
            continue;
        if (!trimmed.isEmpty())
            found.lastOfSection = n;
        if (found.key >= 0 || trimmed.startsWith(';'))
            continue;
        const qsizetype equals = content.indexOf('=');
        if (equals < 0)
            continue;
        const QString name = TrimBlanks(FromGbkKeepingBytes(TrimBlanks(content.left(equals))));
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            found.key = n;
            found.equals = lines[n].begin + equals;
        }
    }
    return found;
}

QByteArray ReadAll(const QString& path, bool& readable)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        readable = !file.exists();
        return QByteArray();
    }
    readable = true;
    return file.readAll();
}

// The bytes of a key's value as the file holds them, blanks around it left out.
QByteArray RawValue(const QByteArray& bytes, const Line& line, qsizetype equals)
{
    return TrimBlanks(bytes.mid(equals + 1, line.end - equals - 1));
}

// Quotes around a value are not part of it, as in the platform's profile files.
QByteArray Unquoted(const QByteArray& raw)
{
    return IsQuoted(raw) ? raw.mid(1, raw.size() - 2) : raw;
}

// The value as the file holds it, or nothing when the key is missing.
std::optional<QString> ReadValue(const QString& path, const QString& section, const QString& key)
{
    bool readable = false;
    const QByteArray bytes = ReadAll(path, readable);
    const QList<Line> lines = SplitLines(bytes);
    const Location at = Find(bytes, lines, section, key);
    if (at.key < 0)
        return std::nullopt;
    return FromGbkKeepingBytes(Truncated(Unquoted(RawValue(bytes, lines[at.key], at.equals))));
}

// Typed or pasted text never puts a control character into the file: a line break would split it,
// and the rest have no business in a settings line either.
QString WithoutControls(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return text;
}

// A value as it must be written to read back unchanged: surrounding blanks or quotes need quotes of
// their own.
QByteArray EncodeValue(const QString& text)
{
    const QString value = WithoutControls(text);
    QByteArray bytes = ToGbk(value);
    const bool needsQuotes = !value.isEmpty()
        && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(bytes));
    if (needsQuotes)
        bytes = '"' + bytes + '"';
    return bytes;
}

QByteArray EncodeName(const QString& name)
{
    return ToGbk(TrimBlanks(WithoutControls(name)));
}

// A file whose last line has no line end gets one before anything is added after it.
void EndLine(QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.endsWith('\n'))
        return;
    bytes += bytes.endsWith('\r') ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

QByteArray WithKey(const QByteArray& bytes, const QString& section, const QString& key, const QString& value)
{
    static const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
    const QList<Line> lines = SplitLines(bytes);
    const Location at = Find(bytes, lines, section, key);

    if (at.key >= 0) {
        // The key's own spelling and spacing stay; only the value changes. A value written as it
        // was read keeps the file's own bytes, also those that are no GBK: no other text can give
        // them back.
        const Line& line = lines[at.key];
        const QByteArray raw = RawValue(bytes, line, at.equals);
        const QByteArray encodedValue = FromGbkKeepingBytes(Unquoted(raw)) == value ? raw : EncodeValue(value);
        return bytes.left(at.equals + 1) + encodedValue + bytes.mid(line.end);
    }
    const QByteArray keyLine = EncodeName(key) + '=' + EncodeValue(value) + kLineEnd;
    if (at.section >= 0) {
        const Line& last = lines[at.lastOfSection];
        QByteArray result = bytes.left(last.next);
        EndLine(result);
        return result + keyLine + bytes.mid(last.next);
    }
    QByteArray result = bytes;
    EndLine(result);
    return result + '[' + EncodeName(section) + ']' + kLineEnd + keyLine;
}

}  // namespace

ProfileFile::ProfileFile(QString path)
    : m_path(std::move(path))
{
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& def) const
{
    return ReadValue(m_path, section, key).value_or(def);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int def) const
{
    const std::optional<QString> text = ReadValue(m_path, section, key);
    int value = 0;
    return text && TryStrToInt(*text, value, HexDigits::AtMostEight) ? value : def;
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double ProfileFile::readFloat(const QString& section, const QString& key, double def, QChar decimalSeparator) const
{
    const std::optional<QString> text = ReadValue(m_path, section, key);
    double value = 0.0;
    return text && !text->isEmpty() && TryStrToFloat(*text, decimalSeparator, value) ? value : def;
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString failure = QStringLiteral("Unable to write to %1").arg(m_path);
    bool readable = false;
    const QByteArray bytes = ReadAll(m_path, readable);
    // A file we cannot read cannot be rewritten without losing its other keys.
    if (!readable)
        throw ProfileWriteError(failure.toUtf8().toStdString());
    try {
        WriteWholeFile(m_path, WithKey(bytes, section, key, value));
    } catch (const FileWriteError&) {
        throw ProfileWriteError(failure.toUtf8().toStdString());
    }
}

void ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString IniPathForProgram(const QString& programPath)
{
    const qsizetype dot = programPath.lastIndexOf(u'.');
    if (dot >= 0) {
        const QStringView after = QStringView(programPath).mid(dot + 1);
        if (!after.contains(u'/') && !after.contains(u'\\') && !after.contains(u':'))
            return programPath.left(dot) + QStringLiteral(".INI");
    }
    return programPath + QStringLiteral(".INI");
}
