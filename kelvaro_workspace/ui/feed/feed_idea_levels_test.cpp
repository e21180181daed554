/*
 * Checks the trade idea view and the sentiment view through their public interface and the widgets
 * they contain. Ideas are built from JSON and then read back as a list of label texts and as bar
 * widths. The sentiment tests show the widget where clicks or layout matter, and otherwise read
 * the summary and bar straight after construction.
 */
#include "kelvaro_workspace/ui/feed/feed_idea_levels.h"

#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// The result of FeedIdea::of is dereferenced without a check, so the JSON passed in must describe
// an idea it accepts.
FeedIdea idea(const QByteArray &json)
{
    return *FeedIdea::of(QJsonDocument::fromJson(json).object());
}

// findChildren searches at every depth, so labels inside nested layouts and buttons are included.
QStringList texts(const QWidget &view)
{
    QStringList list;
    for (const DezText *text : view.findChildren<DezText *>())
        list.append(text->text());
    return list;
}
} // namespace

class FeedIdeaLevelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void levelsShowSideRatioPricesAndBar()
    {
        // Risk is 100 - 95 = 5 and reward is 115 - 100 = 15, which gives the expected 3.0.
        FeedIdeaLevels levels(idea(R"({"direction":"long","entry":100,"stop":95,"target":115,"timeframe":"H4"})"));
        QCOMPARE(levels.objectName(), QStringLiteral("feed-idea-levels"));
        const QStringList shown = texts(levels);
        for (const QString &text : {QStringLiteral("LONG"), QStringLiteral("H4"), QStringLiteral("Risk 1 : Reward 3.0"),
                                    QStringLiteral("Entry"), QStringLiteral("100"), QStringLiteral("95"), QStringLiteral("115")})
            QVERIFY2(shown.contains(text), qPrintable(text));
        auto *bar = levels.findChild<FeedSplitBar *>(QStringLiteral("feed-idea-bar"));
        // The stop side takes 5 of the 20 points between stop and target, so 250 of 1000 pixels.
        QCOMPARE(bar->partRects(1000).at(0).width(), 250.0); // a red quarter

        // A short has its stop above the entry and its target below. No timeframe is given, so no
        // such label may appear.
        FeedIdeaLevels plain(idea(R"({"direction":"short","entry":100,"stop":105,"target":90})"));
        QVERIFY(texts(plain).contains(QStringLiteral("SHORT")));
        QVERIFY(!texts(plain).contains(QStringLiteral("H4")));
    }

    void ownVoteIsTintedAndTapsSendTheSide()
    {
        QStringList sent;
        FeedSentiment sentiment(1, 2, QStringLiteral("bear"), [&](const QString &side) { sent.append(side); });
        sentiment.resize(500, 80);
        sentiment.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sentiment));
        auto *bull = sentiment.button(QStringLiteral("bull"));
        auto *bear = sentiment.button(QStringLiteral("bear"));
        QCOMPARE(bull->objectName(), QStringLiteral("feed-vote-bull"));
        QVERIFY(texts(*bull).contains(QStringLiteral("Bullish 1")));
        QCOMPARE(bear->findChild<DezText *>()->resolvedColour(), QColor::fromRgba(0xFFC3465B));
        QCOMPARE(bull->findChild<DezText *>()->resolvedColour(), dezThemeOf(bull).textColour());
        QTest::mouseClick(bear, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(bull, Qt::LeftButton, {}, QPoint(10, 10));
        // The side that already holds the user's vote is sent like the other, in the order of the
        // clicks.
        QCOMPARE(sent, (QStringList{QStringLiteral("bear"), QStringLiteral("bull")}));
        // One bullish vote of three is 33.3 percent, shown without decimals.
        QCOMPARE(sentiment.summary()->text(), QStringLiteral("33% bullish"));
        QCOMPARE(sentiment.bar()->parts().size(), 2);
    }

    void summaryBarShowsOnlySidesWithVotes()
    {
        FeedSentiment none(0, 0, QString(), {});
        QCOMPARE(none.summary()->text(), QStringLiteral("No votes yet"));
        QVERIFY(!none.bar());
        FeedSentiment bears(0, 4, QString(), {});
        QCOMPARE(bears.summary()->text(), QStringLiteral("0% bullish"));
        QCOMPARE(bears.bar()->parts(), (QList<FeedSplitBar::Part>{{FeedTone::loss, 4}}));
        // Without an action a tap does nothing.
        QTest::mouseClick(bears.button(QStringLiteral("bull")), Qt::LeftButton);
    }

    void buttonsGoAboveTheSummaryBelow420Pixels()
    {
        FeedSentiment sentiment(3, 1, QString(), {});
        // One pixel below kRowWidth; the resize to 420 further down tests the other side of the
        // limit.
        sentiment.resize(419, 90);
        sentiment.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sentiment));
        QVERIFY(!sentiment.inOneRow());
        const QWidget *box = sentiment.summary()->parentWidget();
        // Layouts settle through the event loop, so the geometry is polled instead of read once.
        QTRY_VERIFY(box->geometry().top() >= sentiment.button(QStringLiteral("bull"))->geometry().bottom());
        sentiment.resize(420, 90);
        QTRY_VERIFY(sentiment.inOneRow());
        QTRY_VERIFY(box->geometry().left() > sentiment.button(QStringLiteral("bear"))->geometry().right());
    }
};

DEZ_TEST_MAIN(FeedIdeaLevelsTest)
#include "feed_idea_levels_test.moc"
