/*
 * Answers a handful of server paths with fixed JSON for the sample workspace. previewData reads
 * the clock once, picks a builder by exact path and passes on the time, and for reviews also the
 * month. The builders keep no state, so equal arguments give equal answers. They are tied together
 * by repeated literals, such as the account id "preview" and the login "Sample account", which
 * have to be changed together.
 */
#include "kelvaro_workspace/core/store/preview_data.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>

namespace dez {

namespace {

// Comes to 2592000000, more than a 32-bit int can hold. The LL on the first factor makes every
// multiplication after it 64-bit.
constexpr qint64 kThirtyDaysMs = 30LL * 24 * 60 * 60 * 1000;

// Makes twelve trades, two for each of the first six days, so the dates exist in every month. Only
// the year and month of the argument count, and it must be a valid date. For i = 7 the result is
// day 4, ticket "preview-107", XAUUSD, Sell, profit -34, net -36.5 and magic 0.
QJsonArray sampleTrades(const QDate &month)
{
    // Used twice over by i % 6. One round adds up to 226, so the twelve trades make 452 before
    // commission and 452 - 12 * 2.5 = 422 net.
    static constexpr double kProfits[] = {72, -34, 105, 48, -56, 91};
    QJsonArray trades;
    for (int i = 0; i < 12; ++i) {
        // Integer division pairs the trades: i = 0 and 1 fall on day 1, i = 10 and 11 on day 6.
        const QDate date(month.year(), month.month(), i / 2 + 1);
        // Zero-padded ISO form, also used as the start of "closedAt", so the two fields cannot
        // disagree. The closing time carries no zone or offset.
        const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
        const double profit = kProfits[i % 6];
        // "net" is the profit plus the commission, with a swap of zero: 72 - 2.5 = 69.5 for the
        // first trade. A changed commission has to be changed in "net" too, since the 2.5 is
        // written out in both.
        trades.append(QJsonObject{
            {QStringLiteral("ticket"), QStringLiteral("preview-%1").arg(i + 100)},
            {QStringLiteral("symbol"), i % 3 == 0 ? QStringLiteral("EURUSD") : QStringLiteral("XAUUSD")},
            {QStringLiteral("side"), i % 2 == 0 ? QStringLiteral("Buy") : QStringLiteral("Sell")},
            {QStringLiteral("day"), day},
            {QStringLiteral("closedAt"), QString(day + QStringLiteral("T12:30:00"))},
            {QStringLiteral("lots"), 0.1},
            {QStringLiteral("profit"), profit},
            {QStringLiteral("commission"), -2.5},
            {QStringLiteral("swap"), 0.0},
            {QStringLiteral("net"), profit - 2.5},
            {QStringLiteral("magic"), i % 2 == 0 ? 26081017 : 0},
        });
    }
    return trades;
}

// Depends on neither time nor month, so repeated calls compare equal. The member id is the same
// "preview" that names the account in the other answers.
QJsonObject account()
{
    return QJsonObject{{QStringLiteral("member"),
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("preview")},
                                    {QStringLiteral("name"), QStringLiteral("Trader")},
                                    {QStringLiteral("email"), QStringLiteral("Preview workspace")},
                                    {QStringLiteral("status"), QStringLiteral("approved")},
                                    {QStringLiteral("role"), QStringLiteral("member")},
                                    {QStringLiteral("broker"), QStringLiteral("Demo broker")},
                                    {QStringLiteral("trading_account"), QStringLiteral("Sample account")}}}};
}

// "selected" has no id and points to its account by login and server. Both values must therefore
// stay equal to those in the "accounts" entry.
QJsonObject billing()
{
    return QJsonObject{
        {QStringLiteral("access"),
         QJsonObject{{QStringLiteral("active"), true},
                     {QStringLiteral("terminal"), true},
                     {QStringLiteral("plan"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Dez Desk")}}}}},
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("preview")},
                                {QStringLiteral("broker"), QStringLiteral("Demo broker")},
                                {QStringLiteral("login"), QStringLiteral("Sample account")},
                                {QStringLiteral("server"), QStringLiteral("Preview server")},
                                {QStringLiteral("status"), QStringLiteral("approved")},
                                {QStringLiteral("connected"), 1}}}},
        {QStringLiteral("selected"),
         QJsonObject{{QStringLiteral("login"), QStringLiteral("Sample account")},
                     {QStringLiteral("server"), QStringLiteral("Preview server")}}},
    };
}

