/*
 * Builds the text of a benchmark sale job as bracketed sections of key=value lines joined by CRLF,
 * and writes bytes to a file, reporting failure on standard error.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>

namespace orvento::bench {

// A sale of two items for the device at `ip`:`port`, with `ekBilgi` for its receipt's note.
inline QByteArray SaleJob(
    const QByteArray& ip, uint16_t port, const QByteArray& ekBilgi = "Bizi tercih ettiğiniz için teşekkürler")
{
    // The two items add up to the totals: 2 × 15 + 3 × 10 = 60, which is both AltToplam and
    // OdemeTutari. ip and ekBilgi are pasted in unchanged.
    return "[YazarKasa]\r\nIP=" + ip + "\r\nPort=" + QByteArray::number(port)
        + "\r\nSeriNo=AT0000124707\r\nTip=SATIŞ\r\n\r\n"
          "[Fis]\r\nOnay=0\r\nAltToplam=60\r\nIndirimTutari=0\r\nOdemeTuru=1\r\nOdemeTutari=60\r\nEkBilgi="
        + ekBilgi
        + "\r\n\r\n[Musteri]\r\neSenaryo=1\r\nAdi=Ayşe\r\nSoyadi=Yılmaz\r\nTC_VN=11111111111\r\n"
          "AdresUlkesi=Türkiye\r\nAdresIli=İstanbul\r\nAdresIlcesi=Kadıköy\r\n\r\n"
          "[1]\r\nKalemAdi=Çay 500 g\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=15\r\nBirim=ADET\r\n\r\n"
          "[2]\r\nKalemAdi=Simit\r\nKisimNo=1\r\nMiktar=3\r\nFiyat=10\r\nBirim=ADET\r\n";
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed open or a short write only prints a message. The caller is not told, and a partly
    // written file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace orvento::bench
