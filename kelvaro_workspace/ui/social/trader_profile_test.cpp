/*
 * Runs Qt Test cases against the trader profile widgets: the header with its cover, chips and
 * counters, the posts tab, the post card and the clamped text. Most cases turn small JSON texts
 * into inputs through the helpers at the top, build a widget, and then read it back through its
 * accessors or through children found by object name. Header cases start from own(), change a few
 * fields, and may hand the result to setInputs() to play a later answer from the server. Cases
 * about layout show a window and wait for exposure first, because width class, visibility and
 * height settle only as events run. The link case swaps the process-wide URL launcher and puts it
 * back.
 */
#include "kelvaro_workspace/ui/social/trader_profile.h"

#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "platform/url_launcher.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <limits>

using namespace dez;

namespace {

// Stands in for the system launcher: it keeps each address in order and reports success, so a test
// can count what would have opened without leaving the process.
class FakeLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;
    // The address comes by value, so the coroutine frame owns its copy for as long as it runs. A
    // QCoro task starts at once, so the address is recorded even when the caller does not await
    // it.
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
};

// Malformed text gives an empty object, not an error, so a typo in a test's JSON shows up as
// fallback values in the widget.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The base for nearly every header case: the member's own profile, read and empty unless told
// otherwise. 1741000000000 is in milliseconds and falls on 3 March 2025, far enough from the ends
// of the month that no time zone changes the "Joined Mar 2025" expected below.
TraderProfileHeader::Inputs own(const QByteArray &profile = "{}", bool read = true)
{
    TraderProfileHeader::Inputs in;
    in.profile = json(profile);
    in.profileRead = read;
    in.own = true;
    in.account = json(R"({"name":"Ana Souza","created_at":1741000000000,"role":"member"})");
    return in;
}

TraderCard card(const QByteArray &text)
{
    return TraderCard::published(json(text));
}