// The figures agree with each other: equity is the balance plus the open position's profit,
// 10844.0 + 92.8 = 10936.8. Changing the position's profit, commission or swap means adjusting the
// equity as well. Login and server repeat the account selected in billing.
QJsonObject live(qint64 now)
{
    return QJsonObject{
        {QStringLiteral("info"),
         QJsonObject{{QStringLiteral("login"), QStringLiteral("Sample account")},
                     {QStringLiteral("server"), QStringLiteral("Preview server")},
                     {QStringLiteral("leverage"), 500},
                     {QStringLiteral("balance"), 10844.0},
                     {QStringLiteral("equity"), 10936.8},
                     {QStringLiteral("freeMargin"), 10312.5},
                     {QStringLiteral("currency"), QStringLiteral("USD")}}},
        {QStringLiteral("positions"),
         QJsonArray{QJsonObject{{QStringLiteral("ticket"), QStringLiteral("preview-open")},
                                {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                {QStringLiteral("side"), QStringLiteral("Buy")},
                                {QStringLiteral("lots"), 0.1},
                                {QStringLiteral("profit"), 92.8},
                                {QStringLiteral("commission"), 0},
                                {QStringLiteral("swap"), 0}}}},
        {QStringLiteral("checkedAt"), now},
    };
}

// The month decides the trades and the time only "checkedAt", so two answers for the same month
// differ in that one field.
QJsonObject review(const QDate &month, qint64 now)
{
    return QJsonObject{
        {QStringLiteral("trades"), sampleTrades(month)},
        {QStringLiteral("complete"), true},
        {QStringLiteral("currency"), QStringLiteral("USD")},
        {QStringLiteral("checkedAt"), now},
        {QStringLiteral("transactions"), QJsonArray()},
        {QStringLiteral("cashFlowsComplete"), true},
    };
}

// A single entry on the "preview" account. Its "updatedAt" is the time of the call, so the note
// looks freshly edited each time it is fetched.
QJsonObject journal(qint64 now)
{
    return QJsonObject{{QStringLiteral("entries"),
                        QJsonArray{QJsonObject{
                            {QStringLiteral("id"), QStringLiteral("preview-note")},
                            {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                            {QStringLiteral("ticket"), QStringLiteral("preview-100")},
                            {QStringLiteral("accountId"), QStringLiteral("preview")},
                            {QStringLiteral("note"),
                             QStringLiteral("Waited for price to return to my level. Kept the planned risk and "
                                            "reviewed the exit after the session.")},
                            {QStringLiteral("tags"),
                             QJsonArray{QStringLiteral("Followed Plan"), QStringLiteral("Patient Exit")}},
                            {QStringLiteral("mood"), 4},
                            {QStringLiteral("rr"), 1.8},
                            {QStringLiteral("checklist"), QJsonArray()},
                            {QStringLiteral("images"), QJsonArray()},
                            {QStringLiteral("revision"), 1},
                            {QStringLiteral("updatedAt"), now},
                        }}}};
}

// Three bots and one licence, which refers to its bot by "botId" and to its account by
// "accountId"; both ids must exist in the lists beside it. The expiry is counted from the time of
// the call, so it stays thirty days ahead and the sample licence does not run out.
QJsonObject bots(qint64 now)
{
    // Gives every catalogue entry the same three keys.
    const auto bot = [](const QString &id, const QString &name, bool released) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("released"), released}};
    };
    return QJsonObject{
        {QStringLiteral("bots"),
         QJsonArray{bot(QStringLiteral("tavio-quick-scalp"), QStringLiteral("TAVIO Rarur Uzore"), true),
                    bot(QStringLiteral("tavio-semi-auto"), QStringLiteral("TAVIO Dazo Zuza"), true),
                    bot(QStringLiteral("tressane"), QStringLiteral("Tressane For Life"), false)}},
        {QStringLiteral("licenses"),
         QJsonArray{QJsonObject{
             {QStringLiteral("id"), QStringLiteral("preview-bot")},
             {QStringLiteral("botId"), QStringLiteral("tavio-quick-scalp")},
             {QStringLiteral("remoteEnabled"), true},
             {QStringLiteral("access"),
              QJsonObject{{QStringLiteral("allowed"), true}, {QStringLiteral("expiresAt"), now + kThirtyDaysMs}}},
             {QStringLiteral("installation"), QJsonObject{{QStringLiteral("phase"), QStringLiteral("ready")}}},
             {QStringLiteral("draft"),
              QJsonObject{{QStringLiteral("revision"), 1},
                          {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                          {QStringLiteral("timeframe"), QStringLiteral("M5")}}},
             {QStringLiteral("remote"),
              QJsonObject{{QStringLiteral("paired"), true},
                          {QStringLiteral("connected"), true},
                          {QStringLiteral("command"),
                           QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                       {QStringLiteral("mode"), QStringLiteral("paused")}}}}},
             {QStringLiteral("state"), QStringLiteral("stopped")},
             {QStringLiteral("accountId"), QStringLiteral("preview")},
             {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
             {QStringLiteral("timeframe"), QStringLiteral("5m")},
             {QStringLiteral("terminalConnected"), false},
         }}},
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("preview")},
                                {QStringLiteral("login"), QStringLiteral("Sample account")}}}},
    };
}

} // namespace

// Compares whole strings, so a final slash or a query makes a path unknown, and the order of the
// checks does not matter even where one path begins with another. The month is used for the two
// review paths only.
QJsonObject previewData(const QString &path, const QDateTime &month)
{
    // Read once so that all times in one answer agree, such as a licence expiry and the present it
    // is counted from.
    const qint64 now = deviceNowMillis();
    if (path == u"/api/account")
        return account();
    if (path == u"/api/billing")
        return billing();
    if (path == u"/api/account-insights/live")
        return live(now);
    // Two paths share one answer, so a change to review() shows under both.
    if (path == u"/api/account-insights" || path == u"/api/mobile/review")
        return review(month.date(), now);
    if (path == u"/api/journal")
        return journal(now);
    if (path == u"/api/bots")
        return bots(now);
    // Every known path gives a non-empty object, so an empty one tells the caller that the path
    // has no sample.
    return QJsonObject();
}

} // namespace dez
