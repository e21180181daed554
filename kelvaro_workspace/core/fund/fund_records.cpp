/*
 * Turns the server's loosely typed fund answer into plain records. FundView::from settles the
 * state first, refuses the answer if the state is unknown or lacks a needed contract, and then
 * hands each section to that record's own factory. The factories read single fields through the
 * small helpers below, which replace a missing or mistyped value with a default, so one bad field
 * does not cost the rest of the view. Numbers pass through fundInt, the one place that decides
 * what counts as an integer.
 */
#include "kelvaro_workspace/core/fund/fund_records.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {

// A missing key and a value of another type both give an empty text; a number is not turned into
// digits.
QString text(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isString() ? value.toString() : QString();
}

// An empty text counts as absent, so a value returned from here is never empty.
std::optional<QString> textOrNull(const QJsonObject &map, const QString &key)
{
    const QString value = text(map, key);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// Callers whose field has a non-zero default pass that default as the fallback; otherwise a bad
// value becomes 0.
qint64 integer(const QJsonObject &map, const QString &key, qint64 fallback = 0)
{
    return fundInt(map.value(key), fallback);
}

// Only a missing or null value gives none. A present value of the wrong type becomes 0, so
// "amountCents":"5" reads as 0 and still counts as given.
std::optional<qint64> intOrNull(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return fundInt(value);
}

// Only a JSON true counts; 1 or "true" reads as false.
bool flag(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isBool() && value.toBool();
}

// Record needs a static from() that takes a QJsonObject and returns the record itself, not an
// optional. List items that are not objects are left out instead of becoming default records.
template <typename Record>
QList<Record> records(const QJsonValue &value)
{
    QList<Record> list;
    for (const QJsonObject &map : objects(value))
        list.append(Record::from(map));
    return list;
}

} // namespace

qint64 fundInt(const QJsonValue &value, qint64 fallback)
{
    if (!value.isDouble())
        return fallback;
    // Integers are taken without a detour through double, which is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (isJsonInteger(value))
        return value.toInteger();
    const double n = value.toDouble();
    // 2^63 itself is out of range; converting anything at or past it is undefined.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is checked before the cast. 1250.0 passes and gives 1250, 1250.5 fails the trunc
    // comparison, and -2^63 passes because it is the smallest qint64.
    if (!std::isfinite(n) || n != std::trunc(n) || n < -kLimit || n >= kLimit)
        return fallback;
    return qint64(n);
}

bool FundRules::allows(qint64 cents) const
{
    constexpr qint64 kExact = qint64(1) << 53;
    // The bounds 1 and 2^53 hold even when the server sends a minimum of 0 or a huge maximum. With
    // the default rules, 500000 passes and 499999 does not. A minimum above the maximum lets no
    // amount through.
    return cents >= 1 && cents <= kExact && cents >= minimumCents && cents <= maximumCents;
}

FundRules FundRules::from(const QJsonObject &map)
{
    // Each member's default doubles as its fallback, so an empty map gives the same rules as
    // FundRules{}.
    FundRules rules;
    rules.minimumCents = integer(map, QStringLiteral("minimumCents"), rules.minimumCents);
    rules.maximumCents = integer(map, QStringLiteral("maximumCents"), rules.maximumCents);
    rules.lossLimitBps = integer(map, QStringLiteral("lossLimitBps"), rules.lossLimitBps);
    rules.lockMonths = integer(map, QStringLiteral("lockMonths"), rules.lockMonths);
    return rules;
}

std::optional<FundBank> FundBank::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    FundBank bank{text(map, QStringLiteral("name")), text(map, QStringLiteral("picture"))};
    // The picture decides whether there is a bank at all; a bank with an empty name is kept.
    if (bank.picture.isEmpty())
        return std::nullopt;
    return bank;
}

