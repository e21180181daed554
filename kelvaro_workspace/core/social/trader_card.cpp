/*
 * Answers the figures of one trading month from either a Performance or a JSON map. Plain getters
 * pick the source on each call, while days, streaks, markets, shares, hours and the curve are
 * worked out together by derived() on first use and kept in a block that copies of the card share.
 * derived() hands the work to fillFromPerformance() or fillFromMap(), then adds what both sources
 * have in common. The map is external data, so its values are clamped, defaulted or dropped as
 * they are read. badges() builds on the public getters and so triggers the same computation.
 */
#include "kelvaro_workspace/core/social/trader_card.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace dez {

namespace {

// A count of the card map: a finite number truncated toward zero, 0 when absent. Numbers beyond
// the integer range are held at its ends rather than cast.
int countOf(const QJsonValue &value)
{
    const auto n = number(value);
    if (!n)
        return 0;
    const double truncated = std::trunc(*n);
    // The comparison is made in double because converting an out-of-range double to int is
    // undefined in C++. 3e9 gives 2147483647, while -3.9 is simply truncated to -3.
    if (truncated >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(truncated);
}

std::optional<double> clampedShare(const QJsonValue &value)
{
    const auto n = number(value);
    if (!n)
        return std::nullopt;
    return std::clamp(*n, 0.0, 1.0);
}

// Builds the key under which fillFromPerformance() looks up a day, so it has to match the day
// strings of Performance exactly. Month 3 and day 7 are padded to 03 and 07; the year is not
// padded.
QString dayKey(const QDate &date)
{
    return QString::number(date.year()) + u'-' + QString::number(date.month()).rightJustified(2, u'0') + u'-'
        + QString::number(date.day()).rightJustified(2, u'0');
}

// _monthOf: "yyyy-mm" read leniently; a piece that is not a number falls back to 2000 and January.
QDate monthOf(const QJsonValue &value)
{
    // Text after a second dash is ignored. Empty text splits into one empty piece, which fails to
    // parse and so gives January 2000.
    const QStringList pieces = textValue(value, QString()).split(u'-');
    bool yearRead = false;
    int year = pieces.value(0).toInt(&yearRead, 10);
    if (!yearRead)
        year = 2000;
    bool monthRead = false;
    int month = pieces.size() > 1 ? pieces.at(1).toInt(&monthRead, 10) : 1;
    if (!monthRead)
        month = 1;
    // A month or year no calendar has would leave the card without a length of month.
    if (month < 1 || month > 12)
        month = 1;
    // QDate has no year 0, so "0-05" is invalid here and becomes May 2000: the year is replaced
    // but the month is kept.
    QDate first(year, month, 1);
    return first.isValid() ? first : QDate(2000, month, 1);
}

// Milliseconds the calendar can hold (the range of a JavaScript date); beyond them a time is no time.
constexpr double kLatestCheckMillis = 8.64e15;

} // namespace

// The figures computed once per card. They live behind a shared pointer because a once_flag can be
// neither copied nor moved, while cards can; a copy made before the first read still benefits from
// the one computation.
struct TraderCard::Derived {
    std::once_flag once;
    QList<TraderDay> days;
    int tradingDays = 0;
    int greenDays = 0;
    int redDays = 0;
    int bestStreak = 0;
    int currentStreak = 0;
    QList<TraderMarket> markets;
    std::optional<double> automatedShare;
    std::optional<double> buyShare;
    // Holds 24 counts, indexed by hour, once derived() has run.
    QList<int> hours;
    std::optional<int> busiestHour;
    std::optional<QList<double>> curve;
    std::optional<TraderCardPnl> pnl;
    std::optional<TraderCardBalance> balance;
};

// Any day of the month may be passed; it is reduced to the first. The map stays empty, so getters
// that read only the map, such as broker() and checkedAt(), report nothing for such a card.
TraderCard::TraderCard(Performance performance, QDate month)
    : TraderCard(std::optional<Performance>(std::move(performance)), QJsonObject(),
                 QDate(month.year(), month.month(), 1))
{
}

TraderCard::TraderCard(std::optional<Performance> performance, QJsonObject map, QDate month)
    : m_performance(std::move(performance))
    , m_map(std::move(map))
    , m_month(month)
    , m_derived(std::make_shared<Derived>())
{
}

// Accepts any map without checking it; readable() is the separate, stricter test for callers to
// apply first.
TraderCard TraderCard::published(const QJsonObject &map)
{
    return TraderCard(std::nullopt, map, monthOf(map.value(u"month")));
}

bool TraderCard::readable(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    // The whole text must match, which limits it to the years 2000 to 2099 and two-digit months. A
    // single-digit month is refused here although monthOf() would accept it.
    static const QRegularExpression monthForm(
        QRegularExpression::anchoredPattern(QStringLiteral("20\\d{2}-(0[1-9]|1[0-2])")));
    const QJsonObject map = value.toObject();
    const QJsonValue month = map.value(u"month");
    // The number is tested for presence and not for its value, so a card with 0 trades is
    // readable.
    return month.isString() && monthForm.match(month.toString()).hasMatch() && number(map.value(u"trades"));
}

QDate TraderCard::currentMonth()
{
    const QDate today = cambodiaTime(DezTime::now()).date();
    return QDate(today.year(), today.month(), 1);
}

int TraderCard::trades() const
{
    return m_performance ? int(m_performance->trades().size()) : countOf(m_map.value(u"trades"));
}

int TraderCard::winners() const
{
    return m_performance ? int(m_performance->winners().size()) : countOf(m_map.value(u"wins"));
}

int TraderCard::losers() const
{
    return m_performance ? int(m_performance->losers().size()) : countOf(m_map.value(u"losses"));
}

// Unlike the shares, the ratios from the map are passed on unclamped, and stay empty when there is
// no number.
std::optional<double> TraderCard::winRate() const
{
    return m_performance ? m_performance->winRate() : number(m_map.value(u"winRate"));
}

std::optional<double> TraderCard::profitFactor() const
{
    return m_performance ? m_performance->profitFactor() : number(m_map.value(u"profitFactor"));
}

std::optional<double> TraderCard::payoff() const
{
    return m_performance ? m_performance->payoff() : number(m_map.value(u"payoff"));
}

// Both limits belong to the outer groups: exactly 0.8 is a bot trader and exactly 0.2 a manual
// one, with 0.5 in between counting as mixed. Without a known share there is no style.
std::optional<QString> TraderCard::style() const
{
    const auto share = automatedShare();
    if (!share)
        return std::nullopt;
    if (*share >= 0.8)
        return QStringLiteral("Bot trader");
    if (*share > 0.2)
        return QStringLiteral("Bot and manual");
    return QStringLiteral("Manual trader");
}

QString TraderCard::broker() const
{
    return textValue(m_map.value(u"broker"), QString());
}

bool TraderCard::real() const
{
    // Only the exact string matches; a missing key or a value of another type counts as not real.
    return m_map.value(u"account") == QJsonValue(QStringLiteral("real"));
}

std::optional<QDateTime> TraderCard::checkedAt() const
{
    const auto millis = number(m_map.value(u"checkedAt"));
    // Zero and negative values count as no check at all. The upper bound has to be tested before
    // the conversion to a calendar time.
    if (!millis || *millis <= 0 || *millis > kLatestCheckMillis)
        return std::nullopt;
    return cambodiaFromMillis(*millis);
}

bool TraderCard::showsMarkets() const
{
    return m_performance || m_map.value(u"markets").isArray();
}

bool TraderCard::showsCurve() const
{
    // Asks only whether the key exists, so a card whose curve is null or too short still answers
    // true while curve() is empty.
    return m_performance || m_map.contains(u"curve");
}

bool TraderCard::showsActivity() const
{
    return m_performance || m_map.value(u"days").isArray();
}

const QList<TraderDay> &TraderCard::days() const { return derived().days; }
int TraderCard::tradingDays() const { return derived().tradingDays; }
int TraderCard::greenDays() const { return derived().greenDays; }
int TraderCard::redDays() const { return derived().redDays; }
int TraderCard::bestStreak() const { return derived().bestStreak; }
int TraderCard::currentStreak() const { return derived().currentStreak; }
const QList<TraderMarket> &TraderCard::markets() const { return derived().markets; }
std::optional<double> TraderCard::automatedShare() const { return derived().automatedShare; }
std::optional<double> TraderCard::buyShare() const { return derived().buyShare; }
const QList<int> &TraderCard::hours() const { return derived().hours; }
std::optional<int> TraderCard::busiestHour() const { return derived().busiestHour; }
const std::optional<QList<double>> &TraderCard::curve() const { return derived().curve; }
const std::optional<TraderCardPnl> &TraderCard::pnl() const { return derived().pnl; }
const std::optional<TraderCardBalance> &TraderCard::balance() const { return derived().balance; }

namespace {

// Takes separate references because Derived is private to TraderCard and a free function cannot
// name it. The lists must arrive empty and "hours" with 24 entries, since it is counted into by
// index.
void fillFromPerformance(const Performance &performance, QDate month, QList<TraderDay> &days,
                         QList<TraderMarket> &markets, std::optional<double> &automatedShare,
                         std::optional<double> &buyShare, QList<int> &hours, std::optional<QList<double>> &curve)
{
    const QList<Trade> &trades = performance.trades();

    QHash<QString, const QList<Trade> *> byDay;
    for (const Performance::Day &day : performance.days())
        byDay.insert(day.first, &day.second);
    // Every day of the month gets an entry, traded or not, so position d - 1 is always day d.
    for (int d = 1; d <= month.daysInMonth(); ++d) {
        TraderDay entry;
        entry.date = QDate(month.year(), month.month(), d);
        if (const QList<Trade> *dayTrades = byDay.value(dayKey(entry.date))) {
            entry.trades = int(dayTrades->size());
            double net = 0.0;
            for (const Trade &t : *dayTrades) {
                const auto r = t.result();
                if (!r) {
                    net = 0.0; // one trade without its amounts leaves the day unsummed
                    break;
                }
                net += *r;
            }
            // Only the sign is kept: +50 and -50 give 0. A flat or unsummed day therefore counts
            // as traded but is neither green nor red, and it ends a streak.
            entry.result = net > 0 ? 1 : (net < 0 ? -1 : 0);
        }
        days.append(entry);
    }

    struct Group {
        QString symbol;
        int trades = 0;
        int winners = 0;
        bool summed = true;
    };
    QList<Group> groups;
    // Stores positions instead of pointers, because appending to "groups" may move its elements.
    // The list itself keeps the order in which symbols first appear, which a hash would lose.
    QHash<QString, qsizetype> groupIndex;
    int withMagic = 0;
    int automated = 0;
    int sided = 0;
    int buys = 0;
    // Takes the two digits after the "T" or space that separates date and time: "T09:30" gives
    // hour 9. The pattern would also accept 99, which the range check below stops from indexing
    // past the list.
    static const QRegularExpression hourForm(QStringLiteral("[T ](\\d{2}):\\d{2}"));
    for (const Trade &t : trades) {
        const QString symbol = t.symbol.trimmed();
        if (!symbol.isEmpty()) {
            auto found = groupIndex.constFind(symbol);
            if (found == groupIndex.constEnd()) {
                found = groupIndex.insert(symbol, groups.size());
                groups.append(Group{symbol});
            }
            Group &group = groups[*found];
            ++group.trades;
            const auto r = t.result();
            // One trade without a result makes the group's win rate unknown, yet the trade still
            // counts towards its number and share.
            if (!r)
                group.summed = false;
            else if (*r > 0)
                ++group.winners;
        }
        // Trades without a magic value are left out of the ratio altogether, and a value of 0
        // counts as manual. Values of 7, 0, 5 and none give 2 automated out of 3.
        if (t.magic) {
            ++withMagic;
            if (*t.magic != 0)
                ++automated;
        }
        // Only the first letter decides, in either case; other sides, such as an empty one, count
        // neither as buys nor in the total.
        const QString side = t.side.toLower();
        if (side.startsWith(u'b') || side.startsWith(u's')) {
            ++sided;
            if (side.startsWith(u'b'))
                ++buys;
        }
        const QRegularExpressionMatch hour = hourForm.match(t.closedAt);
        if (hour.hasMatch()) {
            const int h = hour.captured(1).toInt();
            if (h >= 0 && h <= 23)
                ++hours[h];
        }
    }
    for (const Group &group : std::as_const(groups)) {
        // The share is taken over all trades, including those without a symbol, so shares may add
        // up to less than 1: 4 of 10 trades give 0.4. A group has at least one trade, so neither
        // division meets a zero.
        TraderMarket market{group.symbol, group.trades, double(group.trades) / double(trades.size()), std::nullopt};
        if (group.summed)
            market.winRate = double(group.winners) / double(group.trades) * 100.0;
        markets.append(market);
    }
    // The stable sort leaves markets with equal counts in order of first appearance, which also
    // decides who survives the cut to four.
    std::stable_sort(markets.begin(), markets.end(),
                     [](const TraderMarket &a, const TraderMarket &b) { return a.trades > b.trades; });
    if (markets.size() > 4)
        markets.resize(4);
    if (withMagic > 0)
        automatedShare = double(automated) / double(withMagic);
    if (sided > 0)
        buyShare = double(buys) / double(sided);

    // Dividing by the largest absolute point puts the curve within -1 to 1 and hides the amounts:
    // 50, -100, 25 become 0.5, -1, 0.25. An all-zero curve is left unset, as it would mean
    // dividing by zero.
    if (const auto realized = realizedCurve(trades); realized && realized->size() >= 2) {
        double largest = 0.0;
        for (double point : *realized)
            largest = std::max(largest, std::abs(point));
        if (largest != 0.0) {
            QList<double> scaled;
            scaled.reserve(realized->size());
            for (double point : *realized)
                scaled.append(point / largest);
            curve = scaled;
        }
    }
}

void fillFromMap(const QJsonObject &map, QDate month, QList<TraderDay> &days, QList<TraderMarket> &markets,
                 QList<int> &hours, std::optional<QList<double>> &curve)
{
    // Without a list no days are added at all, in contrast to a card built from trades, which has
    // the full month.
    if (const QJsonValue list = map.value(u"days"); list.isArray()) {
        const QJsonArray entries = list.toArray();
        for (int d = 1; d <= month.daysInMonth(); ++d) {
            const QJsonArray entry = entries.at(d - 1).toArray(); // a missing entry or a non-list is empty
            // An entry is a pair of trade count and result. The result is truncated before its
            // sign is taken, so 0.6 is flat, 3 becomes 1 and -3 becomes -1.
            const int result = entry.size() >= 2 ? countOf(entry.at(1)) : 0;
            days.append(TraderDay{QDate(month.year(), month.month(), d), entry.isEmpty() ? 0 : countOf(entry.at(0)),
                                  result >= 1 ? 1 : (result < 0 ? -1 : 0)});
        }
    }

    // The first four entries are taken before nameless ones are skipped, so a skipped entry is not
    // replaced by the fifth.
    for (const QJsonObject &entry : objects(map.value(u"markets")).mid(0, 4)) {
        const QString symbol = textValue(entry.value(u"symbol"), QString());
        if (symbol.isEmpty())
            continue;
        markets.append(TraderMarket{symbol, countOf(entry.value(u"trades")),
                                    clampedShare(entry.value(u"share")).value_or(0.0),
                                    number(entry.value(u"winRate"))});
    }

    if (const QJsonValue list = map.value(u"hours"); list.isArray()) {
        const QJsonArray counts = list.toArray();
        // Entries past the 24th are ignored, as they would index beyond the list; a shorter list
        // leaves the remaining hours at 0.
        for (qsizetype i = 0; i < std::min<qsizetype>(24, counts.size()); ++i)
            hours[i] = countOf(counts.at(i));
    }

    if (const QJsonValue list = map.value(u"curve"); list.isArray()) {
        QList<double> points;
        // A point that is not a number becomes 0 instead of being dropped, so later points keep
        // their place.
        for (const QJsonValue &point : list.toArray())
            points.append(std::clamp(number(point).value_or(0.0), -1.0, 1.0));
        if (points.size() >= 2)
            curve = points;
    }
}

} // namespace

// The method is const but writes through the shared pointer; call_once lets one thread fill the
// block while others wait. Code inside the lambda must use "d" and not getters such as days(),
// which would enter the same call_once again and could deadlock.
const TraderCard::Derived &TraderCard::derived() const
{
    Derived &d = *m_derived;
    std::call_once(d.once, [this, &d] {
        // Must come before either fill, which write by index, and before max_element below, whose
        // result is dereferenced.
        d.hours = QList<int>(24, 0);
        if (m_performance) {
            fillFromPerformance(*m_performance, m_month, d.days, d.markets, d.automatedShare, d.buyShare, d.hours,
                                d.curve);
            int run = 0;
            for (const TraderDay &day : std::as_const(d.days)) {
                // Days without trades are skipped and do not break a streak, so a weekend between
                // two green days is harmless. Green, green, none, green, red, green gives a best
                // streak of 3 and a current one of 1.
                if (day.trades <= 0)
                    continue;
                ++d.tradingDays;
                d.greenDays += day.result == 1;
                d.redDays += day.result == -1;
                run = day.result == 1 ? run + 1 : 0;
                d.bestStreak = std::max(d.bestStreak, run);
            }
            d.currentStreak = run;
        } else {
            fillFromMap(m_map, m_month, d.days, d.markets, d.hours, d.curve);
            // These totals are taken from the map as given and not recounted from its days, which
            // may be absent.
            d.tradingDays = countOf(m_map.value(u"tradingDays"));
            d.greenDays = countOf(m_map.value(u"greenDays"));
            d.redDays = countOf(m_map.value(u"redDays"));
            d.bestStreak = countOf(m_map.value(u"bestStreak"));
            d.currentStreak = countOf(m_map.value(u"currentStreak"));
            d.automatedShare = clampedShare(m_map.value(u"automatedShare"));
            d.buyShare = clampedShare(m_map.value(u"buyShare"));
        }
        const auto top = std::max_element(d.hours.cbegin(), d.hours.cend());
        // With no hour counted the maximum is 0 and the busiest hour stays empty, where hour 0
        // would mean midnight.
        if (*top >= 1)
            d.busiestHour = int(top - d.hours.cbegin()); // max_element gives the first, the lowest hour

        // This part and the balance run for both sources, but a card built from trades has an
        // empty map and gets neither.
        if (const QJsonValue pnl = m_map.value(u"pnl"); pnl.isObject()) {
            const QJsonObject p = pnl.toObject();
            d.pnl = TraderCardPnl{number(p.value(u"month")), number(p.value(u"today")),
                                  textValue(p.value(u"currency"), QStringLiteral("USD"))};
        }
        if (const QJsonValue balance = m_map.value(u"balance"); balance.isObject()) {
            const QJsonObject b = balance.toObject();
            // A balance needs its main amount, or the whole entry is left out; the P&L above is
            // kept even when both its figures are missing.
            if (const auto amount = number(b.value(u"balance")))
                d.balance = TraderCardBalance{*amount, number(b.value(u"equity")),
                                              textValue(b.value(u"currency"), QStringLiteral("USD"))};
        }
    });
    return d;
}

QList<TraderBadge> TraderCard::badges(std::optional<QDateTime> joinedAt, int posts) const
{
    qint64 daysJoined = 0;
    // Only full days count: 181.9 days give 181, one short of the veteran badge.
    if (joinedAt && joinedAt->isValid())
        daysJoined = joinedAt->msecsTo(DezTime::now()) / (24LL * 60 * 60 * 1000); // toward zero
    const int count = trades();
    // The order here is the display order within the earned and unearned groups. A missing win
    // rate or profit factor counts as 0 and so never earns a badge.
    const QList<TraderBadge> all{
        {QStringLiteral("member"), QStringLiteral("Approved trader"), QStringLiteral("Approved as a Dez member"), true},
        {QStringLiteral("first"), QStringLiteral("On the board"), QStringLiteral("Close a trade this month"), count >= 1},
        {QStringLiteral("active"), QStringLiteral("Active trader"), QStringLiteral("20 closed trades in a month"),
         count >= 20},
        {QStringLiteral("sharp"), QStringLiteral("Sharp shooter"), QStringLiteral("Win 60% or more of 10+ trades"),
         count >= 10 && winRate().value_or(0.0) >= 60.0},
        {QStringLiteral("edge"), QStringLiteral("Edge"), QStringLiteral("Profit factor of 1.5 or more over 10+ trades"),
         count >= 10 && profitFactor().value_or(0.0) >= 1.5},
        {QStringLiteral("streak"), QStringLiteral("Green streak"), QStringLiteral("Three winning days in a row"),
         bestStreak() >= 3},
        {QStringLiteral("steady"), QStringLiteral("Steady hands"), QStringLiteral("Trade on 10 days in a month"),
         tradingDays() >= 10},
        {QStringLiteral("voice"), QStringLiteral("Community voice"), QStringLiteral("Share a post in the Kelvaro Feed"),
         posts >= 1},
        {QStringLiteral("veteran"), QStringLiteral("Dez veteran"), QStringLiteral("A member for six months"),
         daysJoined >= 182},
    };
    QList<TraderBadge> ordered = all;
    // The stable partition moves earned badges to the front without reordering either group. The
    // member badge is always earned and listed first, so it always leads.
    std::stable_partition(ordered.begin(), ordered.end(), [](const TraderBadge &b) { return b.earned; });
    return ordered;
}

} // namespace dez
