#include "operations/SaleBody.h"

#include "app/ApplicationTitle.h"
#include "device/DeviceLink.h"
#include "device/JsonStringBody.h"
#include "device/TransactionHandle.h"
#include "jobs/JobFile.h"
#include "operations/FormatAmount.h"
#include "operations/UnitCode.h"

#include <QHash>
#include <QStringList>

#include <charconv>
#include <limits>
#include <unordered_map>
#include <utility>

namespace orvento {

namespace {

const QString Fis = QStringLiteral("Fis");
const QString Musteri = QStringLiteral("Musteri");

struct UnitHash {
    size_t operator()(QStringView text) const noexcept { return qHash(text); }
};

// The five payments of a receipt: type and amount keys, in the order they are sent.
constexpr std::pair<const char*, const char*> PaymentKeys[]
    = { { "OdemeTuru", "OdemeTutari" }, { "OdemeTuru1", "OdemeTutari1" }, { "OdemeTuru2", "OdemeTutari2" },
          { "OdemeTuru3", "OdemeTutari3" }, { "OdemeTuru4", "OdemeTutari4" } };

class SaleReader {
public:
    SaleReader(const JobFile& job, const RegionalSettings& regional)
        : m_job(job)
        , m_decimal(regional.DecimalSeparator)
    {
    }