FundContract FundContract::from(const QJsonObject &map)
{
    FundContract c;
    c.plannedCents = integer(map, QStringLiteral("plannedCents"));
    c.investedCents = integer(map, QStringLiteral("investedCents"));
    c.balanceCents = integer(map, QStringLiteral("balanceCents"));
    c.waitingCents = integer(map, QStringLiteral("waitingCents"));
    c.owedCents = integer(map, QStringLiteral("owedCents"));
    c.paidCents = integer(map, QStringLiteral("paidCents"));
    c.profitCents = integer(map, QStringLiteral("profitCents"));
    c.feeCents = integer(map, QStringLiteral("feeCents"));
    // From here to minimumCents the struct's own defaults are the fallbacks, so a contract read
    // from {} has a feeBps of 2000, while the amounts above fall to 0.
    c.feeBps = integer(map, QStringLiteral("feeBps"), c.feeBps);
    c.lossLimitBps = integer(map, QStringLiteral("lossLimitBps"), c.lossLimitBps);
    c.lockMonths = integer(map, QStringLiteral("lockMonths"), c.lockMonths);
    c.noticeDays = integer(map, QStringLiteral("noticeDays"), c.noticeDays);
    c.minimumCents = integer(map, QStringLiteral("minimumCents"), c.minimumCents);
    c.canTakeOut = flag(map, QStringLiteral("canTakeOut"));
    // None and 0 stay distinct here: null or a missing key means no limit was given, while 0 is a
    // limit of zero.
    c.endsUnderCents = intOrNull(map, QStringLiteral("endsUnderCents"));
    c.startedOn = textOrNull(map, QStringLiteral("startedOn"));
    c.lockUntil = textOrNull(map, QStringLiteral("lockUntil"));
    c.bank = FundBank::from(map.value(QStringLiteral("bank")));
    c.termsAgreedAt = intOrNull(map, QStringLiteral("termsAgreedAt"));
    c.endedOn = textOrNull(map, QStringLiteral("endedOn"));
    c.endReason = textOrNull(map, QStringLiteral("endReason"));
    c.endedInvestedCents = intOrNull(map, QStringLiteral("endedInvestedCents"));
    c.endedBalanceCents = intOrNull(map, QStringLiteral("endedBalanceCents"));
    return c;
}

QStringList FundTerms::paragraphs() const
{
    // A blank line is two line breaks with at most spaces or tabs between them, in either
    // line-ending style. Built once, since the pattern is the same for every call.
    static const QRegularExpression blankLine(QStringLiteral("\\r?\\n[ \\t]*\\r?\\n"));
    QStringList pieces;
    for (const QString &piece : body.split(blankLine)) {
        // Three breaks in a row leave one in front of the next piece, and trimming removes it.
        // Four breaks match twice and leave an empty piece, which is dropped.
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces;
}

std::optional<FundTerms> FundTerms::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    // Any object gives terms, even {} with version 0 and an empty body; callers can't take
    // presence as proof of a text.
    return FundTerms{integer(map, QStringLiteral("version")), text(map, QStringLiteral("body"))};
}

std::optional<FundPay> FundPay::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    FundPay pay{text(map, QStringLiteral("bankName")), text(map, QStringLiteral("accountName")),
                text(map, QStringLiteral("picture"))};
    // Without a picture the whole record is dropped, even when the bank and account names are
    // there.
    if (pay.picture.isEmpty())
        return std::nullopt;
    return pay;
}

// The optional form for the single "deposit" field. from() below always returns a record, as
// records() needs for the "deposits" list.
std::optional<FundDeposit> FundDeposit::maybe(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return from(object(value));
}

FundDeposit FundDeposit::from(const QJsonObject &map)
{
    FundDeposit d;
    d.id = text(map, QStringLiteral("id"));
    d.status = text(map, QStringLiteral("status"));
    d.picture = text(map, QStringLiteral("picture"));
    d.note = text(map, QStringLiteral("note"));
    d.amountCents = integer(map, QStringLiteral("amountCents"));
    d.createdAt = integer(map, QStringLiteral("createdAt"));
    d.countsFrom = textOrNull(map, QStringLiteral("countsFrom"));
    return d;
}

std::optional<FundWithdrawal> FundWithdrawal::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    FundWithdrawal w;
    w.id = text(map, QStringLiteral("id"));
    w.dueOn = text(map, QStringLiteral("dueOn"));
    w.everything = flag(map, QStringLiteral("everything"));
    // Stays none when the map names no amount, independently of the everything flag; the two are
    // not checked against each other.
    w.amountCents = intOrNull(map, QStringLiteral("amountCents"));
    w.createdAt = integer(map, QStringLiteral("createdAt"));
    return w;
}

FundPayout FundPayout::from(const QJsonObject &map)
{
    FundPayout p;
    p.id = text(map, QStringLiteral("id"));
    p.kind = text(map, QStringLiteral("kind"));
    // The status is kept as sent, and paid() compares only this text, so a paidAt moment alone
    // does not make a payout paid.
    p.status = text(map, QStringLiteral("status"));
    p.amountCents = integer(map, QStringLiteral("amountCents"));
    p.reportDate = textOrNull(map, QStringLiteral("reportDate"));
    p.picture = textOrNull(map, QStringLiteral("picture"));
    p.paidAt = intOrNull(map, QStringLiteral("paidAt"));
    return p;
}

