/*
 * Turns what a member types and picks in the composer into the JSON of a publish, and store rows
 * into the short texts the pickers show. The levels, trade and P&L objects each have one builder,
 * used by both contentKey() and request(), so the key follows what is sent. A trade and a P&L card
 * exclude each other, and levels count only on an idea without a trade. The free functions at the
 * end read cached store data or a single row and change nothing in the form.
 */
#include "kelvaro_workspace/core/feed/feed_compose.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

QString composeJson(const QJsonObject &map)
{
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

std::optional<double> composeNumber(const QJsonObject &row, const char *key)
{
    return number(row.value(QLatin1String(key)));
}

// An unknown or absent result gives an empty word, which the callers test for to choose their own
// fallback.
QString composeResultWord(const QString &result)
{
    if (result == u"win")
        return QStringLiteral("Win");
    if (result == u"loss")
        return QStringLiteral("Loss");
    if (result == u"even")
        return QStringLiteral("Even");
    return QString();
}

// A price that feedComposePrice() rejects is left out instead of being sent as zero. The direction
// is written even when empty.
QJsonObject composeLevels(const FeedComposeForm &form)
{
    QJsonObject levels{{QStringLiteral("direction"), form.direction}};
    const std::pair<const char *, const QString *> prices[]{
        {"entry", &form.entry}, {"stop", &form.stop}, {"target", &form.target}};
    for (const auto &price : prices) {
        if (const auto value = feedComposePrice(*price.second))
            levels.insert(QLatin1String(price.first), *value);
    }
    if (!form.timeframe.isEmpty())
        levels.insert(QStringLiteral("timeframe"), form.timeframe);
    return levels;
}

// Needs form.trade to be set. The ticket goes out as text even when the row holds a number, and
// showAmount appears only as true and only on a journal.
QJsonObject composeTrade(const FeedComposeForm &form)
{
    QJsonObject trade{{QStringLiteral("accountId"), form.account},
                      {QStringLiteral("ticket"), textValue(form.trade->value(u"ticket"), QString())}};
    if (form.kind == u"journal" && form.showTradeAmount)
        trade.insert(QStringLiteral("showAmount"), true);
    return trade;
}

// Needs form.pnl to be set. Unlike the trade, it sends showAmount whether true or false; the
// preview is not sent.
QJsonObject composePnl(const FeedComposeForm &form)
{
    return QJsonObject{{QStringLiteral("accountId"), form.account},
                       {QStringLiteral("period"), form.pnl->period},
                       {QStringLiteral("showAmount"), form.pnl->showAmount}};
}

} // namespace

const QStringList &FeedComposeForm::kinds()
{
    static const QStringList list{QStringLiteral("idea"), QStringLiteral("journal"), QStringLiteral("question")};
    return list;
}

const QStringList &FeedComposeForm::timeframes()
{
    static const QStringList list{QStringLiteral("1m"), QStringLiteral("5m"), QStringLiteral("15m"),
                                  QStringLiteral("1h"), QStringLiteral("4h"), QStringLiteral("1D")};
    return list;
}

// Blank prices do not count as started, and the timeframe is not looked at, so choosing only a
// timeframe neither blocks nor sends levels.
bool FeedComposeForm::levelsStarted() const
{
    return withLevels() && (!direction.isEmpty() || !entry.trimmed().isEmpty() || !stop.trimmed().isEmpty()
                            || !target.trimmed().isEmpty());
}

// Both distances are measured in the direction of the trade, so a stop or target on the wrong side
// comes out as zero or below and gives no ratio. Long 100, stop 90, target 130: risk 10, reward
// 30, ratio 3. The check on risk also keeps the division from meeting zero.
std::optional<double> FeedComposeForm::ratio() const
{
    const auto in = feedComposePrice(entry);
    const auto out = feedComposePrice(stop);
    const auto aim = feedComposePrice(target);
    if (direction.isEmpty() || !in || !out || !aim)
        return std::nullopt;
    const bool up = direction == u"long";
    const double risk = up ? *in - *out : *out - *in;
    const double reward = up ? *aim - *in : *in - *aim;
    if (risk <= 0 || reward <= 0)
        return std::nullopt;
    return reward / risk;
}

// A ratio exists only when the direction and all three prices are valid and in order, so it serves
// as the test here. A missing or unreadable price therefore gets the same sentence as one on the
// wrong side.
QString FeedComposeForm::levelsProblem() const
{
    if (!levelsStarted() || ratio())
        return QString();
    if (direction.isEmpty())
        return QStringLiteral("Choose Long or Short for the prices, or clear them.");
    if (direction == u"long")
        return QStringLiteral("For a long idea the stop is below the entry and the target above it.");
    return QStringLiteral("For a short idea the stop is above the entry and the target below it.");
}

