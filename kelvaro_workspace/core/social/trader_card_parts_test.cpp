/*
 * Checks the panel's sentence, the choice between saved answer and trader record, and the rules by
 * which the settings page labels, allows and builds a save. The data-driven tests pair a _data()
 * slot with the slot of the same name, and their rows hold JSON text that json() parses. Most
 * choice rows share kSettings and vary the open account, the published flag and the picked parts,
 * so a row differs from the stored state only in what it lists.
 */
#include "kelvaro_workspace/core/social/trader_card_parts.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

QJsonObject json(const QByteArray &text)
{
    // Text that fails to parse gives an empty object, so a typo in a literal shows up as missing
    // values, not as a parse error.
    return QJsonDocument::fromJson(text).object();
}

QStringList sorted(const QSet<QString> &set)
{
    // QSet iterates in no fixed order, so the expected lists in the rows must be alphabetical.
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// The card is published for acc-1 with the curve alone. The parts stand in another order than in
// the table, acc-2 serves as the second account, and acc-9 in the rows below is deliberately not
// listed.
const QByteArray kSettings = R"({"parts":["pnl","balance","curve","activity","markets","broker"],"published":true,
    "show":["curve"],"accountId":"acc-1","accounts":[{"id":"acc-1","kind":"real","broker":"Kelvaro","login":"51"},
    {"id":"acc-2","kind":"demo","broker":"Lirunex","login":"77"}]})";

} // namespace

class TraderCardPartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelSentence_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<QString>("sentence");
        // A part is picked here to show that a private card's sentence ignores it.
        QTest::newRow("private") << false << QStringList{"curve"}
                                 << "Only you see your trader card. Publish it to show it on your profile.";
        QTest::newRow("no part") << true << QStringList{} << "Dez members see your trader card on your profile.";
        QTest::newRow("curve") << true << QStringList{"curve"}
                               << "Dez members see your trader card on your profile, with your curve.";
        QTest::newRow("two") << true << QStringList{"pnl", "curve"}
                             << "Dez members see your trader card on your profile, with your curve and P&L.";
        QTest::newRow("three in table order") << true << QStringList{"balance", "markets", "curve"}
                                              << "Dez members see your trader card on your profile, with your curve, markets and balance.";
    }
    void panelSentence()
    {
        QFETCH(bool, published);
        QFETCH(QStringList, shows);
        QFETCH(QString, sentence);
        QCOMPARE(traderCardSentence(published, QSet<QString>(shows.begin(), shows.end())), sentence);
    }

    void panelReadsTheCardOrTheSavedAnswer_data()
    {
        QTest::addColumn<QByteArray>("trader");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QStringList>("shows");
        // Each value tests a kind: a null curve counts by its key and an empty days list counts as
        // a list, but markets as an object and balance as a list do not count.
        QTest::newRow("card map") << QByteArray(R"({"published":true,"card":{"curve":null,"days":[],"markets":{},
            "pnl":{"month":1},"balance":[],"broker":"Kelvaro"}})") << QByteArray() << true
                                  << QStringList{"activity", "broker", "curve", "pnl"};
        QTest::newRow("blank broker") << QByteArray(R"({"published":true,"card":{"broker":""}})") << QByteArray() << true
                                      << QStringList{};
        // The record says published with a curve, yet neither reaches the result; the unknown key,
        // the number and the repeat in the saved list vanish too.
        QTest::newRow("saved wins") << QByteArray(R"({"published":true,"card":{"curve":[1]}})")
                                    << QByteArray(R"({"published":false,"show":["pnl","nonsense",3,"pnl"]})") << false
                                    << QStringList{"pnl"};
        QTest::newRow("saved show not a list") << QByteArray(R"({"published":false})")
                                               << QByteArray(R"({"published":true,"show":"pnl"})") << true << QStringList{};
    }
    void panelReadsTheCardOrTheSavedAnswer()
    {
        QFETCH(QByteArray, trader);
        QFETCH(QByteArray, saved);
        QFETCH(bool, published);
        QFETCH(QStringList, shows);
        // Rows use an empty byte array for "nothing saved"; passing an empty object instead would
        // test a saved answer that lacks its fields.
        const std::optional<QJsonObject> answer = saved.isEmpty() ? std::nullopt : std::optional(json(saved));
        QCOMPARE(traderCardPublished(json(trader), answer), published);
        QCOMPARE(sorted(traderCardShows(json(trader), answer)), shows);
    }

    void choiceOnThePage_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("accountId");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("savable");
        QTest::newRow("as read") << kSettings << "acc-1" << true << QStringList{"curve"} << false << "Save changes" << false;
        QTest::newRow("part added") << kSettings << "acc-1" << true << QStringList{"curve", "pnl"} << true << "Save changes" << true;
        QTest::newRow("made private") << kSettings << "acc-1" << false << QStringList{"curve"} << true << "Make private" << true;
        // Flag and parts equal the stored ones; only the account id differs, and that alone makes
        // it a change.
        QTest::newRow("published elsewhere moves") << kSettings << "acc-2" << true << QStringList{"curve"} << true << "Save changes"
                                                   << true;
        // The choice has changed, but publishing for an account that is not listed cannot be
        // saved. The next row shows that going private still can.
        QTest::newRow("open account unknown") << kSettings << "acc-9" << true << QStringList{"curve"} << true << "Save changes"
                                              << false;
        QTest::newRow("unknown, made private") << kSettings << "acc-9" << false << QStringList{"curve"} << true << "Make private"
                                               << true;
        QTest::newRow("no account in the store") << kSettings << "" << true << QStringList{"curve"} << true << "Save changes"
                                                 << false;
        // There is no accountId here, so acc-1 differs from the stored id; the first row must
        // still read as unchanged because the card stays private.
        const QByteArray hidden = R"({"parts":["curve"],"published":false,"show":[],"accounts":[{"id":"acc-1"}]})";
        QTest::newRow("private, unchanged") << hidden << "acc-1" << false << QStringList{} << false << "Save" << false;
        QTest::newRow("private, parts moved") << hidden << "acc-1" << false << QStringList{"curve"} << true << "Save" << true;
        // Publishing with no parts at all is a valid choice.
        QTest::newRow("publishing") << hidden << "acc-1" << true << QStringList{} << true << "Publish trader card" << true;
    }
    void choiceOnThePage()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, accountId);
        QFETCH(bool, published);
        QFETCH(QStringList, shows);
        QFETCH(bool, changed);
        QFETCH(QString, label);
        QFETCH(bool, savable);
        // Aggregate initialisation follows the field order of TraderCardChoice, so moving a field
        // there breaks or silently changes this line.
        const TraderCardChoice choice{json(settings), accountId, published, QSet<QString>(shows.begin(), shows.end())};
        QCOMPARE(choice.changed(), changed);
        QCOMPARE(choice.saveLabel(), label);
        QCOMPARE(choice.savable(false), savable);
        // A save in progress blocks another one in every row, even where the choice is otherwise
        // savable.
        QVERIFY(!choice.savable(true));
    }

    void nothingChangedBeforeTheSettingsAreRead()
    {
        // The published flag and the picked part both differ from what empty settings read as, so
        // only the early return for empty settings keeps changed() false.
        const TraderCardChoice choice{QJsonObject(), QStringLiteral("acc-1"), true, {QStringLiteral("pnl")}};
        QVERIFY(!choice.changed());
        QVERIFY(!choice.account());
    }

    void bodyFollowsTheServersPartsOrder()
    {
        // "gold" is offered but not picked, "markets" is picked but not offered, and 7 is no
        // string; all three must drop out, and the second "pnl" as well.
        TraderCardChoice choice{json(R"({"parts":["pnl","curve","pnl","gold",7,"broker"]})"), QString(), false,
                                {QStringLiteral("broker"), QStringLiteral("curve"), QStringLiteral("pnl"),
                                 QStringLiteral("markets")}};
        // QJsonObject keeps its keys sorted, which is why "account" comes before "action" whatever
        // order body() inserts them in.
        QCOMPARE(QJsonDocument(choice.body()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"account":null,"action":"card-settings","published":false,"show":["pnl","curve","broker"]})"));
        choice.accountId = QStringLiteral("acc-1");
        choice.published = true;
        QCOMPARE(choice.body().value(u"account"), QJsonValue(QStringLiteral("acc-1")));
        QCOMPARE(choice.body().value(u"published"), QJsonValue(true));
    }

    void sharingPanelNoticesTheMovedCard()
    {
        // The settings name acc-1 as the published account, so the card counts as elsewhere until
        // acc-1 is the open one.
        TraderCardChoice choice{json(kSettings), QStringLiteral("acc-2"), true, {}};
        QVERIFY(choice.elsewhere());
        QCOMPARE(choice.account()->value(u"broker"), QJsonValue(QStringLiteral("Lirunex")));
        choice.accountId = QStringLiteral("acc-1");
        QVERIFY(!choice.elsewhere());
    }
};

DEZ_TEST_GUILESS_MAIN(TraderCardPartsTest)
#include "trader_card_parts_test.moc"
