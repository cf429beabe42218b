#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvento::sim {

// What the payment recorder would do with a request to one of its endpoints: check the body and
// answer with the reply frame (HasError, ErrorCode, Message, Data). Keeps the sale and invoice
// counters of one run.
class FakeDevice {
public:
    using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

    // How many financial documents a completed sale comes back with: none (no invoice number), the
    // usual one, or two (a slip and then the invoice, each with its own number).
    enum class SaleDocuments { None, One, Two };

    // The JSON reply to a POST of body to endpoint (one of the seven names).
    std::string Answer(std::string_view endpoint, std::string_view body, SaleDocuments documents = SaleDocuments::One);

    // Sale ids and invoice numbers start again.
    void Reset();

    // The reply frame; codeJson is the ErrorCode as JSON text, data writes the Data value (null when empty).
    static std::string Frame(bool hasError, std::string_view codeJson, std::string_view message,
        const std::function<void(JsonWriter&)>& data = {});

private:
    std::string CompleteSale(const rapidjson::Value& request, SaleDocuments documents);

    int64_t m_saleCount = 0;
    int64_t m_invoiceCount = 0;
    int64_t m_zReportCount = 0;
};

} // namespace orvento::sim