    // A text of the job as the body of a JSON string.
    QString Text(const QString& section, const char* key) const
    {
        return JsonStringBody(m_job.ReadString(section, QString::fromLatin1(key)));
    }
    int Whole(const QString& section, const char* key) const
    {
        return m_job.ReadInteger(section, QString::fromLatin1(key), 0);
    }
    double Number(const QString& section, const char* key) const
    {
        return m_job.ReadFloat(section, QString::fromLatin1(key), 0, m_decimal);
    }

private:
    const JobFile& m_job;
    QChar m_decimal;
};

// Amounts go through the extended format: the product and the difference keep a 64-bit
// mantissa until FormatAmount rounds them, so 9.737 x 2380203170.15 is 23176038267.7506.
long double Extended(double value)
{
    return static_cast<long double>(value);
}

// A whole number in plain decimal, "-" when negative.
void AppendWhole(QString& out, int value)
{
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out += QLatin1StringView(digits, written.ptr - digits);
}

// The items of the sale, appended to the body: a job may hold 150,000 of them, so each is written
// in place, its values read where they stand in the job.
void AppendItems(QString& body, const DeviceLink& link, const JobFile& job, QChar decimal)
{
    // birim.ini is read once for each unit the job names, not once for each item. The units are
    // views into the job, which does not change while its body is built.
    std::unordered_map<QStringView, QString, UnitHash> unitCodes;
    bool first = true;
    QString total; // the item's product, written twice; its buffer serves every item
    // Every section whose name reads as a whole number above zero is an item, in file order; a
    // repeated name reads the values of its first section, as every read by name does.
    for (qsizetype section = 0; section < job.SectionCount(); ++section) {
        if (ParseWholeNumber(job.SectionName(section), 0) <= 0)
            continue;
        const double quantity = job.ReadFloat(section, u"Miktar", 0, decimal);
        const double price = job.ReadFloat(section, u"Fiyat", 0, decimal);
        const QStringView unit = job.Value(section, u"Birim").value_or(QStringView());
        auto code = unitCodes.find(unit);
        if (code == unitCodes.end())
            code = unitCodes.emplace(unit, JsonStringBody(LookupUnitCode(link.BaseFolder(), unit.toString()))).first;
        if (!first)
            body += u',';
        first = false;
        body += QStringView(u"{\"Name\": \"");
        AppendJsonStringBody(body, job.Value(section, u"KalemAdi").value_or(QStringView()));
        body += QStringView(u"\",\"IsGeneric\": false,\"UnitCode\": \"");
        body += code->second;
        body += QStringView(u"\",\"TaxGroupCode\": \"KDV");
        AppendWhole(body, job.ReadInteger(section, u"KisimNo", 0));
        body += QStringView(u"\",\"ItemQuantity\": ");
        AppendAmount(body, quantity);
        body += QStringView(u",\"UnitPriceAmount\": ");
        AppendAmount(body, price);
        body += QStringView(u",\"GrossPriceAmount\": ");
        total.clear();
        AppendAmount(total, Extended(quantity) * Extended(price));
        body += total;
        body += QStringView(u",\"TotalPriceAmount\": ");
        body += total;
        body += u'}';
    }
}

QString Payments(const SaleReader& read)
{
    QStringList payments;
    for (const auto& [typeKey, amountKey] : PaymentKeys) {
        const double amount = read.Number(Fis, amountKey);
        if (!(amount > 0))
            continue;
        payments.append(QStringLiteral("{\"Mediator\": ") + QString::number(read.Whole(Fis, typeKey))
            + QStringLiteral(",\"Amount\": ") + FormatAmount(amount)
            + QStringLiteral(",\"CurrencyCode\": \"TRY\",\"ExchangeRate\": 1}"));
    }
    return payments.join(u',');
}

// A text in quotation marks the way the log shows job texts: as the body of a JSON string.
QString Quoted(const QString& text)
{
    return u'"' + JsonStringBody(text) + u'"';
}

} // namespace

QList<SaleAmount> SaleAmounts(const JobFile& job, QChar decimalSeparator)
{
    QList<SaleAmount> amounts;
    const auto add = [&](const QString& section, const char* name) {
        const QString key = QString::fromLatin1(name);
        const QString text = job.ReadString(section, key);
        if (text.isEmpty())
            return;
        // No number the rules accept reads as NaN: the fallback tells "unreadable" from 0.
        const double value = job.ReadFloat(section, key, std::numeric_limits<double>::quiet_NaN(), decimalSeparator);
        amounts.append({ section, key, text, value == value ? std::optional<double>(value) : std::nullopt });
    };
    add(Fis, "AltToplam");
    add(Fis, "IndirimTutari");
    for (qsizetype section = 0; section < job.SectionCount(); ++section) {
        if (!job.IsFirstOfName(section) || ParseWholeNumber(job.SectionName(section), 0) <= 0)
            continue;
        const QString name = job.SectionName(section).toString();
        add(name, "Miktar");
        add(name, "Fiyat");
    }
    for (const auto& keys : PaymentKeys)
        add(Fis, keys.second);
    return amounts;
}

std::optional<JobRefusal> CheckSale(const JobFile& job, const RegionalSettings& regional)
{
    const QString customerType = job.ReadString(Musteri, QStringLiteral("eSenaryo"));
    if (!SaleCustomerType(customerType))
        return JobRefusal { QStringLiteral("ESENARYO"),
            QStringLiteral("Müşteri tipi (eSenaryo) geçersiz: ") + Quoted(customerType) };
    // "55.50" under a comma would be sent as a sale of 0 TL; "1.234" cannot be told from 1,234.
    for (const SaleAmount& amount : SaleAmounts(job, regional.DecimalSeparator))
        if (!amount.Value)
            return JobRefusal { QStringLiteral("TUTAR"),
                QStringLiteral("Tutar okunamadı: [%1] %2=%3 (ondalık ayırıcı %4)")
                    .arg(amount.Section, amount.Key, Quoted(amount.Text), Quoted(regional.DecimalSeparator)) };
    return std::nullopt;
}

std::optional<QString> SaleCustomerType(const QString& eSenaryo)
{
    QStringView digits(eSenaryo);
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    // Any length is kept as written: the number is sent as text and never overflows.
    if (digits == u"0")
        return QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + digits.toString();
}

std::optional<QString> BuildSaleBody(DeviceLink& link, const JobFile& job)
{
    const std::optional<QString> customerType = SaleCustomerType(job.ReadString(Musteri, QStringLiteral("eSenaryo")));
    if (!customerType)
        return std::nullopt;

    const SaleReader read(job, link.Regional);
    const double subtotal = read.Number(Fis, "AltToplam");
    const double discount = read.Number(Fis, "IndirimTutari");
    const QString payments = Payments(read);
    QString taxNumber = read.Text(Musteri, "TC_VN");
    if (taxNumber.isEmpty())
        taxNumber = QStringLiteral("11111111111");
    const QString extraInfo = read.Text(Fis, "EkBilgi");

    QString body = BuildTransactionHandle(link, true);
    // About what an item takes, so that the body is not moved as it grows.
    body.reserve(body.size() + 4096 + job.SectionCount() * 200);
    body += QStringLiteral(" \"Sale\": { ");
    body += QStringLiteral("\"RefererApp\": \"") + QLatin1String(AppId) + QStringLiteral("\",");
    body += QStringLiteral("\"RefererAppVersion\": \"") + QLatin1String(AppVersion) + QStringLiteral("\",");
    body += QStringLiteral("\"MainDocumentType\": 1,");
    body += QStringLiteral("\"GrossPrice\": ") + FormatAmount(subtotal) + u',';
    body += QStringLiteral("\"TotalPrice\": ") + FormatAmount(Extended(subtotal) - Extended(discount)) + u',';
    body += QStringLiteral("\"CurrencyCode\": \"TRY\",");
    body += QStringLiteral("\"ExchangeRate\": 1,");
    if (discount > 0)
        body += QStringLiteral(" \"PriceEffect\": {\"Type\": 2,\"Rate\": null,\"Amount\": ") + FormatAmount(discount)
            + QStringLiteral("},");
    body += QStringLiteral("\"SendPhoneNotification\": false,");
    body += QStringLiteral("\"SendEMailNotification\": false,");
    body += QStringLiteral("\"NotificationPhone\": \"\",");
    body += QStringLiteral("\"ShowCreditCardMenu\": false,");
    body += QStringLiteral("\"AllowDismissCardRead\": false,");
    body += QStringLiteral("\"CardReadTimeout\": 60,");
    body += QStringLiteral("\"CancelPaymentLater\": true,");
    body += QStringLiteral("\"SendResponseBeforePrint\": false,");
    body += QStringLiteral("\"AddedSaleItems\": [");
    AppendItems(body, link, job, link.Regional.DecimalSeparator);
    body += QStringLiteral("], \"PaymentInformations\": [") + payments;
    body += QStringLiteral("],");
    body += QStringLiteral(" \"CustomerParty\": {");
    body += QStringLiteral("\"CustomerType\": ") + *customerType + u',';
    body += QStringLiteral("\"FirstName\": \"") + read.Text(Musteri, "Adi") + QStringLiteral("\",");
    body += QStringLiteral("\"MiddleName\": \"\",");
    body += QStringLiteral("\"FamilyName\": \"") + read.Text(Musteri, "Soyadi") + QStringLiteral("\",");
    body += QStringLiteral("\"CompanyName\": \"") + read.Text(Musteri, "Unvani") + QStringLiteral("\",");
    body += QStringLiteral("\"TaxOfficeCode\": \"") + read.Text(Musteri, "VergiDairesi") + QStringLiteral("\",");
    body += QStringLiteral("\"TaxNumber\": \"") + taxNumber + QStringLiteral("\",");
    body += QStringLiteral("\"Phone\": \"") + read.Text(Musteri, "CepTelefonu1") + QStringLiteral("\",");
    body += QStringLiteral("\"EMail\": \"") + read.Text(Musteri, "EMail1") + QStringLiteral("\",");
    body += QStringLiteral("\"Country\": \"") + read.Text(Musteri, "AdresUlkesi") + QStringLiteral("\",");
    body += QStringLiteral("\"City\": \"") + read.Text(Musteri, "AdresIli") + QStringLiteral("\",");
    body += QStringLiteral("\"District\": \"") + read.Text(Musteri, "AdresIlcesi") + QStringLiteral("\",");
    body += QStringLiteral("\"Neighborhood\": \"\",");
    // The address is always sent empty.
    body += QStringLiteral("\"Address\": \"\"}");
    if (!extraInfo.isEmpty())
        body += QStringLiteral(",\"AdditionalInfo\": [ {\"Key\": \"Bilgi\",\"Value\": \"") + extraInfo
            + QStringLiteral("\",\"Print\": true}]");
    body += QStringLiteral("}}");
    return body;
}

QString SaleTrayHint(const JobFile& job, const RegionalSettings& regional)
{
    const double subtotal = job.ReadFloat(Fis, QStringLiteral("AltToplam"), 0, regional.DecimalSeparator);
    return QString::fromUtf8(ApplicationTitle) + QStringLiteral("(Son İşlem : ")
        + FormatGroupedTwoDecimals(subtotal, regional);
}

} // namespace orvento
