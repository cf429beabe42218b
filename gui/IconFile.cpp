/*
 * Packs an icon into the bytes of a Windows .ico file, storing each requested size as a PNG image.
 * The images are encoded first, so their lengths are known when the directory entries are written
 * with each image's length and offset. The images then follow in the same order as the entries.
 */
#include "gui/IconFile.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>

namespace orvento {
namespace {

void AppendLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    // Least significant byte first; for example 0x0136 in two bytes gives 0x36, 0x01.
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray IconFileBytes(const QIcon& icon, const QList<int>& sizes)
{
    QList<QByteArray> images;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // scaled makes the image exactly size by size even when the icon gives back a smaller
        // pixmap.
        icon.pixmap(QSize(size, size))
            .toImage()
            .convertToFormat(QImage::Format_ARGB32)
            .scaled(size, size)
            .save(&buffer, "PNG");
        images.append(png);
    }
    // ICONDIR, then one ICONDIRENTRY per image, then the images.
    QByteArray out;
    AppendLittleEndian(out, 0, 2); // reserved
    AppendLittleEndian(out, 1, 2); // an icon, not a cursor
    AppendLittleEndian(out, static_cast<quint32>(sizes.size()), 2);
    // The first image starts after the 6-byte header and one 16-byte entry per size; for three
    // sizes that is at byte 54.
    quint32 offset = static_cast<quint32>(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        // Width and height take one byte each, so a size of 256 or more is written as 0.
        out.append(static_cast<char>(size >= 256 ? 0 : size)); // width; 0 stands for 256
        out.append(static_cast<char>(size >= 256 ? 0 : size)); // height
        out.append('\0'); // no palette
        out.append('\0'); // reserved
        AppendLittleEndian(out, 1, 2); // colour planes
        AppendLittleEndian(out, 32, 2); // bits per pixel
        AppendLittleEndian(out, static_cast<quint32>(images[i].size()), 4);
        AppendLittleEndian(out, offset, 4);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images)
        out += image;
    return out;
}

} // namespace orvento
