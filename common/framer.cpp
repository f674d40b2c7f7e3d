/*
 * LineFramer cuts a byte stream into CR LF lines, and FixedSizeFramer cuts it into packets of one
 * fixed size. Each keeps the unfinished tail in m_pending until the next feed, and reset() throws
 * that tail away. LineFramer also has a skip mode: m_dropping discards bytes up to the next CR LF
 * once a line is too long. m_dropCr records that the skipped bytes so far ended in CR, because a
 * line end can be split across two feeds.
 */
#include "common/framer.h"

#include <algorithm>

namespace {
const QByteArray kLineEnd("\r\n", 2);
}

LineFramer::LineFramer(int maxLine) : m_maxLine(std::max(1, maxLine)) {}

void LineFramer::feed(const QByteArray& bytes, std::vector<QByteArray>& packets)
{
    const qsizetype n = bytes.size();
    qsizetype pos = 0;
    while (pos < n) {
        if (m_dropping) {
            // Skip the rest of an overlong line, its CR LF included.
            if (m_dropCr && bytes.at(pos) == '\n') {
                ++pos;
                m_dropping = m_dropCr = false;
                continue;
            }
            const qsizetype end = bytes.indexOf(kLineEnd, pos);
            if (end < 0) {
                // The CR may be the first half of the line end, so an LF at the start of the next
                // feed must end the skip (see the check above).
                m_dropCr = bytes.at(n - 1) == '\r';
                return;
            }
            pos = end + 2;
            m_dropping = m_dropCr = false;
            continue;
        }

        // The CR of the line end came with the previous feed.
        if (m_pending.endsWith('\r') && bytes.at(pos) == '\n') {
            m_pending.append('\n');
            ++pos;
            if (m_pending.size() - 2 <= m_maxLine) packets.push_back(m_pending);
            m_pending.clear();
            continue;
        }

        const qsizetype end = bytes.indexOf(kLineEnd, pos);
        if (end >= 0) {
            // Only the content is measured, without CR LF. With maxLine 4, "abcd\r\n" passes and
            // "abcde\r\n" is dropped, while its line end is still consumed.
            if (m_pending.size() + (end - pos) <= m_maxLine) {
                QByteArray packet = m_pending;
                packet.append(bytes.constData() + pos, end + 2 - pos);
                packets.push_back(std::move(packet));
            }
            m_pending.clear();
            pos = end + 2;
            continue;
        }

        // No line end in the rest: keep it, unless the line has grown too long.
        const qsizetype rest = n - pos;
        const bool endsWithCr = bytes.at(n - 1) == '\r';
        // A trailing CR is not counted because it may start the line end. With maxLine 4, "abcd\r"
        // is kept, and an "\n" in the next feed completes a 4-byte line.
        if (m_pending.size() + rest - (endsWithCr ? 1 : 0) > m_maxLine) {
            m_pending.clear();
            // Also frees the buffer, so one long line does not leave memory held.
            m_pending.squeeze();
            m_dropping = true;
            m_dropCr = endsWithCr;
        } else {
            m_pending.append(bytes.constData() + pos, rest);
        }
        return;
    }
}

void LineFramer::reset()
{
    m_pending.clear();
    m_dropping = false;
    m_dropCr = false;
}

FixedSizeFramer::FixedSizeFramer(int size) : m_size(std::max(1, size)) {}

void FixedSizeFramer::feed(const QByteArray& bytes, std::vector<QByteArray>& packets)
{
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    if (!m_pending.isEmpty()) {
        // The partial packet is filled first. With size 4, 3 bytes pending and 6 new bytes, one
        // byte completes the pending packet, bytes 1 to 4 form the next one, and 1 byte stays
        // pending.
        const qsizetype take = std::min<qsizetype>(m_size - m_pending.size(), n);
        m_pending.append(bytes.constData(), take);
        pos = take;
        if (m_pending.size() < m_size) return;
        packets.push_back(m_pending);
        m_pending.clear();
    }
    for (; n - pos >= m_size; pos += m_size) packets.push_back(bytes.mid(pos, m_size));
    if (pos < n) m_pending = bytes.mid(pos);
}

void FixedSizeFramer::reset()
{
    m_pending.clear();
}
