/*
 * Simulates the payment recorder's HTTP endpoints for the simulator. Answer parses and checks the
 * JSON body, then picks a reply by endpoint name; sales go through CompleteSale. Every reply is
 * built by Frame into the same four-member object. The member counters carry sale, invoice and Z
 * report numbers from one request to the next until Reset clears them.
 */
#include "FakeDevice.h"

#include "System.h"

#include <rapidjson/document.h>

#include <openssl/rand.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace orvento::sim {

namespace {

// Error codes of the stand-in; a real device has its own, the bridge only shows them.
constexpr std::string_view InvalidJsonCode = "1";
// The codes are written into ErrorCode as raw JSON, so each must stay a valid JSON number.
constexpr std::string_view NoHandleCode = "2";
constexpr std::string_view InvalidSaleCode = "3";
constexpr std::string_view InvalidCancelCode = "4";
constexpr std::string_view InvalidReportCode = "5";

// Builds a random UUID of the version 4 form as 36 lowercase hex and dash characters; it throws
// when OpenSSL cannot supply random bytes.
std::string NewGuid()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        throw std::runtime_error("no random bytes");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hex digits plus 4 dashes plus the terminating NUL fill exactly 37 chars.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
        b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Read again on every call, so invoice numbers issued after a year change carry the new year.
int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    return LocalTime(now).tm_year + 1900;
}

// Returns null both for a non-object and for a missing member, so lookups can be chained through
// Member without separate type checks.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string Refusal(std::string_view code, std::string_view message)
{
    return FakeDevice::Frame(true, code, message);
}

std::string Success(std::string_view message)
{
    return FakeDevice::Frame(false, "0", message);
}

} // namespace

// codeJson goes in as raw text with no validation, and message is escaped as a JSON string; Data
// is null unless data writes exactly one value.
std::string FakeDevice::Frame(
    bool hasError, std::string_view codeJson, std::string_view message, const std::function<void(JsonWriter&)>& data)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("HasError");
    writer.Bool(hasError);
    writer.Key("ErrorCode");
    writer.RawValue(codeJson.data(), codeJson.size(), rapidjson::kNumberType);
    writer.Key("Message");
    writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    writer.Key("Data");
    if (data)
        data(writer);
    else
        writer.Null();
    writer.EndObject();
    return { buffer.GetString(), buffer.GetSize() };
}

// Z report numbers are cleared here as well, even though the header names only sale ids and
// invoice numbers.
void FakeDevice::Reset()
{
    m_saleCount = 0;
    m_invoiceCount = 0;
    m_zReportCount = 0;
}

