// The private fund answer and the typed texts its steps read. Whatever the bytes, the view reader
// gives a view or none without throwing; a view it gives keeps its own promises (a known state, a
// contract where the state needs one), and the text readers accept only what they claim to.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/fund/fund_records.h"
#include "kelvaro_workspace/core/fund/fund_rules.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    if (const auto view = FundView::from(*input)) {
        static const QStringList kContractStates{QStringLiteral("terms"), QStringLiteral("deposit"),
                                                 QStringLiteral("active"), QStringLiteral("ended")};
        fuzz::expect(!kContractStates.contains(view->state) || view->contract.has_value(),
                     "a state that needs a contract came without one");
        fuzz::expect(!view->pay || !view->pay->picture.isEmpty(), "a pay record without its picture");
        (void)view->rejected();
        if (view->terms)
            for (const QString &paragraph : view->terms->paragraphs())
                fuzz::expect(!paragraph.isEmpty() && paragraph == paragraph.trimmed(), "an untrimmed paragraph");
        if (const auto &contract = view->contract) {
            (void)fundEndsUnder(contract->investedCents, contract->lossLimitBps);
            (void)fundStaysInvested(contract->owedCents, contract->balanceCents, contract->investedCents);
            (void)fundAddMonths(view->today, contract->lockMonths);
            (void)fundAddDays(view->today, contract->noticeDays);
            (void)fundPercent(contract->feeBps);
            (void)fundShare(contract->lossLimitBps);
            (void)fundMoment(contract->termsAgreedAt);
        }
        for (const FundNight &night : view->nights)
            {
            (void)fundDay(night.date);
            (void)fundMonthName(night.date);
        }
    }
    for (const QString &key : {QStringLiteral("amount"), QStringLiteral("phone"), QStringLiteral("telegram")}) {
        const QString typed = input->value(key).toString();
        if (const auto cents = fundCentsOf(typed))
            fuzz::expect(*cents >= 0 && *cents < 10000000000000, "an amount past eleven whole digits");
        if (fundPhoneValid(typed))
            fuzz::expect(fundTelegramValid(typed), "a phone number refused as a Telegram contact");
    }
    return 0;
}
