/*
 * Qt Test cases for the account tab, from its small value builders up to the whole widget. The
 * data-driven cases turn JSON made by the helpers into glances, cards or state labels and compare
 * their texts, while the later ones show a real tab and change its width, inputs, chat or theme.
 * Qt Test calls each private slot and pairs it with the slot of the same name ending in _data,
 * whose columns must match the QFETCH types. Widgets are found by object name, so those names are
 * part of what is tested.
 */
#include "kelvaro_workspace/ui/accounts/account_tab.h"

#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {

// One day in milliseconds, the unit of every timestamp here.
constexpr qint64 kDay = 86400000;
// The expected dates are counted from this instant: adding 8 * kDay gives 9 Jan 2026, taking 3 *
// kDay away gives 29 Dec 2025.
constexpr qint64 kServerNow = 1767225600000LL; // 1 Jan 2026 07:00 at UTC+7

// An active membership ending expiresIn milliseconds after the server's time, or before it when
// negative. JSON numbers are doubles, and values near 1.77e12 are far below 2^53, so no
// millisecond is lost.
QJsonObject active(double expiresIn)
{
    return QJsonObject{{u"active"_s, true}, {u"expiresAt"_s, double(kServerNow) + expiresIn},
                       {u"serverTime"_s, double(kServerNow)}};
}

// One entry of the accounts list. Broker and login are raw JSON values so that a case can pass a
// number where a text is usual; an undefined broker leaves the key out altogether.
QJsonObject account(const QJsonValue &broker, const QJsonValue &login, bool connected = false)
{
    QJsonObject a{{u"login"_s, login}, {u"server"_s, u"Exness-MT5Real7"_s}, {u"connected"_s, connected}};
    if (!broker.isUndefined())
        a.insert(u"broker"_s, broker);
    return a;
}

// A summary with the given number of accounts, their logins counting up from "1000". It has no
// capacity or occupied key, so a tab fed with it still gets a slots glance, built from missing
// numbers.
QJsonObject summaryOf(int accounts)
{
    QJsonArray list;
    for (int i = 0; i < accounts; ++i)
        list.append(account(u"Exness"_s, QString::number(1000 + i)));
    return QJsonObject{{u"accounts"_s, list}};
}

// The texts of all labels with this object name below root, at any depth and in child order;
// callers use index 2 for the third glance. Hidden labels are found too, so visibility has to be
// checked separately.
QStringList texts(const QWidget *root, const QString &name)
{
    QStringList found;
    for (const DezText *text : root->findChildren<DezText *>(name))
        found << text->text();
    return found;
}

} // namespace

class AccountTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other cases; if it fails, Qt Test runs none of them. The list returned
    // by loading the fonts must be empty.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void membership_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("slots");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("soon");
        const QString until = u"Until 2 Jan 2026 · "_s;
        QJsonObject referredAndActive = active(8 * kDay);
        referredAndActive.insert(u"referral"_s, true);
        // With no answer yet the value is a dash, which keeps "unknown" apart from "Not active".
        QTest::newRow("not read") << std::optional<QJsonObject>() << u"—"_s << u"Checking your access"_s << false;
        // Part days round up: 36 hours is 1.5 days and reads as 2 days left. The next row shows
        // that a whole day stays 1 and takes the singular.
        QTest::newRow("36 hours left") << std::optional(active(36 * 3600000.0)) << u"Active"_s
                                       << u"Until 2 Jan 2026 · 2 days left"_s << true;
        QTest::newRow("exactly one day") << std::optional(active(kDay)) << u"Active"_s << until + u"1 day left"_s
                                         << true;
        // An end already passed never gives a negative count. The active flag still decides the
        // value, so three days late reads "Active" with "ends today".
        QTest::newRow("in the past") << std::optional(active(-3 * kDay)) << u"Active"_s
                                     << u"Until 29 Dec 2025 · ends today"_s << true;
        // Eight days ahead is no longer soon, while two days is, so the amber detail stops
        // somewhere between these rows.
        QTest::newRow("8 days ahead") << std::optional(active(8 * kDay)) << u"Active"_s
                                      << u"Until 9 Jan 2026 · 8 days left"_s << false;
        // A paid membership wins over the referral flag when both are set.
        QTest::newRow("active and referral") << std::optional(referredAndActive) << u"Active"_s
                                             << u"Until 9 Jan 2026 · 8 days left"_s << false;
        // An end of 0 means no end is known; it must not be shown as a date in 1970.
        QTest::newRow("active without an end") << std::optional(QJsonObject{{u"active"_s, true}, {u"expiresAt"_s, 0}})
                                               << u"Active"_s << u"Your membership is active"_s << false;
        QTest::newRow("referral") << std::optional(QJsonObject{{u"referral"_s, true}}) << u"Free access"_s
                                  << u"Terminal and Order Flow Studio, under our referral"_s << false;
        // Only a JSON boolean counts as active; the text "true" does not open anything.
        QTest::newRow("active as text") << std::optional(QJsonObject{{u"active"_s, u"true"_s}}) << u"Not active"_s
                                        << u"A membership opens the whole Dez"_s << false;
    }
    void membership()
    {
        QFETCH(std::optional<QJsonObject>, slots);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        QFETCH(bool, soon);
        // The device time is 0 on purpose. If it were used although the answer has a serverTime,
        // the 36-hour row would count from 1970 and read 20456 days instead of 2.
        const Glance glance = membershipGlance(slots, 0);
        QCOMPARE(glance.label, u"Membership"_s);
        QCOMPARE(glance.value, value);
        QCOMPARE(glance.detail, detail);
        QCOMPARE(glance.soon, soon);
        // The link label is there in every state, even though no callback is passed here.
        QCOMPARE(glance.action, u"Plans & Billing"_s);
    }

    void membershipCountsFromTheDeviceClockWithoutServerTime()
    {
        const QJsonObject slots{{u"active"_s, true}, {u"expiresAt"_s, double(kServerNow + 3 * kDay)}};
        QCOMPARE(membershipGlance(slots, kServerNow).detail, u"Until 4 Jan 2026 · 3 days left"_s);
    }

    void slots_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("summary");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        QTest::newRow("not read") << std::optional<QJsonObject>() << u"—"_s << u"Checking your slots"_s;
        // Zero capacity has its own detail; otherwise 0 of 0 would look like every slot being
        // taken.
        QTest::newRow("no capacity") << std::optional(QJsonObject{{u"capacity"_s, 0}, {u"occupied"_s, 0}})
                                     << u"0 / 0"_s << u"Slots come with a membership"_s;
        // More accounts than slots: 2 - 3 is -1, yet the detail says the slots are in use and the
        // value keeps the real 3.
        QTest::newRow("over capacity") << std::optional(QJsonObject{{u"capacity"_s, 2}, {u"occupied"_s, 3}})
                                       << u"3 / 2"_s << u"All slots in use"_s;
        // Only the free count is capped: 2000 - 5 is 1995 and shows as 1000, while the value keeps
        // the full 2000.
        QTest::newRow("free clamps to 1000") << std::optional(QJsonObject{{u"capacity"_s, 2000}, {u"occupied"_s, 5}})
                                             << u"5 / 2000"_s << u"1000 available"_s;
        // Both numbers are cut, not rounded: 3.9 becomes 3 and 1.5 becomes 1, leaving 2. Rounding
        // would show "2 / 4".
        QTest::newRow("fractions truncate") << std::optional(QJsonObject{{u"capacity"_s, 3.9}, {u"occupied"_s, 1.5}})
                                            << u"1 / 3"_s << u"2 available"_s;
        QTest::newRow("texts read as missing") << std::optional(QJsonObject{{u"capacity"_s, u"3"_s}})
                                               << u"0 / 0"_s << u"Slots come with a membership"_s;
    }
    // The name slots can be used for a method only where Qt's lower-case keywords are off, since
    // that macro would otherwise erase it. Hence Q_SLOTS above.
    void slots()
    {
        QFETCH(std::optional<QJsonObject>, summary);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        const Glance glance = slotsGlance(summary);
        QCOMPARE(glance.value, value);
        QCOMPARE(glance.detail, detail);
    }

    void memberSince_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("value");
        QTest::newRow("joined") << QJsonObject{{u"created_at"_s, double(kServerNow)}} << u"Jan 2026"_s;
        // A join time of 0 counts as missing, as with the membership's end, and does not become
        // Jan 1970.
        QTest::newRow("zero") << QJsonObject{{u"created_at"_s, 0}} << u"Not available"_s;
        QTest::newRow("missing") << QJsonObject() << u"Not available"_s;
    }
    void memberSince()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QString, value);
        const Glance glance = memberSinceGlance(member);
        QCOMPARE(glance.label, u"Member since"_s);
        QCOMPARE(glance.value, value);
        QCOMPARE(glance.detail, u"Your Dez account"_s);
        // An empty callback is what makes this glance inert in the tab.
        QVERIFY(!glance.onTap);
    }

    void tradingAccounts_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("summary");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("foot");
        // The first entry has a numeric login and no broker, the second a numeric broker. Numbers
        // must appear as plain digits and a missing broker as the word "Broker".
        QJsonObject mixed{{u"accounts"_s, QJsonArray{account(QJsonValue::Undefined, 55123), account(7, u"881"_s)}}};
        QTest::newRow("not read") << std::optional<QJsonObject>() << u"Reading your accounts…"_s << QStringList()
                                  << QString();
        QTest::newRow("none") << std::optional(summaryOf(0)) << u"No trading account yet"_s << QStringList()
                              << u"Add the broker account you trade with to connect it to the Dez."_s;
        QTest::newRow("one") << std::optional(summaryOf(1)) << u"1 account"_s << QStringList{u"Exness · 1000"_s}
                             << QString();
        // The title counts all five accounts, the rows stop at four, and the foot names the rest:
        // 5 - 4 = 1.
        QTest::newRow("five") << std::optional(summaryOf(5)) << u"5 accounts"_s
                              << QStringList{u"Exness · 1000"_s, u"Exness · 1001"_s, u"Exness · 1002"_s,
                                             u"Exness · 1003"_s}
                              << u"1 more in Trading Accounts"_s;
        QTest::newRow("numbers and missing broker") << std::optional(mixed) << u"2 accounts"_s
                                                    << QStringList{u"Broker · 55123"_s, u"7 · 881"_s} << QString();
    }
    void tradingAccounts()
    {
        QFETCH(std::optional<QJsonObject>, summary);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        QFETCH(QString, foot);
        int managed = 0;
        // The card is never shown; its children exist once the constructor returns. The last flag
        // is the narrow form, which shortens the button to "Manage".
        TradingAccounts card(summary, [&managed] { ++managed; }, false);
        QCOMPARE(card.findChild<DezText *>(u"card-title"_s)->text(), title);
        QCOMPARE(texts(&card, u"trading-account-title"_s), rows);
        // Without a foot there must be no such label at all, so an empty list is expected, not a
        // list holding an empty text.
        QCOMPARE(texts(&card, u"trading-accounts-foot"_s), foot.isEmpty() ? QStringList() : QStringList{foot});
        auto *manage = card.findChild<QPushButton *>(u"trading-accounts-manage"_s);
        QCOMPARE(manage->text(), u"Manage"_s);
        manage->click();
        QCOMPARE(managed, 1);
    }

    void accountState_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        // A live connection outranks any title sent with it, so "Paused" is not shown.
        QTest::newRow("connected") << QJsonObject{{u"connected"_s, true}, {u"title"_s, u"Paused"_s}}
                                   << u"Connected"_s << true;
        QTest::newRow("title") << QJsonObject{{u"connected"_s, u"true"_s}, {u"title"_s, u"Waiting for MT5"_s}}
                               << u"Waiting for MT5"_s << false;
        QTest::newRow("nothing") << QJsonObject() << u"Not connected"_s << false;
    }
    void accountState()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, text);
        QFETCH(bool, green);
        AccountState state(entry);
        QCOMPARE(state.text(), text);
        // Compares two booleans, so rows that are not connected are also checked for not being
        // green.
        QCOMPARE(state.colour() == argb(tone::gainGreen), green);
    }

    void layoutFollowsTheWidthAndKeepsTheSettingsCard()
    {
        auto *settings = new QLineEdit;
        QStringList opened;
        AccountTabInputs inputs{summaryOf(1), {}, [&opened](const QString &path) { opened << path; }};
        AccountTab tab(inputs, settings);
        // 860 is the first wide width and 859, used below, the last narrow one; together they pin
        // the boundary.
        tab.resize(860, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(tab.wide());
        QCOMPARE(tab.findChildren<QWidget *>(u"glance-card"_s).size(), 3);
        QCOMPARE(tab.findChild<QPushButton *>(u"trading-accounts-manage"_s)->text(), u"Manage trading accounts"_s);
        // These pointers belong to the wide form. The switch to rows below replaces the cards, so
        // they must not be used after it.
        const QList<QWidget *> cards = tab.findChildren<QWidget *>(u"glance-card"_s);
        QCOMPARE(cards.at(0)->height(), cards.at(2)->height());
        QTest::mouseClick(cards.at(0), Qt::LeftButton);
        QTest::mouseClick(cards.at(1), Qt::LeftButton);
        QTest::mouseClick(cards.at(2), Qt::LeftButton); // the join date opens nothing
        QCOMPARE(opened, (QStringList{u"/app/billing"_s, u"/app/accounts"_s}));

        settings->setText(u"typed"_s);
        tab.resize(859, 700);
        QVERIFY(!tab.wide());
        // Checked without going back to the event loop: the old cards must leave the child tree
        // during the resize, and a bare deleteLater would still let them be found.
        QVERIFY(tab.findChildren<QWidget *>(u"glance-card"_s).isEmpty());
        QCOMPARE(tab.findChildren<QWidget *>(u"glance-row"_s).size(), 3);
        // Only the two glances that open a page carry a chevron; the join date has none.
        QCOMPARE(tab.findChildren<QWidget *>(u"glance-chevron"_s).size(), 2);
        QCOMPARE(tab.settings(), settings);
        QCOMPARE(settings->text(), u"typed"_s);
        QVERIFY(settings->isVisibleTo(&tab));
    }

    // New figures replace the old in their places, wide or narrow; the settings card, shown
    // already, is never moved (each move styles all of it again) and keeps what was typed.
    // The third figure is the member's chat identity while chat is on and knows it, in both forms,
    // and follows the chat as it is read again.
    void theThirdGlanceFollowsTheChat_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QJsonObject>("home");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        const QJsonObject me{{u"id"_s, u"m1"_s}, {u"name"_s, u"Dara Sok"_s}};
        const QJsonObject on{{u"enabled"_s, true}, {u"me"_s, me}, {u"total"_s, 0}, {u"items"_s, QJsonArray()}};
        // The identity is present but chat is off, so the join date must stay. The unknown answer
        // is the reverse: chat on without an own identity.
        const QJsonObject off{{u"enabled"_s, false}, {u"me"_s, me}, {u"total"_s, 0}, {u"items"_s, QJsonArray()}};
        const QJsonObject unknown{{u"enabled"_s, true}, {u"total"_s, 0}, {u"items"_s, QJsonArray()}};
        QTest::newRow("cards, chat on") << 1000 << on << u"Dara Sok"_s << u"Your profile name and picture"_s;
        QTest::newRow("rows, chat on") << 600 << on << u"Dara Sok"_s << u"Your profile name and picture"_s;
        QTest::newRow("chat off") << 1000 << off << u"Jan 2026"_s << u"Your Dez account"_s;
        QTest::newRow("no own identity") << 600 << unknown << u"Jan 2026"_s << u"Your Dez account"_s;
    }
    void theThirdGlanceFollowsTheChat()
    {
        QFETCH(int, width);
        QFETCH(QJsonObject, home);
        QFETCH(QString, value);
        QFETCH(QString, detail);
        testing::StoreFixture fixture;
        fixture.signIn();
        // Declared before scope, so the chat outlives the scope and the tab inside it when the
        // locals are destroyed in reverse order.
        ChatController chat(fixture.store.get());
        QWidget scope;
        ChatScope::install(&scope, &chat);
        auto *column = new QVBoxLayout(&scope);
        column->setContentsMargins(0, 0, 0, 0);
        auto *tab = new AccountTab(AccountTabInputs{summaryOf(1), QJsonObject{{u"created_at"_s, double(kServerNow)}}, {}},
                                   new QLineEdit);
        column->addWidget(tab);
        scope.resize(width, 700);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QCOMPARE(texts(tab, u"glance-value"_s).value(2), u"Jan 2026"_s);
        // The reply has to be in place before the refresh asks for it. Until then the chat knows
        // no identity, which is why the join date was expected just above.
        fixture.server.routeOnce(u"GET"_s, u"/api/chat"_s, testing::DoubleReply::json(home));
        testing::runTask(chat.refresh());
        // Retries while events run, since the tab may rebuild its glances after the refresh itself
        // is done.
        QTRY_COMPARE(texts(tab, u"glance-value"_s).value(2), value);
        QCOMPARE(texts(tab, u"glance-detail"_s).value(2), detail);
        const QList<ChatAvatar *> avatars = tab->findChildren<ChatAvatar *>();
        QCOMPARE(avatars.size() == 1, value == u"Dara Sok");
        if (!avatars.isEmpty()) {
            QCOMPARE(avatars.first()->look().size, 26.0);
            QCOMPARE(avatars.first()->look().profile->name, u"Dara Sok"_s);
            QVERIFY(avatars.first()->isVisible());
        }
    }

    void newInputsLeaveTheSettingsCardInPlace_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 860;
        QTest::newRow("narrow") << 600;
    }

    void newInputsLeaveTheSettingsCardInPlace()
    {
        QFETCH(int, width);
        auto *settings = new QLineEdit;
        AccountTab tab(AccountTabInputs{std::nullopt, {}, {}}, settings);
        tab.resize(width, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        settings->setText(u"typed"_s);
        // Counts how often the watched widget gets a new parent, and returns false so that each
        // event still reaches it. It is installed after the tab is shown, so the first placement
        // is not counted.
        struct Moves : QObject {
            QObject *watched = nullptr;
            int moves = 0;
            bool eventFilter(QObject *object, QEvent *event) override
            {
                if (object == watched && event->type() == QEvent::ParentChange)
                    ++moves;
                return false;
            }
        } moves;
        moves.watched = settings;
        settings->installEventFilter(&moves);
        // From unread to read. The second call then replaces filled figures, and the single row at
        // the end shows that the rows are replaced, not added up (2 + 1 would be 3).
        tab.setInputs(AccountTabInputs{summaryOf(2), {}, {}});
        QCOMPARE(texts(&tab, u"card-title"_s), QStringList{u"2 accounts"_s});
        QCOMPARE(texts(&tab, u"glance-value"_s).size(), 3);
        tab.setInputs(AccountTabInputs{summaryOf(1), {}, {}});
        QCOMPARE(texts(&tab, u"card-title"_s), QStringList{u"1 account"_s});
        QCOMPARE(moves.moves, 0);
        QCOMPARE(settings->text(), u"typed"_s);
        QVERIFY(settings->isVisible());
        QCOMPARE(tab.findChildren<QWidget *>(u"trading-account-row"_s).size(), 1);
        QVERIFY(tab.findChild<QWidget *>(u"trading-accounts"_s)->isVisible());
    }

    // Made apart, the tab and its settings card take no style until they are placed and shown
    // (a style taken where it was made is taken again where it goes); shown, all of it shows.
    void madeApartItTakesItsStyleWhereItIsShown()
    {
        auto *settings = new QLineEdit;
        auto *tab = new AccountTab(AccountTabInputs{summaryOf(1), {}, {}}, settings);
        const QList<QWidget *> made = tab->findChildren<QWidget *>();
        // Qt sets this attribute when a widget is first polished, so none may have it before the
        // tab has a place.
        QVERIFY(std::none_of(made.cbegin(), made.cend(), [](QWidget *w) { return w->testAttribute(Qt::WA_WState_Polished); }));
        QWidget window;
        installDezTheme(&window, dezTheme(false));
        auto *column = new QVBoxLayout(&window);
        column->addWidget(tab);
        // Leaves the tab over 860 wide after the layout's margins, so the three glances come as
        // cards.
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(settings->isVisible());
        QCOMPARE(tab->findChildren<QWidget *>(u"glance-card"_s).size(), 3);
        for (QWidget *card : tab->findChildren<QWidget *>(u"glance-card"_s))
            QVERIFY(card->isVisible());
        QVERIFY(tab->findChild<QWidget *>(u"trading-accounts"_s)->isVisible());
    }

    void hairlineTakesTheThemeLine()
    {
        QWidget dark;
        installDezTheme(&dark, dezTheme(true));
        // The colour is read through the parent and needs no showing. The line below has no parent
        // and so no installed theme, and takes the other line colour.
        auto *line = new Hairline(&dark);
        QCOMPARE(line->colour(), argb(0xFF2A2E39));
        QCOMPARE(Hairline().colour(), argb(0xFFE0E3EB));
    }
};

DEZ_TEST_MAIN(AccountTabTest)
#include "account_tab_test.moc"