std::string FakeDevice::Answer(std::string_view endpoint, std::string_view body, SaleDocuments documents)
{
    // A NUL would end the parse early and let trailing bytes through unseen.
    rapidjson::Document request;
    // The body is parsed only when it holds no NUL, so the check below refuses both a NUL and a
    // parse failure with the same code.
    if (body.find('\0') == std::string_view::npos)
        request.Parse<rapidjson::kParseValidateEncodingFlag>(body.data(), body.size());
    if (body.find('\0') != std::string_view::npos || request.HasParseError() || !request.IsObject())
        return Refusal(InvalidJsonCode, "Geçersiz istek: gövde geçerli bir JSON nesnesi değil");
    // Every endpoint, including Pairing, is refused unless TransactionHandle is an object; this
    // check runs before the endpoint is looked at.
    const rapidjson::Value* handle = Member(request, "TransactionHandle");
    if (!handle || !handle->IsObject())
        return Refusal(NoHandleCode, "Geçersiz istek: TransactionHandle eksik");

    if (endpoint == "Pairing")
        return Success("Eşleşme başarılı");
    if (endpoint == "CompleteSale")
        return CompleteSale(request, documents);
    if (endpoint == "CancelSale") {
        const rapidjson::Value* sale = Member(request, "Sale");
        const rapidjson::Value* invoice = sale ? Member(*sale, "InvoiceNo") : nullptr;
        if (!invoice || !invoice->IsString() || invoice->GetStringLength() == 0)
            return Refusal(InvalidCancelCode, "İptal edilecek belge numarası eksik");
        return Success("Satış iptal edildi");
    }
    if (endpoint == "QueryReport") {
        const rapidjson::Value* data = Member(request, "ReportData");
        const rapidjson::Value* type = data ? Member(*data, "ReportType") : nullptr;
        // A missing ReportType or one that is not a string becomes the empty name and is refused
        // as an invalid report type.
        const std::string_view name = type && type->IsString() ? type->GetString() : "";
        if (name == "XReport")
            return Success("X raporu alındı");
        if (name == "ZReport") {
            // The counter advances only for an accepted Z report, so the first one after Reset
            // gets ZNo 1.
            const int64_t number = ++m_zReportCount;
            return Frame(false, "0", "Z raporu alındı", [number](JsonWriter& w) {
                w.StartObject();
                w.Key("ZNo");
                w.Int64(number);
                w.EndObject();
            });
        }
        return Refusal(InvalidReportCode, "Geçersiz rapor tipi");
    }
    if (endpoint == "PerformBatchEod")
        return Success("Toplu gün sonu tamamlandı");
    if (endpoint == "RebootDevice")
        return Success("Cihaz yeniden başlatılıyor");
    if (endpoint == "PaymentMediators") {
        return Frame(false, "0", "Ödeme tipleri listelendi", [](JsonWriter& w) {
            static constexpr std::pair<int, const char*> Mediators[] = { { 1, "NAKİT" }, { 2, "KREDİ KARTI" },
                { 3, "YEMEK KARTI" }, { 4, "HAVALE/EFT" }, { 5, "AÇIK HESAP" } };
            w.StartObject();
            w.Key("PaymentMediators");
            w.StartArray();
            for (const auto& [id, name] : Mediators) {
                w.StartObject();
                w.Key("Id");
                w.Int(id);
                w.Key("Name");
                w.String(name);
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        });
    }
    // Any endpoint name outside the seven handled here is a caller error: it throws instead of
    // returning a device refusal.
    throw std::logic_error("not a device endpoint");
}

std::string FakeDevice::CompleteSale(const rapidjson::Value& request, SaleDocuments documents)
{
    // The four checks run in order and the first failure is returned; all of them use the same
    // code, and only the message differs.
    const rapidjson::Value* sale = Member(request, "Sale");
    if (!sale || !sale->IsObject())
        return Refusal(InvalidSaleCode, "Geçersiz satış: Sale nesnesi eksik");
    const rapidjson::Value* app = Member(*sale, "RefererApp");
    if (!app || !app->IsString())
        return Refusal(InvalidSaleCode, "Geçersiz satış: RefererApp eksik");
    const rapidjson::Value* items = Member(*sale, "AddedSaleItems");
    if (!items || !items->IsArray())
        return Refusal(InvalidSaleCode, "Geçersiz satış: AddedSaleItems eksik");
    const rapidjson::Value* payments = Member(*sale, "PaymentInformations");
    if (!payments || !payments->IsArray())
        return Refusal(InvalidSaleCode, "Geçersiz satış: PaymentInformations eksik");

    struct Document {
        std::string InvoiceNo;
        std::string DocumentNo;
        int TypeId;
        const char* TypeName;
    };
    const auto newDocument = [this](int typeId, const char* typeName) {
        // e-Arşiv style: three letters, the year and a nine-digit running number, so later is larger.
        char text[64];
        // One invoice counter serves every document, so a two-document sale uses two consecutive
        // numbers with the slip's lower; count 7 gives ORV, four year digits, then 000000007.
        std::snprintf(text, sizeof text, "ORV%04d%09lld", CurrentYear(), static_cast<long long>(++m_invoiceCount));
        return Document { text, NewGuid(), typeId, typeName };
    };

    // Sale numbers advance only after validation passes, so refused sales leave no gaps; sale 3
    // gets Id 100003.
    const int64_t saleNumber = ++m_saleCount;
    const std::string saleUid = NewGuid();
    std::vector<Document> issued;
    // Two documents: an information slip first, then the invoice; a reader that keeps the first
    // one's numbers keeps the slip's.
    if (documents == SaleDocuments::Two)
        issued.push_back(newDocument(1, "Bilgi Fişi"));
    if (documents != SaleDocuments::None)
        issued.push_back(newDocument(2, "e-Arşiv Fatura"));
    // Captures saleUid and issued by reference; this is safe because Frame calls it before
    // CompleteSale returns.
    const auto data = [&](JsonWriter& w) {
        w.StartObject();
        w.Key("Id");
        w.Int64(100000 + saleNumber);
        w.Key("SaleNumber");
        w.Int64(saleNumber);
        w.Key("SaleUid");
        w.String(saleUid.c_str());
        w.Key("FinancialDocuments");
        w.StartArray();
        for (const Document& document : issued) {
            w.StartObject();
            w.Key("InvoiceNo");
            w.String(document.InvoiceNo.c_str());
            w.Key("DocumentNo");
            w.String(document.DocumentNo.c_str());
            w.Key("Type");
            w.StartObject();
            w.Key("Id");
            w.Int(document.TypeId);
            w.Key("Name");
            w.String(document.TypeName);
            w.EndObject();
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    };
    // With SaleDocuments::None the sale still succeeds with HasError false, but FinancialDocuments
    // is an empty array and the message says no document was made.
    return Frame(false, "0", issued.empty() ? "Satış tamamlandı, mali belge oluşturulamadı" : "Satış tamamlandı", data);
}

} // namespace orvento::sim