void FeedComposeForm::setKind(const QString &next)
{
    // Choosing the current kind again must not drop the picks.
    if (next == kind)
        return;
    kind = next;
    trade.reset();
    showTradeAmount = false;
    pnl.reset();
}

void FeedComposeForm::pickTrade(QJsonObject row, const QString &accountNow)
{
    // Read before the row is moved into trade, because the row cannot be relied on afterwards.
    const QString symbol = feedText(row, QStringLiteral("symbol"));
    trade = std::move(row);
    account = accountNow;
    showTradeAmount = false;
    pnl.reset();
    // The trade already keeps these levels from being sent; clearing them also keeps them from
    // coming back when the trade is dropped later.
    if (kind == u"idea") {
        direction.clear();
        timeframe.clear();
        entry.clear();
        stop.clear();
        target.clear();
    }
    // Only a blank market is filled in, so one the member typed survives the pick.
    if (market.trimmed().isEmpty())
        market = feedMarketOf(symbol);
}

void FeedComposeForm::pickPnl(FeedPnlPick pick, const QString &accountNow)
{
    pnl = std::move(pick);
    account = accountNow;
    trade.reset();
    showTradeAmount = false;
}

// Levels enter the key as parsed numbers, so "2,318" and "2318" give the same key, while market,
// title and body enter exactly as typed. An absent part still takes its place as an empty string,
// which keeps the later parts in position.
QString FeedComposeForm::contentKey(const QStringList &mentions, const QStringList &attachmentTokens) const
{
    QStringList parts{kind, market, title, body};
    parts << (levelsStarted() ? composeJson(composeLevels(*this)) : QString());
    parts << (trade ? composeJson(composeTrade(*this)) : QString());
    parts << (pnl ? composeJson(composePnl(*this)) : QString());
    // A quote of a post with an empty id still differs from no quote at all.
    parts << (quoted ? QStringLiteral("quote:") + feedText(*quoted, QStringLiteral("id")) : QStringLiteral("-"));
    parts << mentions.join(u',');
    parts << attachmentTokens;
    // The null character marks the borders between parts: title "ab" with body "c" must not read
    // like title "a" with body "bc".
    return parts.join(QChar(0));
}

// Does not consult levelsProblem(): started levels are written even if incomplete, so that check
// belongs before the call. Market, title and body are always present, even when empty; the
// optional parts appear only when there is something to send.
QJsonObject FeedComposeForm::request(const QString &postId, const QStringList &mentions, const QStringList &mediaIds) const
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("post")}, {QStringLiteral("id"), postId},
                     {QStringLiteral("topic"), kind},   {QStringLiteral("symbol"), market},
                     {QStringLiteral("title"), title},  {QStringLiteral("body"), this->body}};
    if (levelsStarted()) {
        const QJsonObject levels = composeLevels(*this);
        // Levels lie at the top of the body beside the title, whereas trade and P&L are nested
        // objects.
        for (auto it = levels.begin(); it != levels.end(); ++it)
            body.insert(it.key(), it.value());
    }
    if (trade)
        body.insert(QStringLiteral("trade"), composeTrade(*this));
    if (pnl)
        body.insert(QStringLiteral("pnl"), composePnl(*this));
    if (quoted)
        body.insert(QStringLiteral("quoteOf"), feedText(*quoted, QStringLiteral("id")));
    if (!mentions.isEmpty())
        body.insert(QStringLiteral("mentions"), QJsonArray::fromStringList(mentions));
    if (!mediaIds.isEmpty())
        body.insert(QStringLiteral("media"), QJsonArray::fromStringList(mediaIds));
    return body;
}

