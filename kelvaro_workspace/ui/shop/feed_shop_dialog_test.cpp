/*
 * Drives the shop dialog against a server double and checks both what it shows and what it sends.
 * ShopFixture signs a member in, installs the shop routes and opens the dialog; a test then clicks
 * widgets found by object name or calls the dialog directly, and the QTRY macros run the event
 * loop until the answer has arrived. Server behaviour is changed through the shared ShopState or
 * by a one-time reply, which has to be set before the request it is meant for. Request bodies are
 * read back from the server's log. A few tests need no dialog and call static functions or the
 * check pace alone.
 */
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"

#include "kelvaro_workspace/core/shop/membership_payment.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"
#include "testing/announcements.h"
#include "testing/routes/shop_routes.h"
#include "testing/routes/store_routes.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

// One path serves both directions: a GET reads the shop and a POST carries an action in its JSON
// body, so the helpers below tell requests apart by method.
const QString kShopPath = u"/api/kelvaro-feed/shop"_s;
// Milliseconds for the QTRY macros. They go on as soon as their condition holds, so the long bound
// is used up only by a check that fails.
constexpr int kWait = 30000;

// Works on its own copy of the item. Both flags are written in either case, so an owned item that
// is not worn says so explicitly.
QJsonObject owned(QJsonObject item, bool worn = false)
{
    item.insert(u"owned"_s, true);
    item.insert(u"worn"_s, worn);
    return item;
}

// Prices are in cents: the default 300 is what the dialog shows as $3.00. The upper-case id serves
// as the display name; skinOf does the same, which is why s1 reads "S1" in the confirmation
// sentence.
QJsonObject frameOf(const QString &id, qint64 price = 300)
{
    return shopLook(id, id.toUpper(), u"frame"_s, u"ring"_s, {}, price);
}

// A tag gets a null name and carries its words in the last argument instead, for example "Tag t1".
QJsonObject tagOf(const QString &id, qint64 price = 150)
{
    return shopLook(id, QString(), u"tag"_s, u"plain"_s, {}, price, u"Tag "_s + id);
}

QJsonObject skinOf(const QString &id, qint64 price = 400)
{
    return shopLook(id, id.toUpper(), u"skin"_s, u"foil"_s, {}, price);
}

// A set has a price of its own that is not summed from its items: smallShop's kit costs 400 while
// its pieces cost 300 + 150 = 450. That second figure is written as fullCents only when it is not
// zero, so a set made without it has no such key.
QJsonObject shopSetOf(const QString &id, const QStringList &items, qint64 price, qint64 full = 0)
{
    QJsonObject set{{u"id"_s, id}, {u"name"_s, QString(u"Set "_s + id)}, {u"items"_s, QJsonArray::fromStringList(items)},
                    {u"priceCents"_s, price}};
    if (full)
        set.insert(u"fullCents"_s, full);
    return set;
}

// A shop dialog over a signed-in store and the shop routes of the server double.
struct ShopFixture {
    StoreFixture f;
    std::unique_ptr<ShopRoutes> routes;
    // Members are destroyed in reverse order, so the dialog goes before the routes and before the
    // fixture whose store pointer it was given.
    std::unique_ptr<FeedShopDialog> dialog;
    // One entry for each call of the dialog's wear callback, oldest first. An entry can be an
    // empty optional, so tests check it before they read the frame.
    QList<std::optional<FeedWear>> worn;

    // The state is moved into the routes, so later changes have to go through state(). Its clock
    // is set to the present here, whatever the caller put there.
    explicit ShopFixture(ShopState state = {})
    {
        f.signIn();
        state.now = QDateTime::currentMSecsSinceEpoch();
        routes = std::make_unique<ShopRoutes>(f.server, std::move(state));
    }

