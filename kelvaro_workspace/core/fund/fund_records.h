#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// The colour family of a fund status pill.
enum class FundTone { ok, due, wait, end, quiet };

// Money is in US cents, rates in basis points, days are yyyy-mm-dd texts of the service's UTC+7
// calendar and moments are milliseconds since the epoch. Every factory reads a loosely typed server
// map and never throws: a malformed part becomes its default.

struct FundRules {
    qint64 minimumCents = 500000;
    qint64 maximumCents = 10000000000;
    qint64 lossLimitBps = 1000;
    qint64 lockMonths = 3;

    // An amount the fund takes, as the application's amount is checked: from the minimum to the
    // maximum, both inclusive, and never past what a JSON number holds exactly.
    bool allows(qint64 cents) const;

    static FundRules from(const QJsonObject &map);
    friend bool operator==(const FundRules &, const FundRules &) = default;
};

struct FundBank {
    QString name;
    QString picture;

    static std::optional<FundBank> from(const QJsonValue &value);
    friend bool operator==(const FundBank &, const FundBank &) = default;
};

struct FundContract {
    qint64 plannedCents = 0;
    qint64 investedCents = 0;
    qint64 balanceCents = 0;
    qint64 waitingCents = 0;
    qint64 owedCents = 0;
    qint64 paidCents = 0;
    qint64 profitCents = 0;
    qint64 feeCents = 0;
    qint64 feeBps = 2000;
    qint64 lossLimitBps = 1000;
    qint64 lockMonths = 3;
    qint64 noticeDays = 3;
    qint64 minimumCents = 500000;
    bool canTakeOut = false;
    std::optional<qint64> endsUnderCents;
    std::optional<QString> startedOn;
    std::optional<QString> lockUntil;
    std::optional<FundBank> bank;
    std::optional<qint64> termsAgreedAt;
    std::optional<QString> endedOn;
    std::optional<QString> endReason;
    std::optional<qint64> endedInvestedCents;
    std::optional<qint64> endedBalanceCents;

    static FundContract from(const QJsonObject &map);
    friend bool operator==(const FundContract &, const FundContract &) = default;
};

struct FundTerms {
    qint64 version = 0;
    QString body;

    // The body split at blank lines, each piece trimmed, empty pieces dropped.
    QStringList paragraphs() const;
    static std::optional<FundTerms> from(const QJsonValue &value);
    friend bool operator==(const FundTerms &, const FundTerms &) = default;
};

struct FundPay {
    QString bankName;
    QString accountName;
    QString picture;

    static std::optional<FundPay> from(const QJsonValue &value);
    friend bool operator==(const FundPay &, const FundPay &) = default;
};

struct FundDeposit {
    QString id;
    QString status;
    QString picture;
    QString note;
    qint64 amountCents = 0;
    qint64 createdAt = 0;
    std::optional<QString> countsFrom;

    static std::optional<FundDeposit> maybe(const QJsonValue &value);
    static FundDeposit from(const QJsonObject &map);
    friend bool operator==(const FundDeposit &, const FundDeposit &) = default;
};

struct FundWithdrawal {
    QString id;
    QString dueOn;
    bool everything = false;
    std::optional<qint64> amountCents;
    qint64 createdAt = 0;

    static std::optional<FundWithdrawal> from(const QJsonValue &value);
    friend bool operator==(const FundWithdrawal &, const FundWithdrawal &) = default;
};

struct FundPayout {
    QString id;
    QString kind;
    QString status;
    qint64 amountCents = 0;
    std::optional<QString> reportDate;
    std::optional<QString> picture;
    std::optional<qint64> paidAt;

    bool paid() const { return status == QStringLiteral("paid"); }
    static FundPayout from(const QJsonObject &map);
    friend bool operator==(const FundPayout &, const FundPayout &) = default;
};

struct FundEntry {
    QString kind;
    QString note;
    qint64 amountCents = 0;
    qint64 balanceAfterCents = 0;
    qint64 at = 0;
    std::optional<QString> date;

    static FundEntry from(const QJsonObject &map);
    friend bool operator==(const FundEntry &, const FundEntry &) = default;
};

struct FundNight {
    QString date;
    QString note;
    qint64 bps = 0;
    qint64 resultCents = 0;
    qint64 feeCents = 0;
    qint64 payoutCents = 0;
    qint64 balanceAfterCents = 0;

    // The night's profit only refilled earlier losses: it earned no fee and no payout.
    bool refillOnly() const;
    static FundNight from(const QJsonObject &map);
    friend bool operator==(const FundNight &, const FundNight &) = default;
};

struct FundApplication {
    QString id;
    QString phone;
    QString telegram;
    QString status;
    qint64 amountCents = 0;
    qint64 createdAt = 0;
    QString name;

    static FundApplication from(const QJsonObject &map);
    friend bool operator==(const FundApplication &, const FundApplication &) = default;
};

// The whole answer of GET /api/fund.
struct FundView {
    QString state;
    QString today;
    FundRules rules;
    std::optional<QString> founder;
    std::optional<FundApplication> application;
    std::optional<FundContract> contract;
    std::optional<FundTerms> terms;
    std::optional<FundPay> pay;
    std::optional<FundDeposit> deposit;
    std::optional<FundWithdrawal> withdrawal;
    QString refusalNote;
    QList<FundNight> nights;
    QList<FundEntry> entries;
    QList<FundPayout> payouts;
    QList<FundDeposit> deposits;

    // The latest reported transfer when it was turned down and no other waits.
    std::optional<FundDeposit> rejected() const;
    // None when the state is unknown, or a state that needs a contract comes without one.
    static std::optional<FundView> from(const QJsonObject &answer);
    friend bool operator==(const FundView &, const FundView &) = default;
};

// An integer JSON value, or a finite real without fraction that an integer of 64 bits holds;
// anything else gives the fallback.
qint64 fundInt(const QJsonValue &value, qint64 fallback = 0);

} // namespace dez
