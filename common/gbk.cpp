#include "common/gbk.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace {

// GBK never decodes to this block, so each of its characters can stand for one raw byte.
constexpr char16_t kKeptByteBase = 0xF700;

bool IsAscii(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

#ifdef _WIN32

QByteArray Encode(QStringView text)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = WideCharToMultiByte(936, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(936, 0, wide, int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// One character at a time, so that a refused sequence costs only its first byte.
template <typename Refused>
QString Decode(const QByteArray& bytes, Refused refused)
{
    QString out;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out += QChar(byte);
            ++i;
            continue;
        }
        const int length = IsDBCSLeadByteEx(936, byte) && i + 1 < n ? 2 : 1;
        wchar_t wide[2];
        const int got = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.constData() + i, length, wide, 2);
        if (got > 0) {
            out.append(reinterpret_cast<const QChar*>(wide), got);
            i += length;
        } else {
            out += refused(byte);
            ++i;
        }
    }
    return out;
}

#else

// One converter per direction and thread: opening one loads the code page tables each time.
class Converter {
public:
    Converter(const char* to, const char* from)
    {
        m_cd = iconv_open(to, from);
        if (m_cd == reinterpret_cast<iconv_t>(-1) && qstrcmp(from, "CP936") == 0)
            m_cd = iconv_open(to, "GBK");
        if (m_cd == reinterpret_cast<iconv_t>(-1) && qstrcmp(to, "CP936") == 0)
            m_cd = iconv_open("GBK", from);
    }
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`. At a sequence the converter refuses, `refused(at, left, out)` appends what
    // stands for it and returns how many input bytes it took.
    template <typename Refused>
    QByteArray convert(const QByteArray& in, Refused refused)
    {
        QByteArray out;
        out.resize(in.size() * 2 + 16);
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.constData());
        size_t inLeft = size_t(in.size());
        qsizetype written = 0;
        while (inLeft > 0) {
            char* outPtr = out.data() + written;
            size_t outLeft = size_t(out.size() - written);
            const size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            written = outPtr - out.data();
            if (rc != size_t(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut off at the end): let the caller stand in for it.
            out.resize(written);
            const size_t taken = std::clamp(refused(inPtr, inLeft, out), size_t(1), inLeft);
            inPtr += taken;
            inLeft -= taken;
            written = out.size();
            out.resize(written * 2 + 16);
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(written);
        return out;
    }

private:
    iconv_t m_cd;
};

size_t Utf8SequenceLength(const char* at, size_t left)
{
    const auto lead = static_cast<unsigned char>(at[0]);
    size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return std::min(length, left);
}

QByteArray Encode(QStringView text)
{
    thread_local Converter converter("CP936", "UTF-8");
    if (!converter.valid())
        return text.toLatin1();
    // A character GBK lacks becomes "?", as the ANSI code page would write it.
    return converter.convert(text.toUtf8(), [](const char* at, size_t left, QByteArray& out) {
        out += '?';
        return Utf8SequenceLength(at, left);
    });
}

template <typename Refused>
QString Decode(const QByteArray& bytes, Refused refused)
{
    thread_local Converter converter("UTF-8", "CP936");
    if (!converter.valid())
        return QString::fromLatin1(bytes);
    // A refused sequence gives up only its first byte: what follows may be a character of its own.
    const QByteArray utf8 = converter.convert(bytes, [&](const char* at, size_t, QByteArray& out) {
        out += QString(refused(static_cast<unsigned char>(*at))).toUtf8();
        return size_t(1);
    });
    return QString::fromUtf8(utf8);
}

#endif

}  // namespace

QByteArray ToGbk(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
    return Encode(text);
}

QString FromGbk(const QByteArray& bytes)
{
    if (IsAscii(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
    return Decode(bytes, [](unsigned char) { return QChar(QChar::ReplacementCharacter); });
}

QString FromGbkKeepingBytes(const QByteArray& bytes)
{
    if (IsAscii(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
    return Decode(bytes, [](unsigned char byte) { return QChar(char16_t(kKeptByteBase + byte)); });
}
