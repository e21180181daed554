/*
 * Builds the compose bar, scope tabs, hero, head line and post bar with small callbacks and finds
 * their children by object name. The tests then compare enabled states, texts and what the
 * callbacks recorded after simulated clicks. An empty name stands for a member who cannot post
 * yet: the inputs then carry no onCompose, and prompts and tiles are expected to be disabled. Two
 * tests are data driven, each pairing a _data slot with the slot that fetches its rows.
 */
#include "kelvaro_workspace/ui/feed/feed_head.h"

#include "kelvaro_workspace/ui/feed/feed_compose_bar.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QAbstractButton>
#include <QtTest>

using namespace dez;

namespace {

// findChildren searches the whole tree below the view, so texts nested in tiles or rows are
// included.
QStringList headTexts(const QWidget &view)
{
    QStringList list;
    for (const DezText *text : view.findChildren<DezText *>())
        list.append(text->text());
    return list;
}

// The callback keeps the raw `composed` pointer, so the list must outlive the bar made from these
// inputs. An empty name leaves onCompose unset.
FeedComposeBar::Inputs composeInputs(const QString &name, QStringList *composed, QList<FeedStart> starts = {})
{
    FeedComposeBar::Inputs in;
    in.name = name;
    in.word = QStringLiteral("blue");
    if (!name.isEmpty())
        in.onCompose = [composed](const QString &kind) { composed->append(kind); };
    in.starts = std::move(starts);
    // Set even without a name, so a disabled tile points to the missing onCompose and not to a
    // missing onStart.
    in.onStart = [](const FeedStart &) {};
    return in;
}

} // namespace

class FeedHeadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The prompt, the new post button and the kind chip must exist but be inactive, while the
    // posting name and the own face must be absent altogether.
    void composeBarWaitsForTheFeedName()
    {
        QStringList composed;
        FeedComposeBar bar(composeInputs(QString(), &composed));
        QCOMPARE(bar.findChild<FeedAvatar *>()->initials(), QStringLiteral("TR"));
        QVERIFY(!bar.findChild<QAbstractButton *>(QStringLiteral("feed-compose-prompt"))->isEnabled());
        QVERIFY(!bar.findChild<QAbstractButton *>(QStringLiteral("feed-new-post"))->isEnabled());
        QVERIFY(!bar.findChild<FeedPill *>(QStringLiteral("feed-kind-journal"))->tappable());
        QVERIFY(!bar.findChild<QWidget *>(QStringLiteral("feed-posting-name")));
        QVERIFY(!bar.findChild<QWidget *>(QStringLiteral("feed-own-face"))); // no profile to open
    }

    void composeBarOpensTheComposerByKind()
    {
        QStringList composed;
        FeedComposeBar bar(composeInputs(QStringLiteral("Ann Lee"), &composed));
        // mouseClick without a position aims at the centre of a widget, so the bar is sized and
        // shown first to give its children their final geometry.
        bar.resize(640, 200);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::mouseClick(bar.findChild<QAbstractButton *>(QStringLiteral("feed-compose-prompt")), Qt::LeftButton);
        QTest::mouseClick(bar.findChild<QAbstractButton *>(QStringLiteral("feed-new-post")), Qt::LeftButton);
        QTest::mouseClick(bar.findChild<FeedPill *>(QStringLiteral("feed-kind-journal")), Qt::LeftButton);
        // The prompt and the new post button both ask for the kind idea, and the chip passes its
        // own. Comparing the whole list also catches a click that reports twice.
        QCOMPARE(composed, (QStringList{QStringLiteral("idea"), QStringLiteral("idea"), QStringLiteral("journal")}));
        QVERIFY(headTexts(bar).contains(QStringLiteral("You post as Ann Lee")));
    }

    void startTilesTakeThePlaceOfTheKindChips()
    {
        QStringList composed;
        FeedComposeBar bar(composeInputs(QStringLiteral("Ann"), &composed, feedStarts(false, true, true)));
        QVERIFY(!bar.findChild<FeedPill *>(QStringLiteral("feed-kind-idea")));
        QVERIFY(headTexts(bar).contains(QStringLiteral("Start something")));
        auto *tile = bar.findChild<QAbstractButton *>(QStringLiteral("feed-start-pnl"));
        QVERIFY(tile && tile->isEnabled());

        FeedComposeBar anonymous(composeInputs(QString(), &composed, feedStarts(false, true, true)));
        QVERIFY(!anonymous.findChild<QAbstractButton *>(QStringLiteral("feed-start-pnl"))->isEnabled()); // shown, not active
    }

    void scopeTabsReportEveryTap()
    {
        QList<bool> scopes;
        int searches = 0;
        // The first argument picks the selected tab, and the callback gets true for Following and
        // false for Everyone. The last argument decides whether the search button carries its
        // label.
        FeedScopeTabs tabs(true, [&scopes](bool following) { scopes.append(following); }, [&searches] { ++searches; }, true);
        auto *following = tabs.findChild<QAbstractButton *>(QStringLiteral("feed-following"));
        auto *everyone = tabs.findChild<QAbstractButton *>(QStringLiteral("feed-everyone"));
        QVERIFY(following->property("selected").toBool());
        QVERIFY(!everyone->property("selected").toBool());
        QTest::mouseClick(following, Qt::LeftButton); // already chosen: reported all the same
        QTest::mouseClick(everyone, Qt::LeftButton);
        QCOMPARE(scopes, (QList<bool>{true, false}));
        auto *search = tabs.findChild<QAbstractButton *>(QStringLiteral("feed-search"));
        QCOMPARE(search->text(), QStringLiteral("Find traders"));
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(searches, 1);

        // With the last argument false, the label moves from the text to the tip. Both callbacks
        // are empty because this part clicks nothing.
        FeedScopeTabs narrow(false, {}, {}, false);
        auto *icon = narrow.findChild<QAbstractButton *>(QStringLiteral("feed-search"));
        QCOMPARE(icon->text(), QString());
        QCOMPARE(icon->toolTip(), QStringLiteral("Find traders"));
    }

    void heroShowsCountersAndTheLiveMark_data()
    {
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("live");
        QTest::newRow("empty page, link down") << 0 << false;
        QTest::newRow("three posts, live") << 3 << true;
    }
    void heroShowsCountersAndTheLiveMark()
    {
        QFETCH(int, posts);
        QFETCH(bool, live);
        int refreshed = 0;
        // Repeats one empty object `posts` times: 3 gives three posts without fields, 0 gives an
        // empty page.
        const QList<QJsonObject> page(posts, QJsonObject{});
        FeedHero hero(FeedPulse(page, false, true, true), live,
                      {{0xE5D5, QStringLiteral("Refresh feed"), QStringLiteral("feed-refresh"), [&refreshed] { ++refreshed; }, true},
                       {0xE14B, QStringLiteral("Blocked traders"), QStringLiteral("feed-blocked"), {}, true}},
                      false);
        QCOMPARE(bool(hero.findChild<QWidget *>(QStringLiteral("feed-hero-label"))), posts > 0);
        // The name is the prefix feed-hero- plus the counter's key, here posts, so this checks a
        // chip and not just the label.
        QCOMPARE(bool(hero.findChild<QWidget *>(QStringLiteral("feed-hero-posts"))), posts > 0);
        QCOMPARE(bool(hero.findChild<QWidget *>(QStringLiteral("feed-live-mark"))), live);
        QTest::mouseClick(hero.findChild<QAbstractButton *>(QStringLiteral("feed-refresh")), Qt::LeftButton);
        QCOMPARE(refreshed, 1);
        // Marked enabled in the list but given no function, which must be enough to disable it.
        QVERIFY(!hero.findChild<QAbstractButton *>(QStringLiteral("feed-blocked"))->isEnabled());

        FeedHeadLine line(live, true, {});
        QCOMPARE(bool(line.findChild<QWidget *>(QStringLiteral("feed-live-mark"))), live);
        // setFixedHeight takes effect at once, so the height can be read without showing the line.
        QCOMPARE(line.height(), 34);
    }

    // The rows cover both conditions of promptText: name and wide, a name without wide, and wide
    // without a name.
    void postBarPromptNamesTheMemberOnWideWindows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("wide, two words") << QStringLiteral("Ann Lee") << true << QStringLiteral("What are you seeing, Ann?");
        QTest::newRow("narrow") << QStringLiteral("Ann Lee") << false << QStringLiteral("What are you seeing?");
        QTest::newRow("no name yet") << QString() << true << QStringLiteral("What are you seeing?");
    }
    void postBarPromptNamesTheMemberOnWideWindows()
    {
        QFETCH(QString, name);
        QFETCH(bool, wide);
        QFETCH(QString, prompt);
        QStringList composed;
        FeedPostBar::Inputs in;
        in.name = name;
        in.wide = wide;
        // onCompose follows the name while onPhoto is set in each row. That separates a button
        // that is merely disabled from one that is never built, like the video button below.
        if (!name.isEmpty())
            in.onCompose = [&composed](const QString &kind) { composed.append(kind); };
        in.onPhoto = [] {};
        in.starts = feedStarts(false, false, false);
        in.onStart = [](const FeedStart &) {};
        FeedPostBar bar(in);
        auto *field = bar.findChild<QAbstractButton *>(QStringLiteral("feed-post-bar"));
        QCOMPARE(field->text(), prompt);
        QCOMPARE(field->accessibleName(), QStringLiteral("Write a post"));
        QVERIFY(bar.findChild<QWidget *>(QStringLiteral("feed-quick-photo")));
        QVERIFY(!bar.findChild<QWidget *>(QStringLiteral("feed-quick-video"))); // no video action given
        QCOMPARE(bool(bar.findChild<QWidget *>(QStringLiteral("feed-quick-journal"))), wide);
        // In the wide form the label is painted on the button and the tip has to be empty; in the
        // narrow form the tip has to be set.
        QCOMPARE(bar.findChild<QAbstractButton *>(QStringLiteral("feed-quick-photo"))->toolTip().isEmpty(), wide);
        auto *tile = bar.findChild<QAbstractButton *>(QStringLiteral("feed-start-idea"));
        QVERIFY(tile); // the tiles show even before the member may post
        QCOMPARE(tile->isEnabled(), !name.isEmpty());
        QCOMPARE(field->isEnabled(), !name.isEmpty());
        QCOMPARE(bar.findChild<QAbstractButton *>(QStringLiteral("feed-quick-photo"))->isEnabled(), !name.isEmpty());
        // Without a name nothing would be recorded, so the test ends before first() below, which
        // needs a list that is not empty.
        if (name.isEmpty()) {
            QCOMPARE(bar.findChild<FeedAvatar *>()->initials(), QStringLiteral("TR"));
            return;
        }
        QTest::mouseClick(field, Qt::LeftButton);
        if (wide)
            QTest::mouseClick(bar.findChild<QAbstractButton *>(QStringLiteral("feed-quick-question")), Qt::LeftButton);
        // A wide row records idea and then question; the narrow row records idea alone.
        QCOMPARE(composed.first(), QStringLiteral("idea"));
        if (wide)
            QCOMPARE(composed.last(), QStringLiteral("question"));
    }
};

DEZ_TEST_MAIN(FeedHeadTest)
#include "feed_head_test.moc"
