#pragma once

#include <QString>
#include <QStringView>

namespace orvento {

// The names the back office and the program share in a job file: its sections, its keys and the
// job types of Tip, each written once. Sections and keys match in any ASCII letter case but are
// written back as spelled here; a Tip is compared exactly. Item sections have no name of their
// own: every section whose name reads as a whole number above zero is an item.
namespace JobFileKeys {

// [YazarKasa]: the device the job goes to, and the job.
inline const QString YazarKasa = QStringLiteral("YazarKasa");
inline const QString IP = QStringLiteral("IP");
inline const QString Port = QStringLiteral("Port");
inline const QString SeriNo = QStringLiteral("SeriNo");
inline const QString Tip = QStringLiteral("Tip");
// The invoice number of the sale to cancel here; the device's sale number in [Sonuc].
inline const QString SatisNo = QStringLiteral("SatisNo");

// [Fis]: the receipt, and whether the job was done.
inline const QString Fis = QStringLiteral("Fis");
inline const QString Onay = QStringLiteral("Onay");
inline const QString AltToplam = QStringLiteral("AltToplam");
inline const QString IndirimTutari = QStringLiteral("IndirimTutari");
inline const QString EkBilgi = QStringLiteral("EkBilgi");
// The five payments of a receipt, in the order they are sent.
struct PaymentKey {
    QString Type;
    QString Amount;
};
inline const PaymentKey Payments[] = {
    { QStringLiteral("OdemeTuru"), QStringLiteral("OdemeTutari") },
    { QStringLiteral("OdemeTuru1"), QStringLiteral("OdemeTutari1") },
    { QStringLiteral("OdemeTuru2"), QStringLiteral("OdemeTutari2") },
    { QStringLiteral("OdemeTuru3"), QStringLiteral("OdemeTutari3") },
    { QStringLiteral("OdemeTuru4"), QStringLiteral("OdemeTutari4") },
};

// [Musteri]: the customer.
inline const QString Musteri = QStringLiteral("Musteri");
inline const QString ESenaryo = QStringLiteral("eSenaryo");
inline const QString Adi = QStringLiteral("Adi");
inline const QString Soyadi = QStringLiteral("Soyadi");
inline const QString Unvani = QStringLiteral("Unvani");
inline const QString VergiDairesi = QStringLiteral("VergiDairesi");
inline const QString TcVn = QStringLiteral("TC_VN");
inline const QString CepTelefonu1 = QStringLiteral("CepTelefonu1");
inline const QString EMail1 = QStringLiteral("EMail1");
inline const QString AdresUlkesi = QStringLiteral("AdresUlkesi");
inline const QString AdresIli = QStringLiteral("AdresIli");
inline const QString AdresIlcesi = QStringLiteral("AdresIlcesi");

// An item section ("1", "2", ...).
inline const QString KalemAdi = QStringLiteral("KalemAdi");
inline const QString KisimNo = QStringLiteral("KisimNo");
inline const QString Miktar = QStringLiteral("Miktar");
inline const QString Fiyat = QStringLiteral("Fiyat");
inline const QString Birim = QStringLiteral("Birim");

// [Sonuc]: what the device gave a sale (SatisNo above among them), or a Z report's number.
inline const QString Sonuc = QStringLiteral("Sonuc");
inline const QString SatisID = QStringLiteral("SatisID");
inline const QString SatisGuid = QStringLiteral("SatisGuid");
inline const QString FaturaNo = QStringLiteral("FaturaNo");
inline const QString FaturaGuid = QStringLiteral("FaturaGuid");
inline const QString FaturaTipi = QStringLiteral("FaturaTipi");
inline const QString ZNo = QStringLiteral("ZNo");

// [Hata]: why a job was refused, by the device or by the program.
inline const QString Hata = QStringLiteral("Hata");
inline const QString Kaynak = QStringLiteral("Kaynak");
inline const QString Kod = QStringLiteral("Kod");
inline const QString Mesaj = QStringLiteral("Mesaj");

// [Elle]: the invoice number the operator read on the device (FaturaNo above), and when.
inline const QString Elle = QStringLiteral("Elle");
inline const QString Zaman = QStringLiteral("Zaman");

// The job types of Tip, with the Turkish capitals Ş and İ.
inline constexpr QStringView SaleTip = u"SATIŞ";
inline constexpr QStringView CancelSaleTip = u"İPTAL";
inline constexpr QStringView XReportTip = u"XRAPOR";
inline constexpr QStringView ZReportTip = u"ZRAPOR";
inline constexpr QStringView BatchEodTip = u"TOPGUNSONU";
inline constexpr QStringView RebootTip = u"RESTART";
inline constexpr QStringView PaymentTypesTip = u"ODETIP";

} // namespace JobFileKeys

} // namespace orvento
