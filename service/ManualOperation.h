#pragma once

namespace orvento {

// The device operations the operator starts by hand, one button each.
enum class ManualOperation {
    Pair, // "Bağlan"
    PaymentTypes, // "Ödeme Tiplerini Yenile"
    Reboot, // "Cihazı Yeniden Başlat"
    ZReport, // "Z Raporu Al"
    XReport, // "X Raporu Al"
    BatchEndOfDay, // "Toplu Gün Sonu Al"
    CancelSale, // "Satışı İptal Et", with an invoice number
};

} // namespace orvento
