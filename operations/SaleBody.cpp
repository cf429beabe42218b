#include "operations/SaleBody.h"

#include "app/ApplicationTitle.h"
#include "device/DeviceLink.h"
#include "device/JsonStringBody.h"
#include "device/TransactionHandle.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/FormatAmount.h"
#include "operations/SaleWarnings.h"
#include "operations/UnitCode.h"
#include "platform/WholeNumber.h"

#include <QHash>
#include <QStringList>

#include <charconv>
#include <limits>
#include <unordered_map>

namespace orvento {

namespace {

struct UnitHash {
    size_t operator()(QStringView text) const noexcept { return qHash(text); }
};

class SaleReader {
public:
    SaleReader(const JobFile& job, const RegionalSettings& regional)
        : m_job(job)
        , m_decimal(regional.DecimalSeparator)
    {
    }

    // A text of the job as the body of a JSON string.
    QString Text(const QString& section, const QString& key) const
    {
        return JsonStringBody(m_job.ReadString(section, key));
    }
    int Whole(const QString& section, const QString& key) const { return m_job.ReadInteger(section, key, 0); }
    double Number(const QString& section, const QString& key) const
    {
        return m_job.ReadFloat(section, key, 0, m_decimal);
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
        const double quantity = job.ReadFloat(section, JobFileKeys::Miktar, 0, decimal);
        const double price = job.ReadFloat(section, JobFileKeys::Fiyat, 0, decimal);
        const QStringView unit = job.Value(section, JobFileKeys::Birim).value_or(QStringView());
        auto code = unitCodes.find(unit);
        if (code == unitCodes.end())
            code = unitCodes.emplace(unit, JsonStringBody(LookupUnitCode(link.BaseFolder(), unit.toString()))).first;
        if (!first)
            body += u',';
        first = false;
        body += QStringView(u"{\"Name\": \"");
        AppendJsonStringBody(body, job.Value(section, JobFileKeys::KalemAdi).value_or(QStringView()));
        body += QStringView(u"\",\"IsGeneric\": false,\"UnitCode\": \"");
        body += code->second;
        body += QStringView(u"\",\"TaxGroupCode\": \"KDV");
        AppendWhole(body, job.ReadInteger(section, JobFileKeys::KisimNo, 0));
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
    for (const JobFileKeys::PaymentKey& keys : JobFileKeys::Payments) {
        const double amount = read.Number(JobFileKeys::Fis, keys.Amount);
        if (!(amount > 0))
            continue;
        payments.append(QStringLiteral("{\"Mediator\": ") + QString::number(read.Whole(JobFileKeys::Fis, keys.Type))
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
    const auto add = [&](const QString& section, const QString& key) {
        const QString text = job.ReadString(section, key);
        if (text.isEmpty())
            return;
        // No number the rules accept reads as NaN: the fallback tells "unreadable" from 0.
        const double value = job.ReadFloat(section, key, std::numeric_limits<double>::quiet_NaN(), decimalSeparator);
        amounts.append({ section, key, text, value == value ? std::optional<double>(value) : std::nullopt });
    };
    add(JobFileKeys::Fis, JobFileKeys::AltToplam);
    add(JobFileKeys::Fis, JobFileKeys::IndirimTutari);
    for (qsizetype section = 0; section < job.SectionCount(); ++section) {
        if (!job.IsFirstOfName(section) || ParseWholeNumber(job.SectionName(section), 0) <= 0)
            continue;
        const QString name = job.SectionName(section).toString();
        add(name, JobFileKeys::Miktar);
        add(name, JobFileKeys::Fiyat);
    }
    for (const JobFileKeys::PaymentKey& keys : JobFileKeys::Payments)
        add(JobFileKeys::Fis, keys.Amount);
    return amounts;
}

std::optional<JobRefusal> CheckSale(const JobFile& job, const RegionalSettings& regional)
{
    const QString customerType = job.ReadString(JobFileKeys::Musteri, JobFileKeys::ESenaryo);
    if (!SaleCustomerType(customerType))
        return JobRefusal { QStringLiteral("ESENARYO"),
            QStringLiteral("Müşteri tipi (eSenaryo) geçersiz: ") + Quoted(customerType) };
    // "55.50" under a comma would be sent as a sale of 0 TL; "1.234" cannot be told from 1,234.
    for (const SaleAmount& amount : SaleAmounts(job, regional.DecimalSeparator))
        if (!amount.Value)
            return JobRefusal { QStringLiteral("TUTAR"),
                QStringLiteral("Tutar okunamadı: [%1] %2=%3 (ondalık ayırıcı %4)")
                    .arg(amount.Section, amount.Key, Quoted(amount.Text), Quoted(regional.DecimalSeparator)) };
    return CheckRepeatedItems(job);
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
    const std::optional<QString> customerType = SaleCustomerType(job.ReadString(JobFileKeys::Musteri, JobFileKeys::ESenaryo));
    if (!customerType)
        return std::nullopt;

    const SaleReader read(job, link.Regional);
    const double subtotal = read.Number(JobFileKeys::Fis, JobFileKeys::AltToplam);
    const double discount = read.Number(JobFileKeys::Fis, JobFileKeys::IndirimTutari);
    const QString payments = Payments(read);
    const auto customer = [&read](const QString& key) { return read.Text(JobFileKeys::Musteri, key); };
    QString taxNumber = customer(JobFileKeys::TcVn);
    if (taxNumber.isEmpty())
        taxNumber = QStringLiteral("11111111111");
    const QString extraInfo = read.Text(JobFileKeys::Fis, JobFileKeys::EkBilgi);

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
    body += QStringLiteral("\"FirstName\": \"") + customer(JobFileKeys::Adi) + QStringLiteral("\",");
    body += QStringLiteral("\"MiddleName\": \"\",");
    body += QStringLiteral("\"FamilyName\": \"") + customer(JobFileKeys::Soyadi) + QStringLiteral("\",");
    body += QStringLiteral("\"CompanyName\": \"") + customer(JobFileKeys::Unvani) + QStringLiteral("\",");
    body += QStringLiteral("\"TaxOfficeCode\": \"") + customer(JobFileKeys::VergiDairesi) + QStringLiteral("\",");
    body += QStringLiteral("\"TaxNumber\": \"") + taxNumber + QStringLiteral("\",");
    body += QStringLiteral("\"Phone\": \"") + customer(JobFileKeys::CepTelefonu1) + QStringLiteral("\",");
    body += QStringLiteral("\"EMail\": \"") + customer(JobFileKeys::EMail1) + QStringLiteral("\",");
    body += QStringLiteral("\"Country\": \"") + customer(JobFileKeys::AdresUlkesi) + QStringLiteral("\",");
    body += QStringLiteral("\"City\": \"") + customer(JobFileKeys::AdresIli) + QStringLiteral("\",");
    body += QStringLiteral("\"District\": \"") + customer(JobFileKeys::AdresIlcesi) + QStringLiteral("\",");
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
    const double subtotal = job.ReadFloat(JobFileKeys::Fis, JobFileKeys::AltToplam, 0, regional.DecimalSeparator);
    return QString::fromUtf8(ApplicationTitle) + QStringLiteral("(Son İşlem : ")
        + FormatGroupedTwoDecimals(subtotal, regional);
}

} // namespace orvento
