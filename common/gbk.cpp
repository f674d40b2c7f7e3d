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

#ifndef _WIN32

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

    // Converts all of `in`; a sequence the converter refuses is replaced and skipped. `skip` says how
    // many input bytes a refused sequence at `at` takes.
    template <typename Skip>
    QByteArray convert(const QByteArray& in, const QByteArray& replacement, Skip skip)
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
            // EILSEQ or EINVAL (a sequence cut off at the end): replace it and go on.
            const size_t bad = std::min(inLeft, skip(inPtr, inLeft));
            inPtr += bad;
            inLeft -= bad;
            if (out.size() - written < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            memcpy(out.data() + written, replacement.constData(), size_t(replacement.size()));
            written += replacement.size();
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

#endif

}  // namespace

QByteArray ToGbk(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1();
#ifdef _WIN32
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = WideCharToMultiByte(936, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(936, 0, wide, int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
#else
    thread_local Converter converter("CP936", "UTF-8");
    if (!converter.valid())
        return text.toLatin1();
    // A character GBK lacks becomes "?", as the ANSI code page would write it.
    return converter.convert(text.toUtf8(), QByteArrayLiteral("?"), Utf8SequenceLength);
#endif
}

QString FromGbk(const QByteArray& bytes)
{
    if (IsAscii(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
#ifdef _WIN32
    const int size = MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString out(size, Qt::Uninitialized);
    MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), size);
    return out;
#else
    thread_local Converter converter("UTF-8", "CP936");
    if (!converter.valid())
        return QString::fromLatin1(bytes);
    // A byte that starts no GBK character is dropped for one replacement character.
    const QByteArray utf8 = converter.convert(bytes, QByteArrayLiteral("\xEF\xBF\xBD"),
                                              [](const char*, size_t) { return size_t(1); });
    return QString::fromUtf8(utf8);
#endif
}
