// xwd's dump of a window: a big-endian header of 25 words, the window name, a colour table of
// 12-byte entries, then the pixels, 24 or 32 bits each in the byte order the header names.
#include "xwdimage.h"

#include <QtEndian>

#include <cstddef>

QImage imageFromXwd(const QByteArray& dump)
{
    if (dump.size() < 100)
        return {};

    const auto word
        = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + std::ptrdiff_t(4) * i); };
    const quint32 headerSize = word(0);
    const quint32 width = word(4);
    const quint32 height = word(5);
    const quint32 byteOrder = word(7);
    const quint32 bitsPerPixel = word(11);
    const quint32 bytesPerLine = word(12);
    const quint32 colours = word(19);
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32)
        || dump.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};

    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const char* line = dump.constData() + pixels + qsizetype(bytesPerLine) * y;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        const quint32 step = bitsPerPixel / 8;
        for (quint32 x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uchar*>(line + std::size_t(step) * x);
            quint32 v = 0;
            for (quint32 b = 0; b < step; ++b)
                v |= quint32(p[b]) << (8 * (byteOrder == 0 ? b : step - 1 - b));
            out[x] = 0xff000000u | (v & 0xffffffu);
        }
    }
    return image;
}
