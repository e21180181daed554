/*
 * Exercises the widgets of a profile's head with Qt Test, by driving them from outside and
 * comparing literal pixels, alpha values and texts. Two helpers supply a finished collapsing top
 * and a set of tab inputs; the slots then change an offset, send a click or read geometry back.
 * Inner widgets are reached through findChild, so object names and parentage are part of what is
 * checked. Each slot builds its own widgets and shares no state with the others, so they can run
 * in any order.
 */
#include "kelvaro_workspace/ui/social/trader_profile_head.h"

#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QMenu>
#include <QtTest>

using namespace dez;

namespace {

// The caller owns the returned top, here through a unique_ptr; cover, picture and action are later
// found as its children and go with it.
ProfileTop *top(bool framed, double pictureSize = 84)
{
    auto *cover = new QWidget;
    cover->setObjectName(QStringLiteral("cover"));
    // The picture gets no look even when `framed` is true, so the flag in the inputs alone
    // accounts for the taller framed top.
    auto *picture = new ProfilePicture(QStringLiteral("Ana Souza"), QString(), Qt::blue, pictureSize, std::nullopt, nullptr);
    auto *action = new QWidget;
    action->setObjectName(QStringLiteral("action"));
    action->setFixedSize(100, 30);
    // The inputs are filled by position, so this list must follow the field order of
    // ProfileTop::Inputs. `pictureSize` goes to both the picture and the top, which keeps the
    // geometry in step with what is drawn.
    auto *view = new ProfileTop({0, false, cover, picture, pictureSize, framed, Qt::white, QStringLiteral("Ana Souza"), action,
                                 new ProfileOverButton(0xE5C4, QStringLiteral("Back")), {}});
    view->resize(400, int(view->maxExtent()));
    return view;
}

ProfileTabs::Inputs tabs(int selected, bool fill = true)
{
    // Filled by position too: the empty braces after `selected` are the missing onSelect callback,
    // and 16 is the inset.
    return {{{0xE8E5, QStringLiteral("Trader card")}, {0xE0CB, QStringLiteral("Posts")}, {0xE7FD, QStringLiteral("Account")}},
            selected, {}, Qt::white, fill, 16};
}

} // namespace

class TraderProfileHeadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void topCollapsesLayerByLayer()
    {
        std::unique_ptr<ProfileTop> view(top(false));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->height(), 180);
        QVERIFY(view->collapsedCover()->isHidden()); // no copy of the cover at offset 0
        QCOMPARE(view->title()->resolvedColour().alpha(), 0);
        QWidget *action = view->findChild<QWidget *>(QStringLiteral("action"));
        // Counted from the right edge using the view's real width, since the window system may not
        // grant the requested 400; at 400 the action starts at x = 284.
        QCOMPARE(action->geometry(), QRect(view->width() - 16 - 100, 137, 100, 30));
        auto *picture = view->findChild<ProfilePicture *>();
        // The widget may be larger than the picture, so squareOrigin() is added to get the visible
        // square. Its top is 86, which puts half of the 84 pixels above y = 128 and half below.
        QCOMPARE(picture->pos() + picture->squareOrigin(), QPoint(16, 128 - 42));

        view->setOffset(1);
        QVERIFY(!view->collapsedCover()->isHidden());
        QCOMPARE(view->height(), 179);
        // The collapsed bar carries a picture of the cover's top.
        view->findChild<QWidget *>(QStringLiteral("cover"))->setStyleSheet(QStringLiteral("background: rgb(200, 0, 0);"));
        view->findChild<QWidget *>(QStringLiteral("cover"))->setAttribute(Qt::WA_StyledBackground);
        // The cover changed colour after the copy at offset 1, so a further offset change must
        // take the copy again for the red to appear.
        view->setOffset(2);
        QCOMPARE(view->collapsedCover()->grab().toImage().pixelColor(200, 10), QColor(200, 0, 0));
        view->setOffset(119);
        QCOMPARE(view->title()->resolvedColour().alpha(), 128);
        // Far past the 132 pixels between the full height of 180 and the bar of 48: the height has
        // to stop at 48 and the title at full opacity.
        view->setOffset(500);
        QCOMPARE(view->height(), 48);
        QCOMPARE(view->title()->resolvedColour().alpha(), 255);
        QCOMPARE(view->findChild<QWidget *>(QStringLiteral("profile-top-cover"))->height(), 48);

        std::unique_ptr<ProfileTop> framed(top(true));
        QCOMPARE(framed->height(), 194);
        // A small picture leaves before the head has collapsed.
        std::unique_ptr<ProfileTop> small(top(false, 30));
        small->setOffset(103);
        // isHidden() reads the picture's own state. isVisible() would be false at both offsets,
        // because this top is never shown.
        QVERIFY(!small->findChild<ProfilePicture *>()->isHidden());
        small->setOffset(104);
        QVERIFY(small->findChild<ProfilePicture *>()->isHidden());
    }

    void tabsRebuildOnlyForWhatTheyCompare()
    {
        // A new label alone does not count as a change; selection, fill, tab count and background
        // each do.
        ProfileTabs::Inputs relabelled = tabs(0);
        relabelled.tabs[1].second = QStringLiteral("Notes");
        QVERIFY(!ProfileTabs::shouldRebuild(tabs(0), relabelled));
        QVERIFY(ProfileTabs::shouldRebuild(tabs(0), tabs(1)));
        QVERIFY(ProfileTabs::shouldRebuild(tabs(0), tabs(0, false)));
        ProfileTabs::Inputs fewer = tabs(0);
        fewer.tabs.removeLast();
        QVERIFY(ProfileTabs::shouldRebuild(tabs(0), fewer));
        ProfileTabs::Inputs darker = tabs(0);
        darker.background = Qt::black;
        QVERIFY(ProfileTabs::shouldRebuild(tabs(0), darker));

        // A row that scrolls turns the inset of 16 into side margins of 2; a filled row has none,
        // whatever the inset.
        QCOMPARE(ProfileTabs(tabs(0, false)).rowMargins(), QMargins(2, 0, 2, 0));
        QCOMPARE(ProfileTabs(tabs(0, true)).rowMargins(), QMargins());
    }

    void tappingATabSelectsIt()
    {
        QList<int> picked;
        ProfileTabs::Inputs in = tabs(0);
        in.onSelect = [&picked](int index) { picked.append(index); };
        ProfileTabs view(in);
        view.resize(600, 46);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *posts = view.findChild<QWidget *>(QStringLiteral("profile-tab-1"));
        QVERIFY(posts);
        QTest::mouseClick(posts, Qt::LeftButton, {}, posts->rect().center());
        QCOMPARE(picked, QList<int>{1});
        // The tabs share the width.
        QCOMPARE(posts->width(), view.findChild<QWidget *>(QStringLiteral("profile-tab-0"))->width());
    }

    // Qt Test calls this first and then runs the slot of the same name once per row; column names
    // and types must match the QFETCH lines there.
    void pictureShowsInitialsUnlessItsPhotoMayBeShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<bool>("asked");
        QTest::newRow("media path") << "Ana Souza" << "/api/creators/media/a.jpg" << "AS" << true;
        QTest::newRow("other folder") << "Ana Souza" << "/api/auth/a.jpg" << "AS" << false;
        // Starts with the accepted folder but leaves it through "..", so comparing the prefix is
        // not enough to pass this row.
        QTest::newRow("climbs out") << "Ana Souza" << "/api/creators/media/../auth/x" << "AS" << false;
        QTest::newRow("empty name") << "" << "" << "K" << false;
    }
    void pictureShowsInitialsUnlessItsPhotoMayBeShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, photo);
        QFETCH(QString, initials);
        QFETCH(bool, asked);
        ProfilePicture picture(name, photo, Qt::blue, 84, std::nullopt, new ProfilePictureMark(false));
        QCOMPARE(picture.face()->initials(), initials);
        QCOMPARE(bool(picture.face()->address()), asked);
        // An accepted address is not yet a photo: even in the media row no image is there right
        // after construction, so the initials stand.
        QVERIFY(!picture.face()->showsPhoto());
        QCOMPARE(picture.mark()->toolTip(), QStringLiteral("Approved Dez member"));
        // QRect::bottomRight() lies one pixel inside the edge, hence the added point. The 26-pixel
        // mark ends flush with the picture's right side and 2 pixels above its bottom, so it
        // starts at (58, 56) within the square.
        QCOMPARE(picture.mark()->geometry().bottomRight() + QPoint(1, 1), picture.squareOrigin() + QPoint(84, 82));
    }

    void markNamesTheFounder()
    {
        ProfilePictureMark owner(true);
        QCOMPARE(owner.objectName(), QStringLiteral("profile-owner-mark"));
        QCOMPARE(owner.size(), QSize(30, 30));
        QVERIFY(owner.findChild<FeedOwnerSeal *>());
        QCOMPARE(owner.toolTip(), QStringLiteral("Verified · Founder of Kelvaro Dez"));
        QCOMPARE(ProfilePictureMark(false).size(), QSize(26, 26));
    }

    void nameLineShowsOneMark()
    {
        // With both flags set the founder badge wins and the team mark is left out.
        ProfileNameLine both(QStringLiteral("Ana"), {}, true, true, false);
        QVERIFY(both.findChild<FeedOwnerBadge *>());
        QVERIFY(!both.findChild<ChatTeamMark *>());
        ProfileNameLine team(QStringLiteral("Ana"), {}, false, true, true);
        QVERIFY(team.findChild<ChatTeamMark *>());
        QCOMPARE(team.name()->resolvedStyle().size, 25.0);
    }

    void countReactsOnlyWithACallback()
    {
        int taps = 0;
        ProfileCount still(QStringLiteral("3"), QStringLiteral("Posts"));
        ProfileCount live(QStringLiteral("3"), QStringLiteral("Posts"), [&taps] { ++taps; });
        for (ProfileCount *count : {&still, &live}) {
            // These counters are never shown or laid out, so they get a size first and the click
            // lands at a real centre.
            count->resize(count->sizeHint());
            QTest::mouseClick(count, Qt::LeftButton, {}, count->rect().center());
        }
        QCOMPARE(taps, 1);
        QVERIFY(!still.tappable());
    }

    void numbersAndMenuCarryTheirEntries()
    {
        ProfileNumbers numbers({{QStringLiteral("12"), QStringLiteral("Trades")}, {QStringLiteral("58%"), QStringLiteral("Win rate")}});
        QCOMPARE(numbers.objectName(), QStringLiteral("profile-numbers"));
        QCOMPARE(numbers.findChildren<DezText *>(QStringLiteral("profile-number-value")).size(), 2);

        QString chosen;
        ProfileOverMenu menu({{QStringLiteral("block"), QStringLiteral("Block")}}, [&chosen](const QString &value) { chosen = value; });
        QCOMPARE(menu.toolTip(), QStringLiteral("More"));
        // open() has to return while the menu is up; a call that blocked until a choice was made
        // would never reach the trigger below. The callback receives the value "block", not the
        // label "Block".
        menu.open();
        auto *popup = menu.findChild<QMenu *>(QStringLiteral("profile-more-menu"));
        QVERIFY(popup);
        popup->actions().first()->trigger();
        QCOMPARE(chosen, QStringLiteral("block"));
    }
};

// The test class declares Q_OBJECT inside a .cpp, so its moc output has to be included after it,
// or the build lacks its meta-object.
DEZ_TEST_MAIN(TraderProfileHeadTest)
#include "trader_profile_head_test.moc"
