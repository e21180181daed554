/*
 * Checks how a smart calendar answer in JSON becomes typed data, how a single release and its
 * figures are read, and how dates and countdowns come out. The helpers build well-formed JSON, and
 * a test then spoils one property at a time, so a failing row points at one rule. Tests with a
 * _data slot run once per row, with QFETCH picking up the columns by name and type. Figures take a
 * second path beside the parsed object: the number tokens read from the same bytes, which keep how
 * a number was written.
 */
#include "kelvaro_workspace/core/calendar/smart_calendar.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
constexpr qint64 kStart = 1780000000000; // a release time in 2026

// Builds an event that passes the entry rules unless the caller passes a bad time or currency. The
// time is stored as a double, as JSON numbers are, and a millisecond count of this size is held
// exactly, so offsets of 1 ms between events survive.
QJsonObject release(const QString &id, qint64 at, const QString &currency = QStringLiteral("USD"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), QString(QStringLiteral("Release ") + id)},
                       {QStringLiteral("currency"), currency},
                       {QStringLiteral("impact"), QStringLiteral("High")},
                       {QStringLiteral("at"), double(at)}};
}

// Malformed text would give an empty object here rather than a failure, so a typing mistake in a
// row looks like an answer with no fields. The pointer must be to text that ends in a zero byte,
// which QByteArray::constData() provides.
QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The baseline that the refused rows are derived from. Both outlooks are conditional, and their
// biases differ from each other and from neutral, so the test can tell which of them was rewritten
// while the figure is unconfirmed.
QJsonObject validBreakdown()
{
    QJsonArray sections;
    // Eight sections is the accepted count used here; the row with seven shows that one fewer is
    // refused.
    for (int i = 0; i < 8; ++i)
        sections.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("S%1").arg(i)}, {QStringLiteral("text"), QStringLiteral("t")}});
    return QJsonObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("sections"), sections},
        {QStringLiteral("shortTerm"), QJsonObject{{QStringLiteral("bias"), QStringLiteral("bullish")},
                                                  {QStringLiteral("horizon"), QStringLiteral("Next few hours")},
                                                  {QStringLiteral("conditional"), true},
                                                  {QStringLiteral("reason"), QStringLiteral("Soft figure.")}}},
        {QStringLiteral("longTerm"), QJsonObject{{QStringLiteral("bias"), QStringLiteral("bearish")},
                                                 {QStringLiteral("horizon"), QStringLiteral("Days to weeks")},
                                                 {QStringLiteral("conditional"), true},
                                                 {QStringLiteral("reason"), QStringLiteral("Rates stay high.")}}},
    };
}

// Reduces events to their ids in list order, so one comparison checks which events were kept, how
// many, and their order.
QStringList ids(const QList<SmartCalendarEvent> &events)
{
    QStringList out;
    for (const SmartCalendarEvent &e : events)
        out << e.id;
    return out;
}
} // namespace

class SmartCalendarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answerFlags_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("alerts");
        QTest::addColumn<bool>("stale");
        // Missing flags do not all default alike: enabled and alerts fall back to false, while
        // stale falls back to true, so an answer that says nothing about its age counts as old.
        QTest::newRow("nothing") << QByteArray("{}") << false << false << true;
        QTest::newRow("false is fresh") << QByteArray(R"({"enabled":true,"alertsEnabled":true,"stale":false})") << true << true << false;
        // A wrong type counts as a missing flag. The text "false" for stale therefore gives true,
        // and the number 1 does not switch alerts on.
        QTest::newRow("texts are not booleans")
            << QByteArray(R"({"enabled":"true","alertsEnabled":1,"stale":"false"})") << false << false << true;
    }
    void answerFlags()
    {
        QFETCH(QByteArray, json);
        const SmartCalendarData data = SmartCalendarData::fromJson(parsed(json.constData()));
        // The flags are fetched under the same names as the columns; a name or type that differs
        // from addColumn stops the test at run time, not at compile time.
        QFETCH(bool, enabled);
        QFETCH(bool, alerts);
        QFETCH(bool, stale);
        QCOMPARE(data.enabled, enabled);
        QCOMPARE(data.alertsEnabled, alerts);
        QCOMPARE(data.stale, stale);
    }

    // Nine entries go in and four come out. Dropped are the lower-case currency, the empty title,
    // the zero time, the time sent as text and the bare string. The kept ones have offsets 3, 4, 5
    // and 6 ms and are listed out of order, so the result also proves the sorting.
    void onlyUsdEventsWithIdTitleAndTimeEnter()
    {
        // A numeric id and title are accepted and turned into text, 42 into "42" and 7 into "7",
        // unlike a time, which has to be a number.
        QJsonObject numberId = release(QStringLiteral("x"), kStart + 6);
        numberId.insert(QStringLiteral("id"), 42);
        numberId.insert(QStringLiteral("title"), 7);
        QJsonObject emptyTitle = release(QStringLiteral("t"), kStart + 2);
        emptyTitle.insert(QStringLiteral("title"), QString());
        QJsonObject textTime = release(QStringLiteral("s"), kStart);
        textTime.insert(QStringLiteral("at"), QString::number(kStart));
        // Impact is matched with its case: "high" is not "High", so the event stays but its impact
        // falls back to "Medium".
        QJsonObject lowImpact = release(QStringLiteral("low"), kStart + 5);
        lowImpact.insert(QStringLiteral("impact"), QStringLiteral("high"));
        const QJsonObject answer{{QStringLiteral("events"),
                                  QJsonArray{release(QStringLiteral("b"), kStart + 4), release(QStringLiteral("usd"), kStart + 1, QStringLiteral("usd")),
                                             emptyTitle, release(QStringLiteral("zero"), 0), textTime, numberId, lowImpact,
                                             release(QStringLiteral("a"), kStart + 3), QStringLiteral("not an event")}}};
        const SmartCalendarData data = SmartCalendarData::fromJson(answer);
        QCOMPARE(ids(data.events), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("low"), QStringLiteral("42")}));
        QCOMPARE(data.events.at(3).title, QStringLiteral("7"));
        QCOMPARE(data.events.at(2).impact, QStringLiteral("Medium"));
        QCOMPARE(data.events.at(0).impact, QStringLiteral("High"));
        // Times come out in UTC, whatever the time zone of the machine that runs the test.
        QCOMPARE(data.events.at(0).at, QDateTime::fromMSecsSinceEpoch(kStart + 3, Qt::UTC));
    }

    // The cut is taken in the server's order, then the kept ones are put in time order: an
    // earlier release listed after the hundredth valid one is not kept.
    void theFirstHundredInTheServersOrderStayInTimeOrder()
    {
        // The two entries at the head are dropped, and neither may use up a place among the
        // hundred. If either did, later-99 would be cut and the checks on size and first id would
        // fail.
        QJsonArray list;
        list.append(QStringLiteral("not an event"));
        list.append(release(QStringLiteral("eur"), kStart, QStringLiteral("EUR"))); // does not count toward the hundred
        // The times run backwards through the list: later-0 is 100 minutes after kStart and
        // later-99 is 1 minute after it. Sorting therefore has to reverse the whole list.
        for (int i = 0; i < 100; ++i)
            list.append(release(QStringLiteral("later-%1").arg(i), kStart + 60000 * (100 - i)));
        // This is the earliest release of all but the 101st valid one. Sorting before the cut
        // would put it first and push out later-0.
        list.append(release(QStringLiteral("next"), kStart));
        const SmartCalendarData data = SmartCalendarData::fromJson(QJsonObject{{QStringLiteral("events"), list}});
        QCOMPARE(data.events.size(), 100);
        QCOMPARE(data.events.constFirst().id, QStringLiteral("later-99"));
        QCOMPARE(data.events.constLast().id, QStringLiteral("later-0"));
        QVERIFY(!ids(data.events).contains(QStringLiteral("next")));
    }

    // The actual column holds raw JSON, quotes included, so that a row can tell the text "null"
    // from the JSON null and 3.0 from 3. Placeholder words and the dash count as no figure, while
    // the number 0 is a real one.
    void releaseFigures_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QString>("shown"); // empty: none
        QTest::newRow("text trimmed") << QByteArray(R"(" 3.1% ")") << QStringLiteral("3.1%");
        QTest::newRow("pending") << QByteArray(R"("pending")") << QString();
        QTest::newRow("N/A") << QByteArray(R"("N/A")") << QString();
        QTest::newRow("null text") << QByteArray(R"("null")") << QString();
        QTest::newRow("dash") << QByteArray("\"\u2014\"") << QString();
        QTest::newRow("empty") << QByteArray(R"("")") << QString();
        QTest::newRow("json null") << QByteArray("null") << QString();
        QTest::newRow("zero") << QByteArray("0") << QStringLiteral("0");
        // Once parsed, 3.0 and 3 are the same number, so only the token text can keep them apart.
        // A whole number written as a real is shown with one decimal, and 3e0 gives "3.0" too.
        QTest::newRow("whole real") << QByteArray("3.0") << QStringLiteral("3.0");
        QTest::newRow("whole real with an exponent") << QByteArray("3e0") << QStringLiteral("3.0");
        QTest::newRow("integer") << QByteArray("3") << QStringLiteral("3");
        QTest::newRow("real") << QByteArray("2.5") << QStringLiteral("2.5");
    }
    void releaseFigures()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QString, shown);
        // The object and the tokens have to come from the same bytes, because the tokens belong to
        // places in that text.
        const QByteArray json = R"({"actual":)" + actual + "}";
        const SmartCalendarEvent e = SmartCalendarEvent::fromJson(parsed(json.constData()), JsonNumberTokens::read(json));
        QCOMPARE(e.actual.has_value(), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(*e.actual, shown);
        // The map holds only a figure, so these two lines pin the fallbacks for a lone event: a
        // dash for the id and the epoch for the time. The answer's entry rules are not applied
        // when an event is read alone.
        QCOMPARE(e.id, QStringLiteral("\u2014"));
        QCOMPARE(e.at.toMSecsSinceEpoch(), 0);
    }

    // Each event's figures are told apart by their place in the answer, also after a skipped entry.
    void releaseFiguresOfTheAnswerAsWritten()
    {
        // The bare 7 takes place 0 and the event place 1, yet the event ends up first in the list.
        // Looking tokens up by position among the kept events would miss the right ones, and 3.0
        // and 3 could no longer be told apart. The trailing zero of 2.50 is dropped, giving "2.5".
        const QByteArray json = R"({"events":[7,{"id":"a","title":"CPI","currency":"USD","at":1772631000000,)"
                                R"("forecast":3.0,"previous":3,"actual":2.50}]})";
        const SmartCalendarData data = SmartCalendarData::fromJson(parsed(json.constData()), JsonNumberTokens::read(json));
        // QVERIFY leaves the test on failure, which keeps constFirst() below from being called on
        // an empty list.
        QVERIFY(!data.events.isEmpty());
        QCOMPARE(data.events.constFirst().forecast, std::optional<QString>(QStringLiteral("3.0")));
        QCOMPARE(data.events.constFirst().previous, std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(data.events.constFirst().actual, std::optional<QString>(QStringLiteral("2.5")));
    }

    void breakdownIsValidatedAndNeutralisedWhileUnconfirmed_data()
    {
        QTest::addColumn<QJsonObject>("breakdown");
        QTest::addColumn<bool>("valid");
        // QJsonObject hands out copies of nested values, so each variant takes the inner array or
        // object out, changes it and inserts it again. Without the insert the row would still hold
        // a valid breakdown.
        QJsonObject seven = validBreakdown();
        QJsonArray sections = seven.value(QStringLiteral("sections")).toArray();
        sections.removeLast();
        seven.insert(QStringLiteral("sections"), sections);
        QJsonObject lowerHorizon = validBreakdown();
        QJsonObject s = lowerHorizon.value(QStringLiteral("shortTerm")).toObject();
        // The horizon has to match its wording exactly, so a change of one capital letter makes
        // the breakdown invalid.
        s.insert(QStringLiteral("horizon"), QStringLiteral("next few hours"));
        lowerHorizon.insert(QStringLiteral("shortTerm"), s);
        QJsonObject textConditional = validBreakdown();
        QJsonObject l = textConditional.value(QStringLiteral("longTerm")).toObject();
        l.insert(QStringLiteral("conditional"), QStringLiteral("true"));
        textConditional.insert(QStringLiteral("longTerm"), l);
        QJsonObject version2 = validBreakdown();
        version2.insert(QStringLiteral("schemaVersion"), 2);
        QTest::newRow("valid") << validBreakdown() << true;
        QTest::newRow("7 sections") << seven << false;
        QTest::newRow("horizon in lower case") << lowerHorizon << false;
        QTest::newRow("conditional as text") << textConditional << false;
        QTest::newRow("version 2") << version2 << false;
    }
    void breakdownIsValidatedAndNeutralisedWhileUnconfirmed()
    {
        QFETCH(QJsonObject, breakdown);
        QFETCH(bool, valid);
        // Id, title and time are left out, since an event read on its own does not need them to
        // carry an analysis.
        QJsonObject map{{QStringLiteral("actual"), QStringLiteral("3.1%")},
                        {QStringLiteral("analysis"), QJsonObject{{QStringLiteral("breakdown"), breakdown}}}};
        const SmartCalendarEvent confirmed = SmartCalendarEvent::fromJson(map);
        // An invalid breakdown shows up as an empty object, not as an error, and there is then
        // nothing to neutralise, hence the early return.
        QCOMPARE(confirmed.breakdown().isEmpty(), !valid);
        if (!valid)
            return;
        QCOMPARE(confirmed.breakdown(), breakdown);

        // Taking the actual figure away is the only change between the two events, so any
        // difference in the breakdown comes from the release being unconfirmed.
        map.remove(QStringLiteral("actual"));
        const SmartCalendarEvent unconfirmed = SmartCalendarEvent::fromJson(map);
        const QJsonObject shown = unconfirmed.breakdown();
        // Although both outlooks are conditional, only the long-term one is rewritten: its bias
        // becomes neutral and its reason the fixed text, while its horizon stays.
        QCOMPARE(shown.value(u"shortTerm"), breakdown.value(u"shortTerm"));
        const QJsonObject longTerm = shown.value(u"longTerm").toObject();
        QCOMPARE(longTerm.value(u"bias").toString(), QStringLiteral("neutral"));
        QCOMPARE(longTerm.value(u"reason").toString(), SmartCalendarEvent::kUnconfirmedReason);
        QCOMPARE(longTerm.value(u"horizon").toString(), QStringLiteral("Days to weeks"));
        // The note itself stays as the server wrote it.
        QCOMPARE(unconfirmed.analysis.value(u"breakdown").toObject(), breakdown);
    }

    // Eleven notes go in. The first is ready but has an empty summary, so it is passed over
    // without taking one of the six places; n0 to n5 fill them and n6 to n9 are left out.
    void recentAnalysesKeepTheFirstSixReadyNotes()
    {
        QJsonArray recent;
        recent.append(QJsonObject{{QStringLiteral("event"), release(QStringLiteral("empty"), kStart)},
                                  {QStringLiteral("analysis"), QJsonObject{{QStringLiteral("state"), QStringLiteral("ready")},
                                                                          {QStringLiteral("summary"), QString()}}}});
        for (int i = 0; i < 10; ++i) {
            // The events are in EUR, which the main list refuses, so their presence shows that the
            // currency rule does not reach recent analyses. Their times fall as i grows, so the
            // expected order is newest first, not the rising order of the main list.
            QJsonObject e = release(QStringLiteral("n%1").arg(i), kStart - i, QStringLiteral("EUR"));
            // The event carries a pending analysis of its own, while the one beside it is ready.
            // The result has to report an analysis, so the outer one must count.
            e.insert(QStringLiteral("analysis"), QJsonObject{{QStringLiteral("state"), QStringLiteral("pending")}});
            recent.append(QJsonObject{{QStringLiteral("event"), e},
                                      {QStringLiteral("analysis"), QJsonObject{{QStringLiteral("state"), QStringLiteral("ready")},
                                                                              {QStringLiteral("summary"), QStringLiteral("Gold rose.")}}}});
        }
        const SmartCalendarData data = SmartCalendarData::fromJson(QJsonObject{{QStringLiteral("recentAnalyses"), recent}});
        QCOMPARE(ids(data.recentAnalyses), (QStringList{QStringLiteral("n0"), QStringLiteral("n1"), QStringLiteral("n2"),
                                                        QStringLiteral("n3"), QStringLiteral("n4"), QStringLiteral("n5")}));
        QVERIFY(data.recentAnalyses.constFirst().hasAnalysis());
    }

    void calendarDates_data()
    {
        QTest::addColumn<QByteArray>("value");
        // The value -1 can stand for no date because the smallest accepted date is 1 ms.
        QTest::addColumn<qint64>("millis"); // -1: none
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        QTest::newRow("fraction truncated") << QByteArray("1.9") << qint64(1);
        // The fraction is cut before the range check matters: 0.5 becomes 0, which is no date,
        // while 1.9 becomes 1 and is kept.
        QTest::newRow("under a millisecond") << QByteArray("0.5") << qint64(-1);
        // 8.64e15 ms is the largest time a JavaScript Date can hold. The next row is exactly 1 ms
        // more, which a double still represents, so the pair tests the limit itself.
        QTest::newRow("largest") << QByteArray("8.64e15") << qint64(8640000000000000);
        QTest::newRow("past the largest") << QByteArray("8.640000000000001e15") << qint64(-1);
        QTest::newRow("text") << QByteArray(R"("1780000000000")") << qint64(-1);
    }
    void calendarDates()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, millis);
        const auto at = calendarDate(parsed(QByteArray(R"({"v":)" + value + "}").constData()).value(u"v"));
        QCOMPARE(at.has_value(), millis >= 0);
        if (at) {
            QCOMPARE(at->toMSecsSinceEpoch(), millis);
            QCOMPARE(at->timeSpec(), Qt::UTC);
        }
    }

    void countdowns_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << qint64(59000) << QStringLiteral("00:00:59");
        // Parts of a second are dropped, not rounded, and a countdown reads "Released" only from 0
        // downwards. With 500 ms left it therefore shows 00:00:00.
        QTest::newRow("half a second") << qint64(500) << QStringLiteral("00:00:00");
        QTest::newRow("a day less a second") << qint64((86400 - 1) * 1000LL) << QStringLiteral("23:59:59");
        QTest::newRow("a day") << qint64(86400000) << QStringLiteral("1d 00:00:00");
        // The sum is 76 hours, 5 minutes and 6 seconds, or 273906 s. Three full days leave 4
        // hours, and from one day on the day count goes in front of the clock.
        QTest::newRow("3 d 4 h 5 min 6 s") << qint64(((3 * 24 + 4) * 3600 + 5 * 60 + 6) * 1000LL) << QStringLiteral("3d 04:05:06");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("Released");
        QTest::newRow("-1 s") << qint64(-1000) << QStringLiteral("Released");
    }
    void countdowns()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(smartCalendarCountdown(ms), text);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it; without that the test slots have no meta-object code.
DEZ_TEST_GUILESS_MAIN(SmartCalendarTest)
#include "smart_calendar_test.moc"
