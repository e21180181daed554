#pragma once

#include "kelvaro_workspace/core/fund/fund_records.h"
#include "kelvaro_workspace/core/fund/private_fund.h"

#include <QList>

#include <optional>

class QWidget;

namespace dez {

class PrivateFundPage;

// Lucide glyphs the fund screens share.
namespace fund_glyph {
inline constexpr char32_t back = 0xE048;      // arrow-left
inline constexpr char32_t refresh = 0xE145;   // refresh-cw
inline constexpr char32_t chat = 0xE116;      // message-circle
inline constexpr char32_t lock = 0xE10B;
inline constexpr char32_t upload = 0xE19E;
inline constexpr char32_t qr = 0xE1DF;        // qr-code
inline constexpr char32_t image = 0xE0F6;
inline constexpr char32_t warning = 0xE193;   // alert-triangle
inline constexpr char32_t info = 0xE0F9;
inline constexpr char32_t waiting = 0xE296;   // hourglass
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t out = 0xE04D;       // arrow-up-right
inline constexpr char32_t rise = 0xE191;      // trending-up
inline constexpr char32_t fall = 0xE190;      // trending-down
inline constexpr char32_t chooser = 0xE06D;   // chevron-down
} // namespace fund_glyph

// Where and how much to pay: the amount card, then either the note that Kelvaro has not entered
// where to pay, or the QR card and the two numbered steps.
QList<QWidget *> fundPaymentParts(PrivateFundPage *page, qint64 amountCents, bool approved, const std::optional<FundPay> &pay);
// The card of a transfer screenshot that waits for Kelvaro.
QWidget *fundSentScreenshot(PrivateFundPage *page, const FundDeposit &deposit);
// The alert of a screenshot Kelvaro did not confirm.
QWidget *fundRejected(const FundDeposit &deposit);
// The prompt to add the bank QR that payouts go to; the bank step comes back to `after`.
QWidget *fundBankPrompt(PrivateFundPage *page, FundStep after);

} // namespace dez