// Flattens each counter to "label=value", as in "Trades=12", so that one list comparison checks
// labels, values and order together.
QStringList labels(const TraderProfileHeader &header)
{
    QStringList all;
    for (const auto &counter : header.counters())
        all.append(counter.first + u'=' + counter.second);
    return all;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not run on its own:
// it fills the table for the slot of the same name, which then runs once per row.
class TraderProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handleLineByModeAndReading_data()
    {
        QTest::addColumn<bool>("isOwn");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("line");
        QTest::newRow("public, reading") << false << false << QByteArray("{}") << "Reading the profile…";
        QTest::newRow("public, read") << false << true << QByteArray("{}") << "Trader";
        QTest::newRow("own, read") << true << true << QByteArray("{}") << "No public handle yet · Joined Mar 2025";
        // The read flag is false here and the handle still shows, so a known handle wins over the
        // state of the reading.
        QTest::newRow("own with handle") << true << false << QByteArray(R"({"handle":"ana"})") << "@ana · Joined Mar 2025";
        // An array in place of the text counts as no handle, and the line is the same as for a
        // public profile without one.
        QTest::newRow("handle not text") << false << true << QByteArray(R"({"handle":["ana"]})") << "Trader";
    }
    void handleLineByModeAndReading()
    {
        QFETCH(bool, isOwn);
        QFETCH(bool, read);
        QFETCH(QByteArray, profile);
        QFETCH(QString, line);
        TraderProfileHeader::Inputs in = own(profile, read);
        in.own = isOwn;
        TraderProfileHeader header(in);
        QCOMPARE(header.handleLine(), line);
        // The accessor and the label on screen are checked apart, so neither can drift from the
        // other.
        QCOMPARE(header.findChild<DezText *>(QStringLiteral("profile-handle"))->text(), line);
    }

    void displayNameAndInitialsFallBack()
    {
        // A name made only of spaces does not lead to the account's name as a missing one does:
        // the picture shows K here, and AS for the profile with no name at all.
        TraderProfileHeader blank(own(R"({"name":"   "})"));
        QCOMPARE(blank.picture()->face()->initials(), QStringLiteral("K"));
        TraderProfileHeader fromAccount(own());
        QCOMPARE(fromAccount.displayName(), QStringLiteral("Ana Souza"));
        QCOMPARE(fromAccount.picture()->face()->initials(), QStringLiteral("AS"));
        // The account still holds "Ana Souza" in these inputs; with own off the header must not
        // use it, and the name falls back to "Trader".
        TraderProfileHeader::Inputs theirs = own();
        theirs.own = false;
        QCOMPARE(TraderProfileHeader(theirs).displayName(), QStringLiteral("Trader"));
        // The public mode shows no mark and no counters.
        TraderProfileHeader publicHeader(theirs);
        QVERIFY(!publicHeader.picture()->mark());
        QVERIFY(publicHeader.counters().isEmpty());
        QVERIFY(!publicHeader.findChild<QPushButton *>(QStringLiteral("profile-edit")));
    }

    void countersWithAndWithoutACard()
    {
        // No card and no likes are set, so those counters show a dash instead of a zero. The 20
        // posts with more to come read "20+".
        TraderProfileHeader::Inputs in = own();
        in.posts = 20;
        in.morePosts = true;
        in.following = 4;
        TraderProfileHeader bare(in);
        QCOMPARE(labels(bare), (QStringList{"Trades=—", "Win rate=—", "Days=—", "Posts=20+", "Likes=—", "Following=4"}));
        // Following was set and followers was not: an unset follow count leaves its counter out
        // altogether, where the other counters keep their place with a dash.
        QVERIFY(bare.findChild<QWidget *>(QStringLiteral("profile-following")));
        QVERIFY(!bare.findChild<QWidget *>(QStringLiteral("profile-followers")));

        // The same inputs go on with a card added. A win rate of 63.5 reads "64%", rounded to a
        // whole number and not cut.
        in.card = card(R"({"month":"2026-03","trades":12,"winRate":63.5,"tradingDays":7})");
        in.likes = 3;
        TraderProfileHeader carded(in);
        // Only the first five are compared; the sixth is the following count, still 4 from the
        // inputs above.
        QCOMPARE(labels(carded).mid(0, 5), (QStringList{"Trades=12", "Win rate=64%", "Days=7", "Posts=20+", "Likes=3"}));
    }

    void chipsOfTheCardNeedTrades_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QStringList>("chips");
        // The market, the automated share and the streak of 4 are all present, yet zero trades
        // drop every chip taken from the card. What stays is the chip of the account's role.
        QTest::newRow("no trades")
            << QByteArray(R"({"month":"2026-03","trades":0,"markets":[{"symbol":"XAUUSD","share":0.9}],"automatedShare":0,"currentStreak":4})")
            << QStringList{"Dez member"};
        // A share of exactly 0.5 already reads "Mostly". A streak of one day gives no chip, and
        // without an automatedShare there is no chip for the trading style.
        QTest::newRow("half share, streak of one")
            << QByteArray(R"({"month":"2026-03","trades":5,"markets":[{"symbol":"XAUUSD","share":0.5}],"currentStreak":1})")
            << QStringList{"Dez member", "Mostly XAUUSD"};
        // At 0.49 the wording changes to "Trades". An automated share of 0.1 still counts as
        // manual, so the style does not need a share of exactly zero.
        QTest::newRow("below half, style, streak")
            << QByteArray(R"({"month":"2026-03","trades":5,"markets":[{"symbol":"EURUSD","share":0.49}],"automatedShare":0.1,"currentStreak":3})")
            << QStringList{"Dez member", "Trades EURUSD", "Manual trader", "3 winning days running"};
    }
    void chipsOfTheCardNeedTrades()
    {
        QFETCH(QByteArray, card);
        QFETCH(QStringList, chips);
        TraderProfileHeader::Inputs in = own();
        // The fetched variable hides the helper of the same name, so the helper is reached through
        // the global scope.
        in.card = ::card(card);
        QCOMPARE(TraderProfileHeader(in).chipTexts(), chips);
    }

    void linksRoleAndDecorationChips()
    {
        int decorated = 0;
        TraderProfileHeader::Inputs in = own("{\"links\":[\"https:\\/\\/x.example\\/ana\", 5, \"not a link\"]}");
        in.authorBadge = QStringLiteral("owner");
        in.onDecorate = [&decorated] { ++decorated; };
        TraderProfileHeader header(in);
        // Links come first, then the role, then the decorations. The owner badge takes the place
        // of the member chip that the account's role would give, and the last chip is there
        // because onDecorate is set.
        QCOMPARE(header.chipTexts(), (QStringList{"x.example", "Link", "Founder", "Decorations"}));
        auto *decorations = header.findChild<ProfileTag *>(QStringLiteral("profile-decorations"));
        // The header is never shown, so no layout pass has sized the chip. It gets its hinted size
        // by hand before the click, which QTest aims at the widget's centre.
        decorations->resize(decorations->sizeHint());
        QTest::mouseClick(decorations, Qt::LeftButton);
        QCOMPARE(decorated, 1);
        QVERIFY(header.findChild<QWidget *>(QStringLiteral("profile-owner-mark")));

        TraderProfileHeader::Inputs admin = own();
        // insert() replaces the role already in the account, so "member" is gone and the
        // administrator chip stands alone.
        admin.account.insert(QStringLiteral("role"), QStringLiteral("admin"));
        QCOMPARE(TraderProfileHeader(admin).chipTexts(), QStringList{QStringLiteral("Administrator")});
    }

    // The label and the right to open are separate columns because they differ: a plain http link
    // still shows its host but cannot be tapped, and anything without a host reads "Link". The
    // upper-case row covers a scheme that differs from https only in case.
    void onlyHttpsLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://x.example/ana" << "x.example" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://x.example/ana" << "x.example" << true;
        QTest::newRow("plain http") << "http://x.example/ana" << "x.example" << false;
        QTest::newRow("no host") << "ana" << "Link" << false;
        QTest::newRow("script") << "javascript:alert(1)" << "Link" << false;
    }
    void onlyHttpsLinksOpen()
    {
        QFETCH(QString, link);
        QFETCH(QString, label);
        QFETCH(bool, opens);
        // The test keeps its own share of the launcher so it can look into the recorded list after
        // the click.
        auto launcher = std::make_shared<FakeLauncher>();
        setUrlLauncher(launcher);
        ProfileLinkTag tag(link);
        QCOMPARE(tag.text(), label);
        QCOMPARE(tag.tappable(), opens);
        tag.resize(tag.sizeHint());
        // The click is sent to links that cannot be tapped as well; for those the launcher must
        // stay empty.
        QTest::mouseClick(&tag, Qt::LeftButton);
        QTRY_COMPARE(launcher->opened.size(), opens ? 1 : 0);
        // The launcher set above outlives this row, so the fake is taken out before the next test
        // runs.
        setUrlLauncher(nullptr);
    }

    void buttonsFollowTheWidthAndCallbacks()
    {
        int edits = 0;
        TraderProfileHeader::Inputs in = own();
        in.onEdit = [&edits] { ++edits; };
        TraderProfileHeader header(in);
        // 719 and 720 are the two sides of the limit: 719 is the last narrow width and 720 the
        // first wide one.
        header.resize(719, 400);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QVERIFY(!header.wide());
        QCOMPARE(header.findChild<QPushButton *>(QStringLiteral("profile-public"))->text(), QStringLiteral("Public profile"));
        QVERIFY(!header.findChild<QPushButton *>(QStringLiteral("profile-public"))->isEnabled());
        header.resize(720, 400);
        QTRY_VERIFY(header.wide());
        // The button is looked up again, not kept from before, because the change of width class
        // rebuilds the header's parts.
        QCOMPARE(header.findChild<QPushButton *>(QStringLiteral("profile-public"))->text(), QStringLiteral("View public profile"));
        QCOMPARE(header.cover()->height(), 150);
        QCOMPARE(header.picture()->size(), 104.0);
        // The wide header also spells its counters out: "Trading days" replaces the "Days" of the
        // narrow one.
        QVERIFY(labels(header).contains(QStringLiteral("Trading days=—")));
        header.findChild<QPushButton *>(QStringLiteral("profile-edit"))->click();
        QCOMPARE(edits, 1);
        // The bio prompt edits too.
        auto *prompt = header.findChild<ProfileTapText *>(QStringLiteral("profile-bio-prompt"));
        QVERIFY(prompt && prompt->tappable());
    }

    // The width class can change while the header sits in a shown layout.
    void headerRebuildsInsideAShownLayout()
    {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *header = new TraderProfileHeader(own());
        column->addWidget(header);
        host.resize(1000, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(header->wide());
        // This resize goes against the layout, which wants the full 1000. The header turns narrow
        // for a moment, and its rebuild must not stop the layout from giving the width back.
        header->resize(600, header->heightForWidth(600));
        QCoreApplication::sendPostedEvents(); // the narrow rebuild and the layout's request run now
        QTRY_VERIFY(header->wide()); // the layout gives the width back
        // Now the page itself shrinks, so the narrow class has to stay.
        host.resize(600, 800);
        QTRY_VERIFY(!header->wide());
        // The header has been rebuilt several times by now; a single cover shows that each rebuild
        // took the former parts away.
        QCOMPARE(header->findChildren<TraderCover *>().size(), 1);
    }

    // Made inside a shown page, the header is built once, at the width class it gets there.
    void headerMadeInAShownPageIsBuiltOnce_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide page") << 1000 << true;
        QTest::newRow("narrow page") << 600 << false;
    }

    void headerMadeInAShownPageIsBuiltOnce()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        // Without margins the header is exactly as wide as the page, so the widths in the table
        // are the widths the header itself gets.
        column->setContentsMargins(0, 0, 0, 0);
        host.resize(width, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *header = new TraderProfileHeader(own(), &host);
        // The first cover is remembered before the header enters the layout. Any later rebuild
        // would delete it, which empties the pointer, or would put another cover in its place; the
        // two checks at the end catch either case.
        const QPointer<TraderCover> made = header->cover();
        column->addWidget(header);
        QTRY_COMPARE(header->width(), width);
        QCOMPARE(header->wide(), wide);
        QVERIFY(made);
        QCOMPARE(header->cover(), made.data());
    }

    // The own header read keeps the room of its bio line: the page below it does not move when
    // the profile arrives with a one-line bio or with none (the prompt to add one).
    void theOwnHeaderKeepsItsHeightWhenTheProfileArrives_data()
    {
        // The widths lie on both sides of the 720 limit, so both arrangements of the header must
        // keep their height.
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("profile");
        QTest::newRow("wide, no bio") << 1000 << QByteArray(R"({"handle":"ana"})");
        QTest::newRow("wide, one-line bio") << 1000 << QByteArray(R"({"handle":"ana","bio":"Swing trader."})");
        QTest::newRow("narrow, no bio") << 600 << QByteArray("{}");
        QTest::newRow("narrow, one-line bio") << 600 << QByteArray(R"({"bio":"Swing trader."})");
    }

    void theOwnHeaderKeepsItsHeightWhenTheProfileArrives()
    {
        QFETCH(int, width);
        QFETCH(QByteArray, profile);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        host.resize(width, 900);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        TraderProfileHeader::Inputs in = own("{}", false);
        auto *header = new TraderProfileHeader(in, &host);
        column->addWidget(header);
        QTRY_COMPARE(header->width(), width);
        // Measured while the profile is unread; the same header at the same width must give this
        // height again after the answer.
        const int reading = header->heightForWidth(width);
        in.profile = json(profile);
        in.profileRead = true;
        header->setInputs(in);
        // A child added to a visible widget stays hidden until it is shown, and Qt layouts give
        // hidden widgets no room. The height is therefore measured only after the newly made parts
        // are shown.
        header->showMadeParts();
        QCOMPARE(header->heightForWidth(width), reading);
        // The room is no text of its own once the profile is read.
        QVERIFY(!header->findChild<QWidget *>(QStringLiteral("profile-bio-room")));
    }

    // The header's card is made in the header: moved in after it was made, all it holds took the
    // page's style once more.
    void theHeaderCardIsMadeInPlace()
    {
        // Counts cards that change parent after they were made. While a widget is still being
        // constructed its meta object is that of a base class, so the cast does not match, and a
        // card that gets its parent in the constructor is not counted.
        struct Moves : QObject {
            int cards = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::ParentChange && qobject_cast<GlassCard *>(watched))
                    ++cards;
                // The filter only watches; false lets each event go on to its receiver.
                return false;
            }
        } moves;
        QWidget host;
        installDezTheme(&host, dezTheme(false, true));
        host.resize(900, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A filter on the application sees the events of every widget, including cards that do not
        // exist yet. It goes in after the page is exposed, so only the making of the header and
        // its next answer are counted.
        qApp->installEventFilter(&moves);
        TraderProfileHeader::Inputs in = own();
        // An empty wear is still a wear: the last check finds the motion object, which a header
        // without any wear does not have.
        in.wear = FeedWear();
        auto *header = new TraderProfileHeader(in, &host);
        in.profile = json(R"({"name":"Bia"})");
        header->setInputs(in);
        qApp->removeEventFilter(&moves);
        QCOMPARE(moves.cards, 0);
        QVERIFY(header->findChild<FeedDecorMotion *>());
    }

    // The header stands through answers that change nothing of it, but not through a new theme:
    // the founder's chip takes the tone of the theme at the next answer.
    void theFounderChipTakesANewThemeAtTheNextAnswer()
    {
        QWidget host;
        installDezTheme(&host, dezTheme(false, true));
        auto *column = new QVBoxLayout(&host);
        TraderProfileHeader::Inputs in = own();
        in.authorBadge = QStringLiteral("owner");
        auto *header = new TraderProfileHeader(in, &host);
        column->addWidget(header);
        // Searches the chips afresh on each call, since an answer may replace them. Without a
        // founder chip it gives no colour, and the comparison then fails with no null pointer
        // followed.
        const auto founder = [header]() -> std::optional<QColor> {
            for (auto *tag : header->findChildren<ProfileTag *>())
                if (tag->text() == u"Founder")
                    return tag->colour();
            return std::nullopt;
        };
        QCOMPARE(founder(), std::optional<QColor>(feedSealTone(false)));
        installDezTheme(&host, dezTheme(true, true));
        // The inputs are the same as at construction, so the theme is the only difference the
        // header can react to.
        header->setInputs(in);
        QCOMPARE(founder(), std::optional<QColor>(feedSealTone(true)));
    }

    // Answers come one by one; one that changes only the counters leaves the rest of the header
    // as it stands, and a counter calls the latest callback it was given.
    void countersAnswerKeepsTheRestOfTheHeader_data()
    {
        // The column rebuilt tells whether the cover must be a new object. Only the new name asks
        // for that; counts, follows and the decorations offer must leave the cover alone.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("decorate");
        QTest::newRow("follows counted") << QByteArray("{}") << true << false
                                         << QStringList{"Posts=3", "Likes=5", "Followers=12", "Following=4"} << false;
        QTest::newRow("posts read again") << QByteArray("{}") << false << false << QStringList{"Posts=3", "Likes=5"} << false;
        QTest::newRow("a new name") << QByteArray(R"({"name":"Bia"})") << true << true
                                    << QStringList{"Posts=3", "Likes=5", "Followers=12", "Following=4"} << false;
        // The posts answer offers the decorations: the chips' row takes the chip, the rest stands.
        QTest::newRow("decorations offered") << QByteArray("{}") << false << false << QStringList{"Posts=3", "Likes=5"}
                                             << true;
    }

    void countersAnswerKeepsTheRestOfTheHeader()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, counted);
        QFETCH(bool, rebuilt);
        QFETCH(QStringList, shown);
        QFETCH(bool, decorate);
        TraderProfileHeader::Inputs in = own();
        in.posts = 2;
        in.likes = 1;
        TraderProfileHeader header(in);
        header.resize(900, 600);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // The pointer empties itself if the cover is deleted, so it never compares equal to a new
        // cover that happens to reuse the same memory.
        const QPointer<TraderCover> before = header.cover();
        in = own(profile);
        in.posts = 3;
        in.likes = 5;
        int taps = 0;
        if (counted) {
            in.followers = 12;
            in.following = 4;
            in.onFollowers = [] {};
        }
        int decorated = 0;
        if (decorate)
            in.onDecorate = [&decorated] { ++decorated; };
        header.setInputs(in);
        QCOMPARE(header.cover() != before.data(), rebuilt);
        header.showMadeParts();
        // Widgets handed to deleteLater() remain children until their DeferredDelete event runs.
        // It is forced here so that the counts below see only the parts that stand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(header.chipTexts().contains(QStringLiteral("Decorations")), decorate);
        const auto decorations = header.findChildren<QWidget *>(QStringLiteral("profile-decorations"));
        QCOMPARE(decorations.size(), decorate ? 1 : 0);
        if (decorate) {
            QTRY_VERIFY(decorations.first()->isVisible());
            QTest::mouseClick(decorations.first(), Qt::LeftButton);
            QCOMPARE(decorated, 1);
            // The decorations chip must come with a remade row of chips that replaces the old one,
            // not with a second row beside it.
            QCOMPARE(header.findChildren<QWidget *>(QStringLiteral("profile-chips")).size(), 1);
        }
        for (const QString &counter : shown)
            QVERIFY2(labels(header).contains(counter), qPrintable(labels(header).join(u',')));
        QCOMPARE(header.findChildren<DezText *>(QStringLiteral("profile-name")).size(), 1);
        // Rows without follow counts have no followers counter to tap, so they end here.
        if (!counted)
            return;
        // The callback given before does nothing, so one counted tap proves that the click reached
        // the later callback.
        in.onFollowers = [&taps] { ++taps; };
        header.setInputs(in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *followers = header.findChild<QWidget *>(QStringLiteral("profile-followers"));
        QVERIFY(followers);
        QTRY_VERIFY(followers->isVisible());
        QTest::mouseClick(followers, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // What an answer makes again in a shown header shows before the header is laid out again, as
    // the page that holds it asks: no pass lays it out (and paints it) at no height or without
    // its counters.
    void anAnswerNeverLaysTheHeaderOutWithoutWhatItMakes_data()
    {
        // Each row stands for one kind of answer: the profile itself, the follow counts, or the
        // posts. They remake different parts of the header, and each must get through without a
        // dip in height.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("posts");
        QTest::newRow("the profile read") << QByteArray(R"({"name":"Bia","bio":"Swing trades."})") << false << false;
        QTest::newRow("follows counted") << QByteArray("{}") << true << false;
        // The posts answer: new counts and the decorations chip at once.
        QTest::newRow("the posts read") << QByteArray("{}") << false << true;
    }

    void anAnswerNeverLaysTheHeaderOutWithoutWhatItMakes()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, counted);
        QFETCH(bool, posts);
        // Keeps the smallest height the header is resized to, even if it lasts for a single pass.
        // It starts at the largest int, so an answer that causes no resize at all passes the
        // check.
        struct Lowest : QObject {
            int height = std::numeric_limits<int>::max();
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize)
                    height = std::min(height, static_cast<QResizeEvent *>(event)->size().height());
                return false;
            }
        } lowest;
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        // The posts row starts from a profile already read; the other two start while it is still
        // being read.
        TraderProfileHeader::Inputs first = own("{}", posts);
        if (posts) {
            first.posts = 2;
            first.likes = 1;
        }
        auto *header = new TraderProfileHeader(first, &host);
        column->addWidget(header);
        // The stretch takes the spare height of the page, so the header stands at its own height
        // and a loss of content would show as a smaller one.
        column->addStretch(1);
        host.resize(900, 900);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(header->height() > 0);
        const int before = header->height();
        TraderProfileHeader::Inputs in = own(profile, !counted);
        // The follows row keeps the profile unread and the posts row starts again from its first
        // inputs, so each answer changes only what its row is about.
        if (counted) {
            in = own("{}", false);
            in.followers = 12;
            in.following = 4;
        }
        if (posts) {
            in = first;
            in.posts = 3;
            in.likes = 5;
            in.onDecorate = [] {};
        }
        // Installed once the first layout is done, so the sizes the header passes through while it
        // is first laid out do not count.
        header->installEventFilter(&lowest);
        header->setInputs(in);
        header->showMadeParts(); // as the page that holds it does, its other changes made
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(); // the shows and layout passes the answer sets off
        header->removeEventFilter(&lowest);
        QVERIFY2(lowest.height >= before, qPrintable(QString::number(lowest.height)));
        const auto rows = header->findChildren<QWidget *>(QStringLiteral("profile-counters"));
        // Replaced rows may still be children waiting for deletion, so the test counts rows that
        // are visible and have a height, not all rows found.
        QCOMPARE(std::count_if(rows.begin(), rows.end(), [](QWidget *row) { return row->isVisible() && row->height() > 0; }), 1);
        if (posts) {
            QStringList shown;
            for (DezText *value : header->findChildren<DezText *>(QStringLiteral("profile-counter-value")))
                if (value->isVisible())
                    shown.append(value->text());
            // The three dashes are the counters of the missing card. After them come the new
            // counts, 3 and 5, in place of 2 and 1.
            QCOMPARE(shown, (QStringList{"—", "—", "—", "3", "5"}));
            QVERIFY(header->chipTexts().contains(QStringLiteral("Decorations")));
        }
    }

    void picturesOutsideTheMediaFolderAreNotShown()
    {
        // The photo lies in another folder. The cover does begin with the media folder, but %2f is
        // an encoded slash, so ..%2f..%2f climbs back out of it; comparing the start of the path
        // would not be enough to refuse it.
        TraderProfileHeader header(own(R"({"photo":"/api/auth/me.jpg","cover":"/api/creators/media/..%2f..%2fauth"})"));
        QVERIFY(!header.picture()->face()->address());
        QVERIFY(!header.cover()->address());
        TraderProfileHeader good(own(R"({"photo":"/api/creators/media/p.jpg","cover":"/api/creators/media/c.jpg"})"));
        QVERIFY(good.picture()->face()->address());
        QVERIFY(good.cover()->address());
    }

    void coverPaintsTheSameCandlesForTheSameName()
    {
        TraderCover a(QColor(0xFF2864ED), QStringLiteral("Ana@ana"), QString());
        TraderCover b(QColor(0xFF2864ED), QStringLiteral("Ana@ana"), QString());
        TraderCover other(QColor(0xFF2864ED), QStringLiteral("Bo@bo"), QString());
        // The number is derived from the text alone, which is why two covers made apart draw the
        // same candles.
        QCOMPARE(a.seed(), traderCoverNumber(QStringLiteral("Ana@ana")));
        for (TraderCover *cover : {&a, &b, &other})
            cover->resize(300, 112);
        // grab() renders a widget without showing it. All three covers have the same size, so a
        // difference between the images comes from the drawing.
        const QImage first = a.grab().toImage();
        QCOMPARE(first, b.grab().toImage());
        QVERIFY(first != other.grab().toImage());
        // The candles lighten the band somewhere.
        bool lighter = false;
        // Looks for any one pixel clearly lighter than the base colour and stops at the first. The
        // margin of 20 on a scale of 255 keeps slight shifts in shade from passing as candles.
        for (int x = 0; x < first.width() && !lighter; ++x)
            for (int y = 0; y < first.height() && !lighter; ++y)
                lighter = first.pixelColor(x, y).lightness() > QColor(0xFF2864ED).lightness() + 20;
        QVERIFY(lighter);
    }

    // The page paints once per answer: the cover draws its candles once per size and copies them
    // after, the same picture as a cover drawn afresh.
    void coverDrawsItsCandlesOncePerSize()
    {
        TraderCover cover(QColor(0xFF2864ED), QStringLiteral("Ana@ana"), QString());
        cover.resize(300, 112);
        const QImage first = cover.grab().toImage();
        // The second grab must come from the stored drawing: the same pixels, with the count of
        // drawings still at one.
        QCOMPARE(cover.grab().toImage(), first);
        QCOMPARE(cover.patternsDrawn(), 1);
        cover.resize(400, 112);
        const QImage wider = cover.grab().toImage();
        QCOMPARE(cover.patternsDrawn(), 2);
        // A cover that never had another size is the measure here, so a stretched copy of the
        // 300-pixel drawing would fail.
        TraderCover fresh(QColor(0xFF2864ED), QStringLiteral("Ana@ana"), QString());
        fresh.resize(400, 112);
        QCOMPARE(wider, fresh.grab().toImage());
    }

    void wornDecorationsShareOneClock()
    {
        TraderProfileHeader::Inputs in = own();
        in.wear = FeedWear::of(json(R"({"tags":[{"id":"t1","text":"Gold hands","effect":"shine","colors":[]}]})"));
        // Makes sure the JSON was accepted as a wear; otherwise the check for the motion object
        // would fail for the wrong reason.
        QVERIFY(in.wear);
        TraderProfileHeader header(in);
        QVERIFY(header.findChild<FeedDecorMotion *>());
        TraderProfileHeader plain(own());
        QVERIFY(!plain.findChild<FeedDecorMotion *>());
    }

    // The column state holds the object name of the widget expected for the row. Reading and
    // failed both have no posts, and only the error text tells them apart. With no posts the note
    // about older ones stays away even when more is set.
    void postsTabByState_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("older");
        QTest::newRow("reading") << false << 0 << false << "" << "trader-posts-reading" << false << false;
        QTest::newRow("failed") << false << 0 << false << "Dez could not be reached." << "trader-posts-failed" << true << false;
        QTest::newRow("none, more") << true << 0 << true << "" << "trader-posts-empty" << false << false;
        QTest::newRow("some, more") << true << 2 << true << "" << "trader-post" << false << true;
        QTest::newRow("some") << true << 2 << false << "" << "trader-post" << false << false;
    }
    void postsTabByState()
    {
        QFETCH(bool, read);
        QFETCH(int, count);
        QFETCH(bool, more);
        QFETCH(QString, error);
        QFETCH(QString, state);
        QFETCH(bool, retry);
        QFETCH(bool, older);
        // Unset means the posts were not read; set but empty means they were read and there are
        // none. The two lead to different states, so the list is emplaced even for a count of 0.
        std::optional<QList<QJsonObject>> posts;
        if (read) {
            posts.emplace();
            for (int i = 0; i < count; ++i)
                posts->append(json(R"({"topic":"idea","body":"Gold holds."})"));
        }
        int retries = 0;
        int opened = 0;
        TraderPostsView view(posts, more, [&opened] { ++opened; }, false, error, [&retries] { ++retries; });
        // The posts row names the card, which appears once per post, so two posts give two. The
        // other states show a single widget, hence at least one for a count of 0.
        QCOMPARE(view.findChildren<QWidget *>(state).size(), std::max(count, 1));
        auto *again = view.findChild<QPushButton *>(QStringLiteral("trader-posts-retry"));
        QCOMPARE(bool(again), retry);
        if (again) {
            QCOMPARE(view.findChild<DezText *>(QStringLiteral("trader-posts-state"))->text(),
                     QStringLiteral("Your posts could not be read. Dez could not be reached."));
            again->click();
            QCOMPARE(retries, 1);
        }
        QCOMPARE(bool(view.findChild<DezText *>(QStringLiteral("trader-posts-older"))), older);
        // The way to the Feed is offered in every row, whatever became of the posts.
        view.findChild<QPushButton *>(QStringLiteral("trader-posts-open-feed"))->click();
        QCOMPARE(opened, 1);
    }

    void postsNoteBySignature()
    {
        // The second argument picks the signature: false for the private alias, true for the
        // profile's name and picture.
        TraderPostsNote alias({}, false);
        QCOMPARE(alias.findChild<DezText *>(QStringLiteral("trader-posts-signature"))->text(),
                 QStringLiteral("In the Feed your posts carry your private alias, not your name. Only you see them listed here."));
        TraderPostsNote profile({}, true);
        QCOMPARE(profile.findChild<DezText *>(QStringLiteral("trader-posts-signature"))->text(),
                 QStringLiteral("In the Feed your posts carry your profile name and picture. Other members see them on your profile."));
    }

    void postCardValues_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("likes");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<bool>("symbol");
        // 1773561600000 is 15 March 2026, 08:00 UTC, so the expected 15:00 is the time seven hours
        // ahead. A like count of 3.9 shows as 3, cut and not rounded.
        QTest::newRow("idea") << QByteArray(R"({"topic":"idea","symbol":"XAU_USD","createdAt":1773561600000,"likeCount":3.9,"commentCount":2})")
                              << "Trade idea" << "15 Mar · 15:00" << "3" << "2" << true;
        // A creation time of 0 counts as no date, and a like count written as text is not parsed
        // but shown as 0.
        QTest::newRow("journal, no date") << QByteArray(R"({"topic":"journal","createdAt":0,"likeCount":"4"})") << "Trade journal" << ""
                                          << "0" << "0" << false;
        QTest::newRow("question") << QByteArray(R"({"topic":"question","symbol":""})") << "Question" << "" << "0" << "0" << false;
        // -2.5 becomes -2, so the fraction is cut toward zero; rounding down would give -3. An
        // unknown topic reads "Post", and a date given as text shows none.
        QTest::newRow("other topic") << QByteArray(R"({"topic":"news","createdAt":"soon","likeCount":-2.5})") << "Post" << "" << "-2"
                                     << "0" << false;
    }
    void postCardValues()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, topic);
        QFETCH(QString, date);
        QFETCH(QString, likes);
        QFETCH(QString, comments);
        QFETCH(bool, symbol);
        TraderPostCard card(json(post));
        QCOMPARE(card.findChild<ProfileTag *>(QStringLiteral("trader-post-topic"))->text(), topic);
        auto *shownDate = card.findChild<DezText *>(QStringLiteral("trader-post-date"));
        // A post without a date may have no date label at all, which is compared as empty text.
        QCOMPARE(shownDate ? shownDate->text() : QString(), date);
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("trader-post-likes"))->text(), likes);
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("trader-post-comments"))->text(), comments);
        QCOMPARE(bool(card.findChild<ProfileTag *>(QStringLiteral("trader-post-symbol"))), symbol);
        QVERIFY(!card.findChild<DezText *>(QStringLiteral("trader-post-title")));
    }

    void aLongPostShowsFourLinesAndAnEllipsis()
    {
        QStringList ten;
        for (int i = 1; i <= 10; ++i)
            ten.append(QStringLiteral("Line %1").arg(i));
        // Each of the ten short lines fits well within the width of 400, so the breaks come from
        // the newlines and the limit of 4 does the cutting.
        TraderClampedText body(ten.join(u'\n'), TextStyle{13, 400, 0, 1.5}, 4);
        const QStringList lines = body.lines(400);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.mid(0, 3), ten.mid(0, 3));
        // The mark of the cut sits on the fourth line itself and adds no fifth; the first three
        // lines stay untouched.
        QVERIFY(lines.last().endsWith(QStringLiteral("\u2026")));
        TraderClampedText shorter(QStringLiteral("One line"), TextStyle{13, 400, 0, 1.5}, 4);
        // Text below the limit comes back as it is, with neither an ellipsis nor empty lines to
        // fill up to four.
        QCOMPARE(shorter.lines(400), QStringList{QStringLiteral("One line")});
    }
};

// The test class with Q_OBJECT is defined in this source and not in a header, so the code moc
// generates for it has to be included here, after the class is complete.
DEZ_TEST_MAIN(TraderProfileTest)
#include "trader_profile_test.moc"