FundEntry FundEntry::from(const QJsonObject &map)
{
    FundEntry e;
    e.kind = text(map, QStringLiteral("kind"));
    e.note = text(map, QStringLiteral("note"));
    e.amountCents = integer(map, QStringLiteral("amountCents"));
    e.balanceAfterCents = integer(map, QStringLiteral("balanceAfterCents"));
    e.at = integer(map, QStringLiteral("at"));
    e.date = textOrNull(map, QStringLiteral("date"));
    return e;
}

bool FundNight::refillOnly() const
{
    // With no fee and no payout, a result of 500 is enough. A result of 0 or below needs a note
    // starting with "Refills", matched with case, so a plain loss of -500 gives false.
    return feeCents == 0 && payoutCents == 0 && (resultCents > 0 || note.startsWith(QStringLiteral("Refills")));
}

FundNight FundNight::from(const QJsonObject &map)
{
    FundNight n;
    n.date = text(map, QStringLiteral("date"));
    n.note = text(map, QStringLiteral("note"));
    n.bps = integer(map, QStringLiteral("bps"));
    n.resultCents = integer(map, QStringLiteral("resultCents"));
    n.feeCents = integer(map, QStringLiteral("feeCents"));
    n.payoutCents = integer(map, QStringLiteral("payoutCents"));
    n.balanceAfterCents = integer(map, QStringLiteral("balanceAfterCents"));
    return n;
}

FundApplication FundApplication::from(const QJsonObject &map)
{
    FundApplication a;
    a.id = text(map, QStringLiteral("id"));
    a.phone = text(map, QStringLiteral("phone"));
    a.telegram = text(map, QStringLiteral("telegram"));
    a.status = text(map, QStringLiteral("status"));
    a.amountCents = integer(map, QStringLiteral("amountCents"));
    a.createdAt = integer(map, QStringLiteral("createdAt"));
    a.name = text(map, QStringLiteral("name"));
    return a;
}

std::optional<FundDeposit> FundView::rejected() const
{
    // Only the first deposit is looked at, so the list must come newest first. A current deposit
    // of any status hides the rejection, and the empty check must stay ahead of first().
    if (deposit || deposits.isEmpty() || deposits.first().status != QStringLiteral("rejected"))
        return std::nullopt;
    return deposits.first();
}

std::optional<FundView> FundView::from(const QJsonObject &answer)
{
    static const QStringList kStates{QStringLiteral("off"), QStringLiteral("locked"), QStringLiteral("applied"),
                                     QStringLiteral("terms"), QStringLiteral("deposit"), QStringLiteral("active"),
                                     QStringLiteral("ended")};
    // A subset of kStates; a new state that can't be shown without a contract belongs in both
    // lists.
    static const QStringList kContractStates{QStringLiteral("terms"), QStringLiteral("deposit"),
                                             QStringLiteral("active"), QStringLiteral("ended")};
    const QJsonValue enabled = answer.value(QStringLiteral("enabled"));
    FundView view;
    // Only a JSON false switches the fund off, and it overrides the sent state. A missing or
    // mistyped "enabled" leaves the state to decide.
    view.state = enabled.isBool() && !enabled.toBool() ? QStringLiteral("off") : text(answer, QStringLiteral("state"));
    if (!kStates.contains(view.state))
        return std::nullopt;
    const QJsonValue contract = answer.value(QStringLiteral("contract"));
    // The contract must be an object, but it may be empty: {} passes and takes defaults, while [1]
    // or null is refused in these states.
    if (!contract.isObject() && kContractStates.contains(view.state))
        return std::nullopt;
    view.today = text(answer, QStringLiteral("today"));
    view.rules = FundRules::from(object(answer.value(QStringLiteral("rules"))));
    view.founder = textOrNull(answer, QStringLiteral("founder"));
    const QJsonValue application = answer.value(QStringLiteral("application"));
    if (application.isObject())
        view.application = FundApplication::from(application.toObject());
    // Kept whenever it is sent, also in states that do not require one.
    if (contract.isObject())
        view.contract = FundContract::from(contract.toObject());
    view.terms = FundTerms::from(answer.value(QStringLiteral("terms")));
    view.pay = FundPay::from(answer.value(QStringLiteral("pay")));
    view.deposit = FundDeposit::maybe(answer.value(QStringLiteral("deposit")));
    view.withdrawal = FundWithdrawal::from(answer.value(QStringLiteral("withdrawal")));
    view.refusalNote = text(object(answer.value(QStringLiteral("lastRefusal"))), QStringLiteral("note"));
    view.nights = records<FundNight>(answer.value(QStringLiteral("nights")));
    view.entries = records<FundEntry>(answer.value(QStringLiteral("entries")));
    view.payouts = records<FundPayout>(answer.value(QStringLiteral("payouts")));
    view.deposits = records<FundDeposit>(answer.value(QStringLiteral("deposits")));
    return view;
}

} // namespace dez