    // With wait off it returns right after show(), before an answer is in. Tests whose first load
    // fails need that, because a wait for the shop would run to the time limit.
    void open(bool wait = true)
    {
        dialog = std::make_unique<FeedShopDialog>(f.store.get(), u"Sok Dara"_s, false, QString(),
                                                  [this](std::optional<FeedWear> wear) { worn.append(wear); });
        dialog->resize(900, 900);
        dialog->show();
        if (wait)
            QTRY_VERIFY_WITH_TIMEOUT(dialog->shop().has_value(), kWait);
    }
    // The live state behind the routes. Tests that change it call read() afterwards, since the
    // open dialog learns of a change from its next answer.
    ShopState &state() { return routes->state(); }
    // The bodies come in the order of the log, so last() is the latest action. The list is built
    // anew at each call; a size kept from an earlier call can therefore be compared with a later
    // one to show that nothing was sent.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> sent;
        for (const LoggedRequest &request : f.server.requests(kShopPath))
            if (request.method == u"POST")
                sent.append(request.json());
        return sent;
    }
    // Opening the shop accounts for one GET, so a count of 2 in the tests below means exactly one
    // reload.
    int gets() const { return f.server.count(u"GET"_s, kShopPath); }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return dialog->findChild<T *>(name);
    }
    // Null when nothing has that name, and also when a note stands in the button's place, because
    // the lookup asks for the type as well.
    QPushButton *action(const QString &id) const { return find<QPushButton>(u"shop-action-"_s + id); }
    // Tries the button first and then any widget of the same name, whose texts are joined and
    // marked with "note: ". A test can so tell a pressable action from plain words: a piece of a
    // set in the basket gives "note: In your set". The result is a null string when neither is
    // there.
    QString actionText(const QString &id) const
    {
        if (QPushButton *button = action(id))
            return button->text();
        if (QWidget *note = find(u"shop-action-"_s + id)) {
            QStringList words;
            for (DezText *text : note->findChildren<DezText *>())
                words.append(text->text());
            return u"note: "_s + words.join(u' ');
        }
        return {};
    }
    // Windows that are not visible are passed over: a closed one can still be a child of the
    // dialog and must not count as shown.
    MembershipPaymentDialog *paymentDialog() const
    {
        for (auto *payment : dialog->findChildren<MembershipPaymentDialog *>())
            if (payment->isVisible())
                return payment;
        return nullptr;
    }
};

// One worn frame, one paid and one free frame, and a tag and a skin that are not owned. f1 and t1
// are sold singly and also make up the kit, so owning either one leaves the kit partly owned.
ShopState smallShop()
{
    ShopState state;
    state.items = {owned(frameOf(u"f0"_s, 0), true), frameOf(u"f1"_s), frameOf(u"free"_s, 0), tagOf(u"t1"_s),
                   skinOf(u"s1"_s)};
    state.sets = {shopSetOf(u"kit"_s, {u"f1"_s, u"t1"_s}, 400, 450)};
    return state;
}

} // namespace