std::optional<double> feedComposePrice(const QString &text)
{
    QString plain = text.trimmed();
    // Every comma goes, wherever it stands: "1,950.5" reads as 1950.5 and "1,5" as 15.
    plain.remove(u',');
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

QString feedComposeRatioText(double ratio)
{
    return QStringLiteral("Risk 1 : Reward ") + QString::number(ratio, 'f', ratio >= 10 ? 0 : 1);
}

FeedOpenAccount feedOpenAccount(DezStore *store)
{
    FeedOpenAccount open;
    QList<QJsonObject> rows;
    if (store) {
        const auto &data = store->resource(QStringLiteral("account-slots"))->data();
        rows = objects(data ? data->value(u"accounts") : QJsonValue());
    }
    // Counts all rows, whether or not one of them matches the current account.
    open.several = rows.size() > 1;
    const QString id = store ? store->accountId() : QString();
    for (const QJsonObject &row : std::as_const(rows)) {
        // Without a current account no row may match, not even one that has no id itself.
        if (id.isEmpty() || feedText(row, QStringLiteral("id")) != id)
            continue;
        const QString broker = feedText(row, QStringLiteral("broker"));
        const QString login = feedText(row, QStringLiteral("login"));
        // Login 81235678 shows as ··5678; one of four characters or fewer shows whole.
        const QString tail = login.size() <= 4 ? login : QStringLiteral("··") + login.right(4);
        QStringList parts;
        for (const QString &part : {broker, tail}) {
            if (!part.isEmpty())
                parts << part;
        }
        open.label = parts.join(u' ');
        open.row = row;
        break;
    }
    // Also reached when the matching row has neither broker nor login; open.row is set in that
    // case all the same.
    if (open.label.isEmpty())
        open.label = QStringLiteral("the trading account you have open");
    return open;
}

QStringList feedMemberMarkets(DezStore *store)
{
    if (!store)
        return {};
    const QDateTime now = cambodiaNow();
    // The first of the month by the date cambodiaNow() gives, marked as UTC. The cached view is
    // found by the key made from this value, so a different construction could miss it.
    const QDateTime first(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0), Qt::UTC);
    const auto &data = store->resource(store->monthHistoryKey(first))->data();
    if (!data)
        return {};
    QHash<QString, int> counts;
    QStringList order;
    for (const QJsonObject &trade : objects(data->value(u"trades"))) {
        const QString symbol = textValue(trade.value(u"symbol"), QString()).trimmed();
        if (symbol.isEmpty())
            continue;
        if (!counts.contains(symbol))
            order << symbol;
        ++counts[symbol];
    }
    // The hash has no useful order, so the list keeps first appearance and the stable sort
    // preserves it among equals. With counts A 1, B 3, C 1 the result is B, A, C.
    std::stable_sort(order.begin(), order.end(), [&counts](const QString &a, const QString &b) { return counts[a] > counts[b]; });
    return order.mid(0, 4);
}

FeedPickRowText feedPickRowText(const QJsonObject &row, bool open)
{
    FeedPickRowText text;
    const auto opened = composeNumber(row, "open");
    QStringList parts;
    const QJsonValue shared = row.value(u"shared");
    // Only a real JSON true counts; a text or a number does not.
    if (shared.isBool() && shared.toBool())
        parts << QStringLiteral("Already in the Feed");
    const QString result = feedText(row, QStringLiteral("result"));
    if (open) {
        const auto price = composeNumber(row, "price");
        if (opened)
            parts << QStringLiteral("Entry ") + feedPrice(*opened);
        if (price)
            parts << QStringLiteral("now ") + feedPrice(*price);
        // The move is a percentage of the entry, so an entry of zero must not get here. From 2000
        // to 2010 a buy reads 0.5 and a sell -0.5; no move at all takes the win tone.
        if (opened && *opened > 0 && price) {
            const bool buy = feedText(row, QStringLiteral("side")) == u"buy";
            const double move = (buy ? *price - *opened : *opened - *price) / *opened * 100;
            text.trailing = feedMove(move);
            text.trailingTone = move >= 0 ? FeedTone::win : FeedTone::loss;
        }
    } else {
        const auto closed = composeNumber(row, "close");
        if (opened && closed)
            parts << feedPrice(*opened) + QStringLiteral(" → ") + feedPrice(*closed);
        const QString when = feedPickWhen(feedText(row, QStringLiteral("closedAt")));
        if (!when.isEmpty())
            parts << when;
        // The net amount takes precedence and the result word stands in when there is none. The
        // tone below follows the result, not the sign of the net.
        if (const auto net = composeNumber(row, "net"))
            text.trailing = feedAmount(*net, feedText(row, QStringLiteral("currency")));
        else if (const QString word = composeResultWord(result); !word.isEmpty())
            text.trailing = word;
        if (text.trailing && result == u"win")
            text.trailingTone = FeedTone::win;
        else if (text.trailing && result == u"loss")
            text.trailingTone = FeedTone::loss;
    }
    text.subtitle = parts.join(QStringLiteral(" · "));
    return text;
}

// The idea flag alone decides between the open and the closed wording; the row is not asked
// whether the trade is closed.
QString feedPickedTradeDetail(const QJsonObject &row, bool idea)
{
    const auto opened = composeNumber(row, "open");
    if (idea)
        return opened ? QStringLiteral("Open now · entry ") + feedPrice(*opened) : QStringLiteral("Open now");
    QStringList parts;
    const auto closed = composeNumber(row, "close");
    if (opened && closed)
        parts << feedPrice(*opened) + QStringLiteral(" → ") + feedPrice(*closed);
    const QString word = composeResultWord(feedText(row, QStringLiteral("result")));
    parts << (word.isEmpty() ? QStringLiteral("Closed") : word);
    return parts.join(QStringLiteral(" · "));
}

QString feedPickWhen(const QString &text)
{
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return QString();
    // As read: the wall clock the text gives, whatever its offset.
    const QDateTime wall(at.date(), at.time());
    // A fixed English locale keeps the month name the same on every system: "2026-03-05T14:07:00Z"
    // gives "5 Mar 14:07".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(wall, QStringLiteral("d MMM HH:mm"));
}

} // namespace dez
