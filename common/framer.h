#pragma once
// Cuts received bytes into packets; keeps a partial packet between feeds.
#include <QByteArray>
#include <vector>

class PacketFramer {
public:
    virtual ~PacketFramer() = default;
    virtual void feed(const QByteArray& bytes, std::vector<QByteArray>& packets) = 0;
    virtual void reset() = 0;  // the port closed: a partial packet is lost
};

// Lines up to and including CR LF. A line that grows past maxLine bytes without its CR LF is dropped
// whole (up to and including its CR LF), so garbage cannot grow memory; later lines frame as usual.
class LineFramer : public PacketFramer {
public:
    explicit LineFramer(int maxLine = 4096);
    void feed(const QByteArray& bytes, std::vector<QByteArray>& packets) override;
    void reset() override;

private:
    int m_maxLine;
    QByteArray m_pending;
    bool m_dropping = false;
    bool m_dropCr = false;
};

// Packets of exactly `size` bytes.
class FixedSizeFramer : public PacketFramer {
public:
    explicit FixedSizeFramer(int size);
    void feed(const QByteArray& bytes, std::vector<QByteArray>& packets) override;
    void reset() override;

private:
    int m_size;
    QByteArray m_pending;
};