// Tests that need a dialog build their own ShopFixture, so no server state carries over from one
// to the next. A slot ending in _data only fills the table for the slot it is named after, which
// Qt Test then runs once for each row.
class FeedShopDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void aFailedFirstLoadOffersTryAgainOnly()
    {
        ShopFixture s(smallShop());
        // Only the first GET gets this 503. The click on "Try again" reaches the ordinary routes,
        // which answer with the small shop; until then the wear callback must not have run.
        s.f.server.routeOnce(u"GET"_s, kShopPath, DoubleReply::json(QJsonObject{{u"error"_s, u"Shop is resting."_s}}, 503));
        s.open(false);
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), u"Shop is resting."_s, kWait);
        QVERIFY(s.dialog->retry());
        QVERIFY(s.find(u"shop-retry"_s));
        QVERIFY(!s.find(u"shop-preview"_s));
        QVERIFY(!s.find(u"shop-tabs"_s));
        QVERIFY(s.worn.isEmpty());
        s.find<QPushButton>(u"shop-retry"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->shop().has_value(), kWait);
        QVERIFY(s.dialog->notice().isEmpty());
        QVERIFY(s.find(u"shop-preview"_s));
        QCOMPARE(s.worn.size(), 1);
        QVERIFY(s.worn.first() && s.worn.first()->frame && s.worn.first()->frame->id == u"f0"_s);

        // A later failure keeps the shop and offers no "Try again".
        s.f.server.routeOnce(u"GET"_s, kShopPath, DoubleReply::json(QJsonObject{{u"items"_s, 3}}));
        // Here items is a number where a list belongs, so the answer cannot be read as a shop. It
        // carries no sentence of its own, and the dialog shows kUnavailable, whereas the 503 above
        // had its error text shown.
        s.dialog->read();
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), FeedShopDialog::kUnavailable, kWait);
        QVERIFY(!s.dialog->retry());
        QVERIFY(s.dialog->shop().has_value());
        QVERIFY(!s.find(u"shop-retry"_s));
    }

    // The notice banner is read out each time its sentence changes, not at every redraw.
    void theNoticeIsReadOutWhenItChanges()
    {
        ShopFixture s(smallShop());
        // Created before the dialog opens so that the first sentence is heard too. Exactly two
        // entries are expected at the end: the successful load in between clears the notice, and
        // that is not read out.
        Announcements heard;
        s.f.server.routeOnce(u"GET"_s, kShopPath, DoubleReply::json(QJsonObject{{u"error"_s, u"Shop is resting."_s}}, 503));
        s.open(false);
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), u"Shop is resting."_s, kWait);
        QTRY_VERIFY(s.find(u"shop-retry"_s));
        QCOMPARE(heard.said(), QStringList{u"Shop is resting."_s});
        s.find<QPushButton>(u"shop-retry"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->shop().has_value(), kWait);
        s.f.server.routeOnce(u"GET"_s, kShopPath, DoubleReply::json(QJsonObject{{u"items"_s, 3}}));
        s.dialog->read();
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), FeedShopDialog::kUnavailable, kWait);
        s.dialog->resize(s.dialog->width() + 40, s.dialog->height()); // a redraw with the same sentence
        QTRY_COMPARE(heard.said(), (QStringList{u"Shop is resting."_s, FeedShopDialog::kUnavailable}));
    }

    void anotherMemberDropsAnswersAndStopsActions()
    {
        ShopFixture s(smallShop());
        s.open();
        // The answer is built now but held back, which keeps the take in flight while another
        // member signs in. Once released it belongs to the earlier member, so it must end the busy
        // state without leaving a notice.
        s.f.server.routeOnce(u"POST"_s, kShopPath, DoubleReply::json(s.routes->answer()).held());
        s.find<QPushButton>(u"shop-action-free"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.f.server.heldCount(), 1, kWait);
        QCOMPARE(s.dialog->busy(), u"free"_s);
        s.f.store->signIn(QJsonObject{{u"id"_s, u"m2"_s}});
        s.f.server.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->busy().isEmpty(), kWait);
        QVERIFY(s.dialog->notice().isEmpty());
        // From here the dialog is called directly, past its buttons. None of the calls may add a
        // POST or make it busy again.
        const int sent = s.posts().size();
        s.dialog->take(u"free"_s);
        s.dialog->read();
        s.dialog->pay();
        QCOMPARE(s.posts().size(), sent);
        QVERIFY(s.dialog->busy().isEmpty());
    }

    void wearBodies_data()
    {
        QTest::addColumn<int>("maxTags");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QJsonObject>("body");
        const QJsonObject wear{{u"action"_s, u"wear"_s}};
        auto with = [&wear](const QString &key, const QJsonValue &value) {
            QJsonObject body = wear;
            body.insert(key, value);
            return body;
        };
        // The limit picks the form of the body: at 1 a single id goes under "tag", above 1 the
        // whole new list goes under "tags". With t1 and t2 worn, putting on t3 gives t1, t2, t3,
        // and taking off t1 leaves t2.
        QTest::newRow("tag, limit 1") << 1 << u"t3"_s << true << with(u"tag"_s, u"t3"_s);
        QTest::newRow("tag on, limit 3") << 3 << u"t3"_s << true << with(u"tags"_s, QJsonArray{u"t1"_s, u"t2"_s, u"t3"_s});
        QTest::newRow("tag off, limit 3") << 3 << u"t1"_s << false << with(u"tags"_s, QJsonArray{u"t2"_s});
        QTest::newRow("frame off") << 3 << u"f"_s << false << with(u"frame"_s, u""_s);
        QTest::newRow("skin on") << 3 << u"s"_s << true << with(u"skin"_s, u"s"_s);
    }
    // In every row t1, t2 and f are worn, while t3 and s are only owned. wearing() is static, so
    // the body is worked out from a parsed shop alone, without a dialog or a server.
    void wearBodies()
    {
        QFETCH(int, maxTags);
        QFETCH(QString, item);
        QFETCH(bool, on);
        QFETCH(QJsonObject, body);
        const QJsonArray items{owned(tagOf(u"t1"_s), true), owned(tagOf(u"t2"_s), true), owned(tagOf(u"t3"_s)),
                               owned(frameOf(u"f"_s), true), owned(skinOf(u"s"_s))};
        const auto shop = FeedShop::of(QJsonObject{{u"items"_s, items}, {u"maxTags"_s, maxTags}});
        QVERIFY(shop);
        QCOMPARE(FeedShopDialog::wearing(*shop, *shop->item(item), on), body);
    }

    void itemActionsFollowTheirState()
    {
        ShopState state;
        // Two tags are allowed and t1 and t2 are both worn, so t3 is owned but cannot be put on.
        // Its button has to say why and stay disabled.
        state.maxTags = 2;
        state.items = {owned(frameOf(u"worn"_s), true), owned(frameOf(u"mine"_s)), frameOf(u"free"_s, 0),
                       frameOf(u"paid"_s), frameOf(u"piece"_s), owned(tagOf(u"t1"_s), true), owned(tagOf(u"t2"_s), true),
                       owned(tagOf(u"t3"_s))};
        state.sets = {shopSetOf(u"duo"_s, {u"piece"_s, u"free"_s}, 900, 1200)};
        ShopFixture s(std::move(state));
        s.open();
        QCOMPARE(s.actionText(u"worn"_s), u"\u2713 Wearing\nTake off"_s);
        QCOMPARE(s.actionText(u"mine"_s), u"Wear"_s);
        QCOMPARE(s.actionText(u"free"_s), u"Get it · Free"_s);
        QCOMPARE(s.actionText(u"paid"_s), u"Add · $3.00"_s);

        // The matching tab is opened before an item's action is looked up; the frames need no
        // click at first because the shop opens on them.
        s.find<QPushButton>(u"shop-tab-tag"_s)->click();
        QCOMPARE(s.dialog->currentTab(), FeedShopDialog::Tab::tag);
        QCOMPARE(s.actionText(u"t3"_s), u"Take one off first"_s);
        QVERIFY(!s.action(u"t3"_s)->isEnabled());
        QCOMPARE(s.find<DezText>(u"shop-tag-count"_s)->text(), u"Wear up to 2 tags at once · 2 on"_s);

        s.find<QPushButton>(u"shop-tab-set"_s)->click();
        QCOMPARE(s.actionText(u"duo"_s), u"Add · $9.00"_s);
        // The set costs 900 against a full price of 1200, so the button holds a second,
        // struck-through price as a child widget.
        QVERIFY(s.find(u"shop-action-duo"_s)->findChild<QWidget *>(u"shop-full-price"_s));
        QCOMPARE(s.find(u"shop-full-price"_s)->accessibleName(), u"$12.00"_s);
        s.action(u"duo"_s)->click();
        QCOMPARE(s.dialog->basket(), QStringList{u"duo"_s});
        s.find<QPushButton>(u"shop-tab-frame"_s)->click();
        QCOMPARE(s.actionText(u"piece"_s), u"note: In your set"_s);
        s.action(u"paid"_s)->click();
        QCOMPARE(s.actionText(u"paid"_s), u"\u2713 In basket"_s);
        // The set counts by its two pieces, which with paid makes three decorations. The sum uses
        // the set's own price: 900 + 300 = 1200 cents.
        QCOMPARE(s.find<DezText>(u"shop-basket-total"_s)->text(), u"3 decorations · $12.00"_s);
        s.find<QPushButton>(u"shop-tab-set"_s)->click();
        s.action(u"duo"_s)->click(); // the set leaves: its piece can be added again
        s.find<QPushButton>(u"shop-tab-frame"_s)->click();
        QCOMPARE(s.actionText(u"piece"_s), u"Add · $3.00"_s);
    }

    void aSetsTabOnlyWithSets()
    {
        ShopState state;
        state.items = {frameOf(u"a"_s)};
        state.sets = {shopSetOf(u"one"_s, {u"a"_s}, 100)};
        ShopFixture s(std::move(state));
        s.open();
        s.find<QPushButton>(u"shop-tab-set"_s)->click();
        QCOMPARE(s.dialog->currentTab(), FeedShopDialog::Tab::set);
        // Takes the only set away while its tab is open. The tab goes with the next answer, and
        // the dialog has to fall back to the frames and not stay on a tab that no longer exists.
        s.state().sets.clear();
        s.dialog->read();
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->shop()->sets.isEmpty(), kWait);
        QVERIFY(!s.find(u"shop-tab-set"_s));
        QCOMPARE(s.dialog->currentTab(), FeedShopDialog::Tab::frame);
    }

    // The rows pin both sides of a boundary: 600 gives three columns of items and 599 gives four,
    // so the count does not simply grow with the width. Sets are counted separately, and a very
    // narrow width still gives one column, not zero.
    void columns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("sets");
        QTest::addColumn<int>("columns");
        QTest::newRow("600 items") << 600.0 << false << 3;
        QTest::newRow("599 items") << 599.0 << false << 4;
        QTest::newRow("520 sets") << 520.0 << true << 2;
        QTest::newRow("too narrow") << 90.0 << false << 1;
    }
    void columns()
    {
        QFETCH(double, width);
        QFETCH(bool, sets);
        QFETCH(int, columns);
        QCOMPARE(FeedShopDialog::columnsFor(width, sets), columns);
    }

    void triedLooksShowInThePreview()
    {
        ShopState state;
        state.maxTags = 3;
        state.items = {owned(tagOf(u"t1"_s), true), owned(tagOf(u"t2"_s), true), owned(tagOf(u"t3"_s), true),
                       tagOf(u"t4"_s), frameOf(u"f1"_s)};
        ShopFixture s(std::move(state));
        s.open();
        s.find<QPushButton>(u"shop-tab-tag"_s)->click();
        QTest::mouseClick(s.find(u"shop-art-t4"_s), Qt::LeftButton);
        QCOMPARE(s.dialog->shownTags().size(), 4); // one more than the limit, only to see it
        QVERIFY(s.find(u"shop-untry"_s));
        s.find<QPushButton>(u"shop-untry"_s)->click();
        QVERIFY(s.dialog->tried().isEmpty());
        QCOMPARE(s.dialog->shownTags().size(), 3);

        // With a limit of 1 a tried tag takes the place of what is shown and does not join it, and
        // the line that counts worn tags is gone.
        s.state().maxTags = 1;
        s.dialog->read();
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->shop()->maxTags, 1, kWait);
        QVERIFY(!s.find(u"shop-tag-count"_s));
        s.dialog->tryOn(s.dialog->shop()->item(u"t4"_s)->look, FeedDecorKind::tag);
        QCOMPARE(s.dialog->shownTags().size(), 1);
        QCOMPARE(s.dialog->shownTags().first().id, u"t4"_s);
    }

    void takingAndWearingSendTheirBodies()
    {
        ShopFixture s(smallShop());
        s.open();
        // Two tries of different kinds, so that the checks below can tell a take, which clears
        // both, from a wear, which ends only the try of its own kind.
        s.dialog->tryOn(s.dialog->shop()->item(u"f1"_s)->look, FeedDecorKind::frame);
        s.dialog->tryOn(s.dialog->shop()->item(u"s1"_s)->look, FeedDecorKind::skin);
        s.action(u"free"_s)->click();
        // Compared without waiting: the button has to change during the click itself, before the
        // server has answered.
        QCOMPARE(s.actionText(u"free"_s), u"Getting…"_s);
        QTRY_COMPARE_WITH_TIMEOUT(s.actionText(u"free"_s), u"Wear"_s, kWait);
        QCOMPARE(s.posts().last(), (QJsonObject{{u"action"_s, u"take"_s}, {u"item"_s, u"free"_s}}));
        QVERIFY(s.dialog->tried().isEmpty()); // a take clears every tried look
        s.dialog->tryOn(s.dialog->shop()->item(u"s1"_s)->look, FeedDecorKind::skin);
        s.dialog->tryOn(s.dialog->shop()->item(u"f1"_s)->look, FeedDecorKind::frame);
        s.action(u"free"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.actionText(u"free"_s), u"\u2713 Wearing\nTake off"_s, kWait);
        QCOMPARE(s.posts().last(), (QJsonObject{{u"action"_s, u"wear"_s}, {u"frame"_s, u"free"_s}}));
        QCOMPARE(s.dialog->tried().keys(), QList<FeedDecorKind>{FeedDecorKind::skin}); // only the frame's try ends
        QVERIFY(s.worn.last() && s.worn.last()->frame->id == u"free"_s);

        // A refusal shows the server's sentence and frees the dialog, and the skin that is still
        // being tried stays on.
        s.f.server.routeOnce(u"POST"_s, kShopPath, DoubleReply::json(QJsonObject{{u"error"_s, u"Not now."_s}}, 409));
        s.action(u"free"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), u"Not now."_s, kWait);
        QVERIFY(s.dialog->busy().isEmpty());
        QCOMPARE(s.dialog->tried().size(), 1);
    }

    void theBasketLeavesWhatIsNoLongerBuyable()
    {
        ShopFixture s(smallShop());
        s.open();
        // The kit at 400 and s1 at 400 make the $8.00 of the confirmation, which names the set as
        // one thing and not by its pieces.
        s.dialog->toggle(u"kit"_s);
        s.dialog->toggle(u"s1"_s);
        s.find<QPushButton>(u"shop-continue"_s)->click();
        QVERIFY(s.dialog->confirming());
        QCOMPARE(s.find<DezText>(u"shop-confirm"_s)->text(), QString(u"$8.00 for Set kit, S1. "_s + s.state().terms));
        // s1 has to leave because it is now owned, and the kit because t1 is, although f1 is still
        // for sale. An emptied basket also ends the confirming step.
        s.routes->item(u"s1"_s)->insert(u"owned"_s, true);
        s.routes->item(u"t1"_s)->insert(u"owned"_s, true); // the set is now partly owned
        s.dialog->read();
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->basket().isEmpty(), kWait);
        QVERIFY(!s.dialog->confirming());
        QVERIFY(!s.find(u"shop-basket"_s));
    }

    void payingIsHeldBack_data()
    {
        QTest::addColumn<bool>("canPay");
        QTest::addColumn<bool>("open");
        QTest::newRow("payments closed") << false << false;
        QTest::newRow("an unpaid payment") << true << true;
    }
    void payingIsHeldBack()
    {
        QFETCH(bool, canPay);
        QFETCH(bool, open);
        ShopState state = smallShop();
        state.canPay = canPay;
        // The payment runs out ten minutes from now (600000 ms), so it is still open for the whole
        // test.
        if (open)
            state.open = QJsonObject{{u"id"_s, u"0f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5b"_s}, {u"state"_s, u"pending"_s},
                                     {u"amountCents"_s, 300}, {u"expiresAt"_s, QDateTime::currentMSecsSinceEpoch() + 600000},
                                     {u"items"_s, QJsonArray{u"f1"_s}}};
        ShopFixture s(std::move(state));
        s.open();
        s.action(u"f1"_s)->click();
        QVERIFY(!s.find<QPushButton>(u"shop-continue"_s)->isEnabled());
        QVERIFY(s.find<QPushButton>(u"shop-empty"_s)->isEnabled());
        // bool() turns the pointer found into a yes or no, so each hint is required in its own row
        // and forbidden in the other.
        QCOMPARE(bool(s.find(u"shop-cannot-pay"_s)), !canPay);
        QCOMPARE(bool(s.find(u"shop-open-wait"_s)), open);
        QCOMPARE(bool(s.find(u"shop-open-payment"_s)), open);
        if (open)
            QCOMPARE(s.find<DezText>(u"shop-open-payment-text"_s)->text(),
                     u"You have an unpaid payment of $3.00 for one decoration."_s);
        // A pending payment without any QR or page offers no "Show the QR".
        QVERIFY(!s.find(u"shop-show-qr"_s));
        // Called past the disabled button, to show that pay() itself refuses and not just the
        // button.
        s.dialog->pay();
        QVERIFY(s.posts().isEmpty());
        s.find<QPushButton>(u"shop-empty"_s)->click();
        QVERIFY(s.dialog->basket().isEmpty());
    }

    void aPaymentThatCannotBeShownReloads_data()
    {
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<bool>("linkless");
        QTest::addColumn<QString>("notice");
        QTest::newRow("price moved") << qint64(50) << false << FeedShopDialog::kPriceChanged;
        QTest::newRow("still being prepared") << qint64(0) << true << FeedShopDialog::kBeingPrepared;
    }
    // In both rows the purchase is posted at f1 300 + s1 400 = 700, yet no payment window opens.
    // The dialog gives the row's notice, reads the shop once more and finds the open payment
    // there, while the basket keeps both items.
    void aPaymentThatCannotBeShownReloads()
    {
        QFETCH(qint64, shift);
        QFETCH(bool, linkless);
        QFETCH(QString, notice);
        ShopState state = smallShop();
        state.priceShift = shift;
        state.linklessPayments = linkless;
        ShopFixture s(std::move(state));
        s.open();
        s.dialog->toggle(u"f1"_s);
        s.dialog->toggle(u"s1"_s);
        s.find<QPushButton>(u"shop-continue"_s)->click();
        QCOMPARE(s.find<QPushButton>(u"shop-pay"_s)->text(), u"Pay $7.00 with KHQR"_s);
        s.find<QPushButton>(u"shop-pay"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), notice, kWait);
        QCOMPARE(s.posts().first(), (QJsonObject{{u"action"_s, u"buy"_s}, {u"items"_s, QJsonArray{u"f1"_s, u"s1"_s}},
                                                 {u"amountCents"_s, 700}, {u"confirm"_s, true},
                                                 {u"terms"_s, s.state().terms}}));
        QTRY_COMPARE_WITH_TIMEOUT(s.gets(), 2, kWait);
        QVERIFY(!s.paymentDialog());
        QTRY_VERIFY_WITH_TIMEOUT(s.find(u"shop-open-payment"_s), kWait);
        // A payment without links must not offer its QR; the row with the moved price accepts
        // either outcome.
        QVERIFY(!s.find(u"shop-show-qr"_s) || !linkless);
        QCOMPARE(s.dialog->basket().size(), 2);
    }

    void aConfirmedPaymentOffersToWearWhatCame()
    {
        ShopState state = smallShop();
        state.items.append(frameOf(u"f2"_s));
        // The first check already finds the payment paid, so a single _check below is enough to
        // confirm it.
        state.paidAfterChecks = 1;
        ShopFixture s(std::move(state));
        s.open();
        for (const QString &id : {u"f1"_s, u"f2"_s, u"s1"_s})
            s.dialog->toggle(id);
        s.find<QPushButton>(u"shop-continue"_s)->click();
        s.find<QPushButton>(u"shop-pay"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.paymentDialog(), kWait);
        QVERIFY(!s.dialog->showing().isEmpty());
        // A QPointer becomes null by itself if the window is deleted after the payment is
        // confirmed, so the later test before reject() cannot touch a dead object.
        QPointer<MembershipPaymentDialog> payment = s.paymentDialog();
        QCOMPARE(payment->payment().amountCents, 1000);
        runTask(payment->_check(true));
        QTRY_COMPARE_WITH_TIMEOUT(s.dialog->notice(), FeedShopDialog::kConfirmed, kWait);
        QVERIFY(s.dialog->basket().isEmpty());
        QCOMPARE(s.dialog->bought(), (QStringList{u"f1"_s, u"f2"_s, u"s1"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(s.find(u"shop-wear-bought"_s), kWait);
        QCOMPARE(s.find<QPushButton>(u"shop-wear-bought"_s)->text(), u"Wear them now"_s);
        if (payment && payment->isVisible())
            payment->reject();
        s.find<QPushButton>(u"shop-wear-bought"_s)->click();
        // An idle dialog alone does not prove that the wear was sent, so the wait also looks for
        // it in the log.
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->busy().isEmpty() && s.posts().last().value(u"action"_s) == u"wear"_s, kWait);
        // f1 and f2 are both frames and only one can be worn, so the first one bought is taken.
        // The skin goes along in the same request.
        QCOMPARE(s.posts().last(), (QJsonObject{{u"action"_s, u"wear"_s}, {u"frame"_s, u"f1"_s}, {u"skin"_s, u"s1"_s}}));
    }

    void boughtTagsFillTheFreeTagPlaces()
    {
        ShopState state;
        state.maxTags = 3;
        state.items = {owned(tagOf(u"t1"_s), true), owned(tagOf(u"t2"_s), true), tagOf(u"t3"_s), tagOf(u"t4"_s)};
        state.paidAfterChecks = 1;
        ShopFixture s(std::move(state));
        s.open();
        s.dialog->toggle(u"t3"_s);
        s.dialog->toggle(u"t4"_s);
        s.find<QPushButton>(u"shop-continue"_s)->click();
        s.find<QPushButton>(u"shop-pay"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.paymentDialog(), kWait);
        runTask(s.paymentDialog()->_check(true));
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->shop()->item(u"t3"_s)->owned, kWait);
        // Three places less the two worn tags leave one, so t3 goes on and t4 stays bought but not
        // worn. The count of 1 also picks "it" over "them" on the button. The body lists the tags
        // already worn as well, since it replaces the whole list.
        QCOMPARE(s.dialog->toWear().first, 1);
        QCOMPARE(s.find<QPushButton>(u"shop-wear-bought"_s)->text(), u"Wear it now"_s);
        QCOMPARE(s.dialog->toWear().second, (QJsonObject{{u"tags"_s, QJsonArray{u"t1"_s, u"t2"_s, u"t3"_s}}}));
    }

    void checksEndWithThePaymentWindow()
    {
        ShopState state = smallShop();
        state.paidAfterChecks = 0;
        ShopFixture s(std::move(state));
        s.open();
        s.dialog->toggle(u"f1"_s);
        s.find<QPushButton>(u"shop-continue"_s)->click();
        s.find<QPushButton>(u"shop-pay"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.paymentDialog(), kWait);
        // showing() holds the id of the payment whose window is open, which is the same id the
        // check posts. It empties when that window closes.
        const QString invoice = s.dialog->showing();
        const QJsonObject status = runTask(s.dialog->check(invoice));
        QCOMPARE(status.value(u"status"_s), QJsonValue(u"pending"_s));
        QCOMPARE(s.posts().last(), (QJsonObject{{u"action"_s, u"check"_s}, {u"id"_s, invoice}}));
        s.paymentDialog()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(s.dialog->showing().isEmpty(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(s.gets(), 2, kWait); // closing without a payment reloads
        const int sent = int(s.posts().size());

        // A check that waits for its gap is let go when the shop closes, and sends nothing.
        s.dialog->pace()->asked();
        // The dialog and the id are passed as parameters and not captured: parameters are copied
        // into the coroutine's frame, whereas captures would die with this temporary lambda while
        // the check is still waiting.
        RunningTask waiting([](FeedShopDialog *dialog, QString id) -> QCoro::Task<> {
            co_await dialog->check(id);
        }(s.dialog.get(), invoice));
        // Gives the check a chance to run on, so that its not being done shows that it is held by
        // the pace.
        QCoreApplication::processEvents();
        QVERIFY(!waiting.done());
        s.dialog->reject();
        QVERIFY(waiting.finish());
        QString sentence;
        // finish() is also true for a task that ended in an exception, so the failure is rethrown
        // here to reach its type and its sentence.
        try {
            std::rethrow_exception(waiting.failure());
        } catch (const StateError &error) {
            sentence = error.sentence();
        }
        QCOMPARE(sentence, FeedShopDialog::kWindowClosed);
        QCOMPARE(int(s.posts().size()), sent);
    }

    // Walks the gate through its states: a fresh pace lets a caller through at once, asked()
    // closes it, and after the gap it opens again and emits opened.
    void checkPaceGate()
    {
        ShopCheckPace pace;
        QVERIFY(!pace.closed());
        RunningTask first(pace.wait());
        QVERIFY(first.finish());
        pace.asked();
        QVERIFY(pace.closed());
        RunningTask second(pace.wait());
        QCoreApplication::processEvents();
        QVERIFY(!second.done());
        QSignalSpy opened(&pace, &ShopCheckPace::opened);
        // Runs the event loop for at most four gaps, which leaves a slow machine some room; the
        // wait ends as soon as the signal comes.
        QVERIFY(opened.wait(ShopCheckPace::kGapMs * 4));
        QVERIFY(second.finish());
        pace.asked();
        // This one is waiting at a closed gate when dispose() comes, and it has to be let through
        // then and not left hanging.
        RunningTask third(pace.wait());
        pace.dispose();
        QVERIFY(third.finish());
        pace.asked();
        QVERIFY(!pace.closed()); // a disposed pace holds nothing back
    }
};

// The test class is declared in this source with Q_OBJECT, so its meta-object code is included
// below, once the class is complete.
DEZ_TEST_MAIN(FeedShopDialogTest)
#include "feed_shop_dialog_test.moc"
