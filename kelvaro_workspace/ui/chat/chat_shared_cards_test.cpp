/*
 * Tests the two chat cards by building them from small records and looking up their parts by
 * object name, so a part counts as shown when a child of that name exists. Shared posts go through
 * ChatShare::from, as JSON would, and the resulting card is checked for parts, wrapping and
 * colour. Fund cards get a loader made from give(), and the tests retry until the application has
 * arrived. Renaming an object in the cards breaks these tests even when the card looks the same.
 */
#include "kelvaro_workspace/ui/chat/chat_shared_cards.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include "testing/test_main.h"

#include <QJsonObject>
#include <QtTest>

using namespace dez;

namespace {

// Lists the parts in the order of the names below, not in their order on the card, so the expected
// lists must keep that order too.
QStringList shownParts(const QWidget *card)
{
    QStringList out;
    for (const char *name : {"chat-share-kind", "chat-share-symbol", "chat-share-direction", "chat-share-timeframe",
                             "chat-share-level-entry", "chat-share-level-stop", "chat-share-level-target", "chat-share-title",
                             "chat-share-text", "chat-share-verified"}) {
        // The prefix "chat-share-" has 11 characters, so chat-share-level-stop is listed as
        // level-stop.
        if (card->findChild<QWidget *>(QString::fromLatin1(name)))
            out.append(QString::fromLatin1(name).mid(11));
    }
    return out;
}

// A loader's task with its answer ready: it never waits, and the parameter is held by value so the
// coroutine owns what it returns.
QCoro::Task<std::optional<FundApplication>> give(std::optional<FundApplication> application)
{
    co_return application;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and _data. The class sits in
// a .cpp, so its moc output is included at the end.
class ChatSharedCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shareCardShowsWhatThePostCarries_data()
    {
        QTest::addColumn<QJsonObject>("share");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("journal with a title") << QJsonObject{{"postId", "p1"}, {"topic", "journal"}, {"title", "Week 12"}}
                                              << "Trade journal" << QStringList{"kind", "title"};
        // A flat direction gives no direction part, and a timeframe without a symbol gives none
        // either, so only the kind is left.
        QTest::newRow("flat, timeframe only") << QJsonObject{{"postId", "p1"}, {"topic", "idea"}, {"direction", "flat"}, {"timeframe", "H4"}}
                                              << "Trade idea" << QStringList{"kind"};
        // With no topic the kind falls back to "Post", and the symbol brings the timeframe with
        // it.
        QTest::newRow("short with symbol") << QJsonObject{{"postId", "p1"}, {"symbol", "XAUUSD"}, {"direction", "short"}, {"timeframe", "H1"}}
                                           << "Post" << QStringList{"kind", "symbol", "direction", "timeframe"};
        QTest::newRow("target only, verified") << QJsonObject{{"postId", "p1"}, {"topic", "question"}, {"target", "2450"}, {"verified", true}}
                                               << "Question" << QStringList{"kind", "level-target", "verified"};
    }
    void shareCardShowsWhatThePostCarries()
    {
        QFETCH(QJsonObject, share);
        QFETCH(QString, kind);
        const std::optional<ChatShare> read = ChatShare::from(share);
        // Stops the row here when the JSON gives no share, before the optional is read.
        QVERIFY(read);
        ChatShareCard card(*read);
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("chat-share-kind"))->text(), kind);
        // Compares with the row's "parts" column, so a part too many fails just like a missing
        // one.
        QTEST(shownParts(&card), "parts");
    }

    // On a narrow card the chips wrap: the timeframe goes onto a line of its own, whole.
    void theChipsWrapWhenNarrow()
    {
        ChatShareCard card(*ChatShare::from(QJsonObject{
            {"postId", "p1"}, {"symbol", "XAUUSD.micro-contract"}, {"direction", "short"}, {"timeframe", "H1 and H4"}}));
        // The long symbol and timeframe cannot share one line in 200 pixels.
        card.resize(200, 400);
        card.show();
        QWidget *symbol = card.findChild<QWidget *>(QStringLiteral("chat-share-symbol"));
        QWidget *frame = card.findChild<QWidget *>(QStringLiteral("chat-share-timeframe"));
        QVERIFY(symbol && frame);
        // Both points are mapped into the card, since the chips may have different parents: the
        // timeframe's top must be at or below the symbol's bottom. It retries because the layout
        // settles in the event loop.
        QTRY_VERIFY(frame->mapTo(&card, QPoint(0, 0)).y() >= symbol->mapTo(&card, QPoint(0, symbol->height())).y());
        QVERIFY(card.width() <= 200);
        // Full hint width means the chip moved down whole instead of being squeezed.
        QCOMPARE(frame->width(), frame->sizeHint().width());
    }

    // A target needs neither entry nor stop to be shown in the gain colour. The value is looked up
    // inside the target's own widget, so another level's value cannot be taken for it.
    void targetAloneTakesTheGainTone()
    {
        ChatShareCard card(*ChatShare::from(QJsonObject{{"postId", "p1"}, {"target", "2450"}}));
        auto *value = card.findChild<QWidget *>(QStringLiteral("chat-share-level-target"))->findChild<DezText *>(QStringLiteral("chat-share-level-value"));
        QCOMPARE(value->resolvedColour(), dezTone(false, argb(tone::gainGreen)));
    }

    // Each row pairs a name and a status with the facts and the pill text they should give. An
    // empty name drops the name fact, and a status without a text drops the pill.
    void fundCardShowsTheFactsAndStatus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<QString>("pill");
        QTest::newRow("named, pending") << "Ana Lopez" << "pending" << QStringList{"name", "amount", "phone", "telegram"}
                                        << "Waiting for approval";
        QTest::newRow("no name, approved") << "" << "approved" << QStringList{"amount", "phone", "telegram"} << "Approved";
        QTest::newRow("under review") << "" << "review" << QStringList{"amount", "phone", "telegram"} << "";
    }
    void fundCardShowsTheFactsAndStatus()
    {
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QStringList, facts);
        QFETCH(QString, pill);
        FundApplication application;
        application.id = QStringLiteral("app-1");
        application.name = name;
        application.status = status;
        // In cents: 1250050 is shown as $12,500.50, which the loop over the values looks for
        // below.
        application.amountCents = 1250050;
        application.phone = QStringLiteral("+855 12 345 678");
        application.telegram = QStringLiteral("@ana");
        ChatFundCard card(QStringLiteral("app-1"), QStringLiteral("9:05 AM"),
                          [application](QString) { return give(application); });
        // The card is filled from a coroutine, so the test waits for the application before it
        // looks for facts.
        QTRY_VERIFY(card.application());
        QStringList shown;
        for (const QString &fact : {"name", "amount", "phone", "telegram"}) {
            if (card.findChild<QWidget *>(QStringLiteral("chat-fund-fact-") + fact))
                shown.append(fact);
        }
        QCOMPARE(shown, facts);
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("chat-fund-sent"))->text(), QStringLiteral("Sent 9:05 AM"));
        QCOMPARE(ChatFundCard::statusText(status), pill);
        // The pill widget must be there exactly when statusText gives a text, so "review" has
        // none.
        QCOMPARE(bool(card.findChild<QWidget *>(QStringLiteral("chat-fund-status"))), !pill.isEmpty());
        bool amountShown = false;
        for (DezText *value : card.findChildren<DezText *>(QStringLiteral("chat-fund-value")))
            amountShown = amountShown || value->text() == QStringLiteral("$12,500.50");
        QVERIFY(amountShown);
    }

    // A loader that answers with nothing must leave the title alone. The empty sent time also
    // checks that no "Sent" line is made without one.
    void fundCardWithoutAnApplicationKeepsItsHeading()
    {
        ChatFundCard card(QStringLiteral("app-1"), QString(), [](QString) { return give(std::nullopt); });
        QSignalSpy loaded(&card, &ChatFundCard::loaded);
        QTRY_VERIFY(loaded.count() == 1 || !card.application());
        QVERIFY(card.findChild<DezText *>(QStringLiteral("chat-fund-title")));
        QVERIFY(!card.findChild<DezText *>(QStringLiteral("chat-fund-sent")));
        QVERIFY(!card.findChild<QWidget *>(QStringLiteral("chat-fund-fact-amount")));
    }
};

DEZ_TEST_MAIN(ChatSharedCardsTest)
#include "chat_shared_cards_test.moc"
