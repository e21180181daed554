#pragma once

#include "kelvaro_workspace/core/feed/feed_pnl.h"
#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

class DezStore;

// What the P&L picker hands back: the period, the card as the member saw it, and whether the
// post shows the amount.
struct FeedPnlPick {
    QString period;
    FeedPnl preview;
    bool showAmount = true;
};

// The composer's form without its views: the kind, the texts as typed, the levels, the picks and
// the rules that decide what the form offers and what a publish sends.
struct FeedComposeForm {
    // Fixed when the composer opens.
    bool mediaOn = false;
    bool levelsOn = false;
    bool tradesOn = false;
    bool pnlOn = false;
    std::optional<QJsonObject> quoted;

    QString kind = QStringLiteral("idea");
    QString market, title, body;
    QString entry, stop, target;
    QString direction; // empty, "long" or "short"
    QString timeframe; // empty or one of timeframes()
    std::optional<QJsonObject> trade;
    QString account; // the store's account when the trade or P&L was chosen
    bool showTradeAmount = false;
    std::optional<FeedPnlPick> pnl;

    static const QStringList &kinds();      // "idea", "journal", "question"
    static const QStringList &timeframes(); // "1m" ... "1D"

    bool canMedia() const { return mediaOn && !quoted; }
    bool canLink() const { return tradesOn && kind == u"idea" && !quoted; }
    bool canAttach() const { return tradesOn && kind == u"journal" && !quoted; }
    bool canShare() const { return pnlOn && kind == u"journal" && !quoted; }
    bool withLevels() const { return levelsOn && kind == u"idea" && !trade; }
    bool levelsStarted() const;
    bool sayable(int attachments) const { return !body.trimmed().isEmpty() || attachments > 0; }
    std::optional<double> ratio() const;
    // The sentence that keeps started levels from being sent, empty when they may go.
    QString levelsProblem() const;

    // Another kind drops the picks; the levels' texts stay and go only while they count.
    void setKind(const QString &next);
    void pickTrade(QJsonObject row, const QString &accountNow);
    void pickPnl(FeedPnlPick pick, const QString &accountNow);

    // Everything a publish would send, joined so that any change gives another key; the
    // attachment tokens tell the attachments apart.
    QString contentKey(const QStringList &mentions, const QStringList &attachmentTokens) const;
    // The body of POST "/api/kelvaro-feed".
    QJsonObject request(const QString &postId, const QStringList &mentions, const QStringList &mediaIds) const;
};

// A price as typed: blanks around it and thousands separators are ignored; only a finite
// number above zero counts.
std::optional<double> feedComposePrice(const QString &text);
// "Risk 1 : Reward 3.0", or without a decimal from 10 up.
QString feedComposeRatioText(double ratio);

// The trading account the pickers read, as the member knows it: the broker and the end of the
// login, and whether the member has other accounts to switch to.
struct FeedOpenAccount {
    QString label;
    bool several = false;
    std::optional<QJsonObject> row; // the account's row of the store's "account-slots" view
};
FeedOpenAccount feedOpenAccount(DezStore *store);

// The markets the member traded most this month (UTC+7), from the store's cached history view;
// at most four, most traded first. Nothing is loaded for it.
QStringList feedMemberMarkets(DezStore *store);

// One row of the trade picker as it reads.
struct FeedPickRowText {
    QString subtitle;
    std::optional<QString> trailing;
    std::optional<FeedTone> trailingTone; // none: the default colour
};
FeedPickRowText feedPickRowText(const QJsonObject &row, bool open);
// The detail of the picked trade on the composer's card.
QString feedPickedTradeDetail(const QJsonObject &row, bool idea);
// An ISO 8601 date-time as "d MMM HH:mm", as read; empty for anything else.
QString feedPickWhen(const QString &text);

} // namespace dez
