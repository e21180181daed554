/*
 * Checks the affiliate page and the bank details page by running them against a test server and
 * reading back what they show and send. AffiliateFixture signs in, installs the routes with a
 * prepared answer or payout profile, and builds the page; showing a page or calling load() then
 * starts its first request. Widgets are looked up by object name, so those names are part of what
 * the tests rely on. One-off replies queued with routeOnce stand in front of the fixture's routes
 * for a single request. The clipboard, URL launcher, picture chooser and Qt message handler are
 * process-wide, so a slot that replaces one also puts it back.
 */
#include "kelvaro_workspace/ui/shop/affiliates_page.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "platform/clipboard_text.h"
#include "platform/url_launcher.h"
#include "testing/routes/affiliate_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for the polling macros. They return as soon as their condition
// holds, so a passing test does not wait this long.
constexpr int kWait = 30000;
// The paths are written out here instead of taken from the pages' kPath, so a page that changes
// its path no longer meets the replies and counts set up with these.
const QString kAffiliates = u"/api/affiliates"_s;
const QString kPayout = u"/api/affiliates/payout-details"_s;

class AffiliateLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool opens = true;
    QCoro::Task<bool> open(QUrl url) override
    {
        // Recorded before the result is given, so an opening that is refused still shows up in the
        // list.
        opened.append(url);
        co_return opens;
    }
};

class AffiliateClipboard : public ClipboardText {
public:
    QStringList written;
    bool fails = false;
    QCoro::Task<> write(QString text) override
    {
        // Thrown inside a coroutine, so the Failure reaches the caller when it awaits the task.
        // Nothing is added to written in that case.
        if (fails)
            throw Failure(u"No clipboard."_s);
        written.append(text);
        co_return;
    }
};

// Global because a Qt message handler is a plain function pointer and cannot carry a capture.
QStringList g_affiliateMessages;
void keepAffiliateMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_affiliateMessages.append(message);
}

// A coroutine that takes its path by value, so the coroutine frame owns the string. The chooser
// lambdas only call it and are not coroutines themselves, so the task does not depend on their
// captures staying alive.
QCoro::Task<QString> givePath(QString path)
{
    co_return path;
}

// Member order matters: destruction runs backwards, so the page goes first, then the routes, and
// last the store and server that both of them use.
struct AffiliateFixture {
    StoreFixture f;
    std::unique_ptr<AffiliateRoutes> routes;
    std::unique_ptr<AffiliatesPage> page;

    explicit AffiliateFixture(QJsonObject answer = {}, QJsonObject profile = {})
    {
        // Signing in and installing the routes come before the page is built, so they are ready
        // when showing it sends the first GET.
        f.signIn();
        AffiliateState state;
        state.answer = std::move(answer);
        state.profile = std::move(profile);
        routes = std::make_unique<AffiliateRoutes>(f.server, std::move(state));
        page = std::make_unique<AffiliatesPage>(f.store->api());
    }
    void open()
    {
        page->resize(900, 1400);
        page->show();
        // Either outcome ends the wait: an answer after a good load, or a message after a failed
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(page->answer() || page->message(), kWait);
    }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Searches the whole widget tree at each call and gives null when the name is absent.
        // Tests use that null to prove that a section or button is not there, and look widgets up
        // again after a reload.
        return page->findChild<T *>(name);
    }
    QString text(const QString &name) const
    {
        auto *t = find<DezText>(name);
        // A missing label reads as an empty string, so comparing it with expected text fails the
        // check instead of dereferencing null.
        return t ? t->text() : QString();
    }
};

QJsonObject activeAnswer(const QString &coupon = u"SOKDARA10"_s)
{
    // The approved amount includes the part already due: 5000 cents approved with 2000 due leaves
    // 3000 scheduled, so the page shows $30.00, $20.00 and $10.00 paid.
    return QJsonObject{{u"affiliate"_s, QJsonObject{{u"status"_s, u"active"_s}, {u"coupon"_s, coupon}}},
                       {u"totals"_s, QJsonArray{QJsonObject{{u"status"_s, u"approved"_s}, {u"amountCents"_s, 5000},
                                                            {u"dueAmountCents"_s, 2000}},
                                                QJsonObject{{u"status"_s, u"paid"_s}, {u"amountCents"_s, 1000}}}},
                       {u"earnings"_s, QJsonArray{}}};
}

// A PNG-signed file of the given size in a temporary folder.
QString fileOf(const QTemporaryDir &dir, const QString &name, QByteArray head, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Pads a short head with zero bytes and cuts a long one, so the file has exactly the wanted
    // size. "GIF89a" with size 600 becomes 6 bytes of text and 594 zeros. The head decides the
    // file type, whatever the file is called.
    if (head.size() < size)
        head.append(QByteArray(size - head.size(), '\0'));
    file.write(head.left(size));
    return path;
}

// A real picture that decodes, unlike the padded files from fileOf. The fill is needed because a
// new QImage starts with uninitialised pixels.
QByteArray smallPng()
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Has no qrDataUrl, so a form filled from it can pass its field checks and still lack a picture.
const QJsonObject kProfile{{u"id"_s, u"payout-7"_s}, {u"bankName"_s, u"ABA Bank"_s}, {u"accountName"_s, u"SOK DARA"_s},
                           {u"accountNumber"_s, u"000 123 456"_s}, {u"currency"_s, u""_s}};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Slots that need a page build their own fixture, so answers and logged
// requests do not carry over from one to the next.
class AffiliatesPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fonts come first because later slots compare label positions and widths. If this check
    // fails, Qt Test runs none of the other slots.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void sectionsFollowTheAffiliateRecord_data()
    {
        // The button column names the one action button that may exist for the row; an empty name
        // means that none of the three may. The paused row carries a coupon on purpose: a coupon
        // alone must not bring the copy button.
        QTest::addColumn<QJsonObject>("affiliate");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("commissions");
        QTest::newRow("none") << QJsonObject{}
                              << u"Approved Kelvaro Dez members can apply to join the affiliate program."_s
                              << u"affiliates-apply"_s << false;
        QTest::newRow("requested") << QJsonObject{{u"status"_s, u"requested"_s}}
                                   << u"Your application is waiting for the program owner\u2019s approval."_s << QString() << true;
        QTest::newRow("paused") << QJsonObject{{u"status"_s, u"paused"_s}, {u"coupon"_s, u"X"_s}}
                                << u"Your affiliate account is paused."_s << QString() << true;
        QTest::newRow("active, no coupon") << QJsonObject{{u"status"_s, u"active"_s}}
                                           << u"Share your code for eligible memberships, renewals and account slots."_s
                                           << u"affiliates-generate"_s << true;
        QTest::newRow("active, coupon") << QJsonObject{{u"status"_s, u"active"_s}, {u"coupon"_s, u"DEZ5"_s}}
                                        << u"Share your code for eligible memberships, renewals and account slots."_s
                                        << u"affiliates-copy-coupon"_s << true;
    }
    void sectionsFollowTheAffiliateRecord()
    {
        QFETCH(QJsonObject, affiliate);
        QFETCH(QString, status);
        QFETCH(QString, button);
        QFETCH(bool, commissions);
        // The same link is given in every row, since the broker sections must appear whatever the
        // affiliate's status, even with no affiliate record.
        const QJsonArray links{QJsonObject{{u"brokerId"_s, u"exness"_s}, {u"url"_s, u"https://one.exness.example/a/1"_s}}};
        AffiliateFixture a(QJsonObject{{u"affiliate"_s, affiliate}, {u"brokerLinks"_s, links}});
        a.open();
        QCOMPARE(a.text(u"affiliates-status"_s), status);
        // Checks presence and absence together: each of the three buttons must exist exactly when
        // it is the row's expected one.
        for (const QString &name : {u"affiliates-apply"_s, u"affiliates-generate"_s, u"affiliates-copy-coupon"_s})
            QCOMPARE(bool(a.find(name)), name == button);
        QCOMPARE(bool(a.find(u"affiliates-commissions"_s)), commissions);
        QCOMPARE(bool(a.find(u"affiliates-earnings"_s)), commissions);
        QVERIFY(a.find(u"affiliates-broker"_s));
        QVERIFY(a.find(u"affiliates-rebates"_s));
        // Only this row has the button; in the others the lookup gives null and must not be
        // dereferenced.
        if (button == u"affiliates-copy-coupon")
            QCOMPARE(a.find<QPushButton>(button)->text(), u"Copy DEZ5"_s);
    }

    void commissionFiguresAndPayoutLine()
    {
        AffiliateFixture a(activeAnswer());
        a.open();
        QCOMPARE(a.text(u"affiliates-scheduled"_s), u"$30.00"_s);
        QCOMPARE(a.text(u"affiliates-due"_s), u"$20.00"_s);
        QCOMPARE(a.text(u"affiliates-paid"_s), u"$10.00"_s);
        QCOMPARE(a.text(u"affiliates-payout-line"_s), u"A bank payout is due."_s);
        QCOMPARE(a.text(u"affiliates-no-earnings"_s), u"No earnings yet."_s);
        // Side by side while there is room, wrapping when narrow, never cut by the card.
        const auto placed = [&a](const QString &figure) {
            // Measures afresh at each call, in the card's coordinates, so the polling check below
            // sees the new layout. mapTo needs the card to be an ancestor of the label.
            auto *amount = a.find<DezText>(u"affiliates-"_s + figure);
            return QRect(amount->mapTo(a.find(u"affiliates-commissions"_s), QPoint(0, 0)), amount->size());
        };
        QCOMPARE(placed(u"paid"_s).top(), placed(u"scheduled"_s).top());
        a.page->resize(300, 1400);
        // The new layout arrives through the event loop after the resize, hence the polling. A
        // larger top means that the paid figure has moved to a lower line.
        QTRY_VERIFY_WITH_TIMEOUT(placed(u"paid"_s).top() > placed(u"scheduled"_s).top(), kWait);
        // QRect::right() is the last pixel inside the rectangle, so strictly less is the right
        // test: in a card 260 wide, 259 still fits.
        QVERIFY(placed(u"paid"_s).right() < a.find(u"affiliates-commissions"_s)->width());

        const QJsonObject none{{u"totals"_s, QJsonArray{}}};
        QCOMPARE(AffiliatesPage::payoutLine(none), u"Next payout \u2014"_s);
        // 22:13 UTC on 14 November is 05:13 on the 15th in UTC+7, so the expected text names the
        // 15th.
        const qint64 at = QDateTime(QDate(2023, 11, 14), QTime(22, 13), QTimeZone::utc()).toMSecsSinceEpoch();
        QJsonObject scheduled{{u"payoutSchedule"_s, QJsonObject{{u"nextAt"_s, at}}}};
        QCOMPARE(AffiliatesPage::payoutLine(scheduled), u"Next payout Nov 15, 2023"_s);
        // A payout whose dueAt is not a number is passed over, and the line falls back to the
        // schedule's nextAt instead of showing a dash.
        scheduled.insert(u"payouts"_s, QJsonArray{QJsonObject{{u"dueAt"_s, u"soon"_s}}});
        QCOMPARE(AffiliatesPage::payoutLine(scheduled), u"Next payout Nov 15, 2023"_s);
    }

    void payoutDates_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("date");
        const qint64 late = QDateTime(QDate(2023, 11, 14), QTime(22, 13), QTimeZone::utc()).toMSecsSinceEpoch();
        // The added 0.9 shows that a fraction of a millisecond is accepted and does not change the
        // date.
        QTest::newRow("22:13 UTC is the next day in Phnom Penh") << QJsonValue(double(late) + 0.9) << u"Nov 15, 2023"_s;
        // The other side of the day boundary: 16:59 UTC is 23:59 in UTC+7, one minute before the
        // date changes.
        QTest::newRow("16:59 UTC is the same day")
            << QJsonValue(QDateTime(QDate(2023, 11, 14), QTime(16, 59), QTimeZone::utc()).toMSecsSinceEpoch())
            << u"Nov 14, 2023"_s;
        // The JSON type counts, not the content: the same instant written as a string gives a
        // dash.
        QTest::newRow("digits as text") << QJsonValue(QString::number(late)) << u"\u2014"_s;
        QTest::newRow("missing") << QJsonValue() << u"\u2014"_s;
        // Finite, yet far beyond the range of a 64-bit integer, so it has to be turned away before
        // any conversion to whole milliseconds.
        QTest::newRow("out of any calendar") << QJsonValue(1e300) << u"\u2014"_s;
    }
    void payoutDates()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, date);
        QCOMPARE(AffiliatesPage::payoutDate(value), date);
    }

    // The date pattern is the locale's own for an abbreviated month, the day and the year.
    void payoutDatesFollowTheLocale_data()
    {
        // One instant for all rows; only the order of the parts, the punctuation and the month's
        // spelling change with the locale.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << u"Nov 15, 2023"_s;
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << u"15. Nov. 2023"_s;
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << u"15 nov. 2023"_s;
        QTest::newRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << u"15 Nov 2023"_s;
    }
    void payoutDatesFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        const qint64 late = QDateTime(QDate(2023, 11, 14), QTime(22, 13), QTimeZone::utc()).toMSecsSinceEpoch();
        QCOMPARE(AffiliatesPage::payoutDate(QJsonValue(double(late)), locale), date);
    }

    void earningLabels_data()
    {
        QTest::addColumn<QJsonObject>("earning");
        QTest::addColumn<QString>("label");
        // These two rows fix the boundary against a serverTime of 500: a payout date equal to it
        // is already due, one millisecond later is still scheduled.
        QTest::newRow("approved, due now") << QJsonObject{{u"status"_s, u"approved"_s}, {u"payoutDueAt"_s, 500}} << u"Due"_s;
        QTest::newRow("approved, later") << QJsonObject{{u"status"_s, u"approved"_s}, {u"payoutDueAt"_s, 501}} << u"Scheduled"_s;
        QTest::newRow("approved, no date") << QJsonObject{{u"status"_s, u"approved"_s}} << u"Scheduled"_s;
        QTest::newRow("paid") << QJsonObject{{u"status"_s, u"paid"_s}} << u"Paid"_s;
        QTest::newRow("void") << QJsonObject{{u"status"_s, u"void"_s}} << u"Voided"_s;
        // A status the page has no label for is shown as it came, while one that is not text, such
        // as the list below, becomes a dash.
        QTest::newRow("other") << QJsonObject{{u"status"_s, u"held"_s}} << u"held"_s;
        QTest::newRow("empty") << QJsonObject{{u"status"_s, u""_s}} << u"\u2014"_s;
        QTest::newRow("a list") << QJsonObject{{u"status"_s, QJsonArray{}}} << u"\u2014"_s;
    }
    void earningLabels()
    {
        QFETCH(QJsonObject, earning);
        QFETCH(QString, label);
        // The comparison uses the server's time. Against the device clock both 500 and 501 would
        // lie far in the past, and the "later" row would wrongly read as due.
        const QJsonObject answer{{u"payoutSchedule"_s, QJsonObject{{u"serverTime"_s, 500}}}};
        QCOMPARE(AffiliatesPage::earningStatus(earning, answer), label);
    }

    void earningRowsShowAmountsAndDates()
    {
        QJsonObject answer = activeAnswer();
        const qint64 at = QDateTime(QDate(2023, 11, 14), QTime(22, 13), QTimeZone::utc()).toMSecsSinceEpoch();
        // The amount is text on purpose: it must show as $0.00, not be read as 12 cents.
        answer.insert(u"earnings"_s, QJsonArray{QJsonObject{{u"amountCents"_s, u"12"_s}, {u"createdAt"_s, at},
                                                            {u"payoutDueAt"_s, at}, {u"status"_s, u"paid"_s}}});
        AffiliateFixture a(answer);
        a.open();
        QCOMPARE(a.text(u"affiliates-earning-amount"_s), u"$0.00"_s);
        QCOMPARE(a.text(u"affiliates-earning-dates"_s), u"Nov 15, 2023 \u00B7 Payout Nov 15, 2023"_s);
        QCOMPARE(a.text(u"affiliates-earning-status"_s), u"Paid"_s);
        // The status stands at the row's end, inside the card, also on a narrow page.
        a.page->resize(340, 1400);
        auto *card = a.find(u"affiliates-earnings"_s);
        auto *status = a.find<DezText>(u"affiliates-earning-status"_s);
        // Waits until the card has shrunk to at most 300 pixels; before that, the check on the
        // status could pass on the old, wide layout.
        QTRY_VERIFY_WITH_TIMEOUT(card->width() <= 340 - 40, kWait);
        // The mapped point lies one past the label's last pixel, so here being equal to the card's
        // width still counts as inside.
        QVERIFY(status->mapTo(card, QPoint(status->width(), 0)).x() <= card->width());
    }

    void onlyHttpsBrokerLinksWithAHost()
    {
        // The first three entries each fail for a different reason: the scheme is not https, the
        // single slash leaves the URL without a host, and the address is not a string.
        const QJsonObject answer{{u"brokerLinks"_s,
                                  QJsonArray{QJsonObject{{u"url"_s, u"http://broker.example/a"_s}},
                                             QJsonObject{{u"url"_s, u"https:/no-host"_s}},
                                             QJsonObject{{u"url"_s, 5}},
                                             QJsonObject{{u"url"_s, u"https://other.example/r?ib=1"_s}, {u"brokerId"_s, u"vantage"_s}},
                                             QJsonObject{{u"url"_s, u"https://exness.example/a/9"_s}, {u"brokerId"_s, u"exness"_s}}}}};
        const auto links = AffiliatesPage::brokerLinks(answer);
        QCOMPARE(links.size(), 2);
        // A broker id without a title of its own gets the general one. The results keep the
        // answer's order, so this link stays ahead of the Exness one.
        QCOMPARE(links.at(0).first, u"Broker sub-IB link"_s);
        QCOMPARE(links.at(1).first, u"Exness sub-IB link"_s);
        QCOMPARE(links.at(1).second, QUrl(u"https://exness.example/a/9"_s));
    }

    void aFailedLoadKeepsTheAnswer()
    {
        AffiliateFixture a(activeAnswer());
        a.open();
        // Queued after open(), so the first GET has already been answered and the 503 meets the
        // load below. It serves once, which lets the later refresh click succeed.
        a.f.server.routeOnce(u"GET"_s, kAffiliates, DoubleReply::json(QJsonObject{{u"error"_s, u"Try later."_s}}, 503));
        runTask(a.page->load());
        QCOMPARE(a.page->message().value_or(QString()), u"Try later."_s);
        QVERIFY(a.page->answer());
        QVERIFY(a.find(u"affiliates-commissions"_s));
        QCOMPARE(a.text(u"affiliates-message"_s), u"Try later."_s);
        a.find<QPushButton>(u"affiliates-refresh"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!a.page->message() && !a.page->busy(), kWait);
        QVERIFY(!a.find(u"affiliates-update"_s));
    }

    void actionsReplaceTheAnswerAndOneRunsAtATime()
    {
        AffiliateFixture a{QJsonObject{}};
        a.open();
        // The held reply keeps the action in flight until releaseAll(), so the busy state can be
        // examined without a race.
        a.f.server.routeOnce(u"POST"_s, kAffiliates,
                             DoubleReply::json(QJsonObject{{u"affiliate"_s, QJsonObject{{u"status"_s, u"requested"_s}}}}).held());
        a.find<QPushButton>(u"affiliates-apply"_s)->click();
        // Waits for the POST to reach the server, so the checks that follow run while the action
        // is truly pending.
        QTRY_COMPARE_WITH_TIMEOUT(a.f.server.heldCount(), 1, kWait);
        QVERIFY(a.page->busy());
        QVERIFY(a.find(u"affiliates-progress"_s));
        QVERIFY(!a.find<QPushButton>(u"affiliates-apply"_s)->isEnabled());
        runTask(a.page->load()); // a pull while the action runs starts nothing
        // The single GET is the one from opening the page; a second would mean that load() had not
        // respected the running action.
        QCOMPARE(a.f.server.count(u"GET"_s, kAffiliates), 1);
        a.f.server.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(!a.page->busy(), kWait);
        // The POST is still the last request, so the new status below comes from the action's own
        // reply and not from another GET.
        QCOMPARE(a.f.server.requests(kAffiliates).last().json(), (QJsonObject{{u"action"_s, u"apply"_s}}));
        QCOMPARE(a.text(u"affiliates-status"_s), u"Your application is waiting for the program owner\u2019s approval."_s);
    }

    void copyingAndOpeningSayWhatHappened()
    {
        // Shared ownership lets the test go on reading and switching the doubles after handing
        // them over. They are set before any button is clicked.
        auto clipboard = std::make_shared<AffiliateClipboard>();
        auto launcher = std::make_shared<AffiliateLauncher>();
        setClipboardText(clipboard);
        setUrlLauncher(launcher);
        QJsonObject answer = activeAnswer();
        answer.insert(u"brokerLinks"_s, QJsonArray{QJsonObject{{u"url"_s, u"https://exness.example/a/9"_s}, {u"brokerId"_s, u"exness"_s}}});
        AffiliateFixture a(answer);
        a.open();
        // Both copy buttons carry the copy icon.
        QVERIFY(!a.find<QPushButton>(u"affiliates-copy-coupon"_s)->icon().isNull());
        QVERIFY(!a.find<QPushButton>(u"affiliates-copy-link"_s)->icon().isNull());
        a.find<QPushButton>(u"affiliates-copy-coupon"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(a.page->notice(), u"Coupon copied."_s, kWait);
        QCOMPARE(clipboard->written, QStringList{u"SOKDARA10"_s});
        a.find<QPushButton>(u"affiliates-copy-link"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(a.page->notice(), u"Broker link copied."_s, kWait);
        launcher->opens = false;
        a.find<QPushButton>(u"affiliates-open-broker"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(a.page->notice(), u"Could not open the broker link."_s, kWait);
        QCOMPARE(launcher->opened, QList<QUrl>{QUrl(u"https://exness.example/a/9"_s)});
        // The notice from the refused opening is still on show and serves as a marker: a copy that
        // announced anything would replace it. The Failure must also stay inside copy() and not
        // reach runTask.
        clipboard->fails = true;
        runTask(a.page->copy(u"x"_s, u"Coupon"_s));
        QCOMPARE(a.page->notice(), u"Could not open the broker link."_s); // a refused copy tells nothing
        setClipboardText(nullptr);
        setUrlLauncher(nullptr);
    }

    void bankDetailsLoadAndValidate()
    {
        AffiliateFixture a(activeAnswer(), kProfile);
        BankDetailsPage bank(a.f.store->api());
        // The page counts as busy from construction, before any request. isVisibleTo is used
        // because the window is not shown yet, which would make isVisible() false for any child.
        QVERIFY(bank.busy());
        QVERIFY(!bank.findChild<QWidget *>(u"bank-form"_s)->isVisibleTo(&bank));
        // Showing the page is what starts the load here; the test does not call load() itself.
        bank.show();
        QTRY_VERIFY_WITH_TIMEOUT(bank.loaded() && !bank.busy(), kWait);
        QCOMPARE(bank.field(u"bankName"_s)->text(), u"ABA Bank"_s);
        QCOMPARE(bank.field(u"currency"_s)->text(), u"USD"_s);
        QCOMPARE(bank.field(u"currency"_s)->maxLength(), 3);
        QCOMPARE(bank.savedId().value_or(QString()), u"payout-7"_s);
        QCOMPARE(bank.findChild<QPushButton *>(u"bank-choose-qr"_s)->text(), u"Choose bank QR"_s);

        // A name of spaces counts as missing, and the message appears under that field alone.
        bank.field(u"accountName"_s)->setText(u"   "_s);
        runTask(bank.save());
        QCOMPARE(bank.fieldError(u"accountName"_s), u"Enter account holder."_s);
        QVERIFY(bank.fieldError(u"bankName"_s).isEmpty());
        bank.field(u"accountName"_s)->setText(u"SOK DARA"_s);
        runTask(bank.save());
        // With the fields in order, the missing picture is the next obstacle. It is reported as
        // the page's error, and neither attempt has sent a POST.
        QCOMPARE(bank.error().value_or(QString()), u"Choose your bank QR image."_s);
        QCOMPARE(a.f.server.count(u"POST"_s, kPayout), 0);
    }

    void bankQrPictures_data()
    {
        // The size values are cast to qint64 because Qt Test requires row data to have exactly the
        // column's type.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("kind");
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        // The limit is inclusive: 512000 bytes pass and 512001 do not.
        QTest::newRow("PNG at the limit") << png << qint64(512000) << true << u"png"_s;
        QTest::newRow("PNG one byte over") << png << qint64(512001) << false << QString();
        QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0", 4) << qint64(4) << true << u"jpeg"_s;
        QTest::newRow("GIF") << QByteArray("GIF89a") << qint64(600) << false << QString();
        // A bare signature is too short: a PNG of just its 8 signature bytes and a JPEG of 3 bytes
        // are refused, while the JPEG of 4 bytes above is taken.
        QTest::newRow("PNG of 8 bytes") << png << qint64(8) << false << QString();
        QTest::newRow("JPEG of 3 bytes") << QByteArray("\xFF\xD8\xFF", 3) << qint64(3) << false << QString();
    }
    void bankQrPictures()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = fileOf(dir, u"qr.bin"_s, head, size);
        setBankQrChooser([path](QWidget *) { return givePath(path); });
        // The profile starts with a picture, so the refused rows can show that a bad choice leaves
        // the earlier one in place.
        AffiliateFixture a(activeAnswer(), QJsonObject{{u"id"_s, u"p1"_s}, {u"qrDataUrl"_s, u"data:image/png;base64,AAAA"_s}});
        BankDetailsPage bank(a.f.store->api());
        runTask(bank.load());
        const std::optional<QString> before = bank.qrDataUrl();
        runTask(bank.chooseQr());
        // Restored before the checks, because a failed check or the return for refused files
        // leaves the slot early.
        setBankQrChooser({});
        QVERIFY(!bank.picking());
        if (!taken) {
            QCOMPARE(bank.error().value_or(QString()), BankDetailsPage::kPictureRefused);
            QCOMPARE(bank.qrDataUrl(), before);
            return;
        }
        QVERIFY(!bank.error());
        // The file is named qr.bin in all rows, so the type in the data address has to come from
        // the bytes and not from the extension.
        QVERIFY(bank.qrDataUrl()->startsWith(u"data:image/"_s + kind + u";base64,"_s));
        QCOMPARE(BankDetailsPage::pictureBytes(*bank.qrDataUrl()).size(), size);
        // The bytes are not a readable picture: the page says so in its place.
        QVERIFY(bank.findChild<QWidget *>(u"bank-qr-unreadable"_s));
        QCOMPARE(bank.findChild<QPushButton *>(u"bank-choose-qr"_s)->text(), u"Replace bank QR"_s);
    }

    void savingSendsTheDetailsOnceAndNeverLogsThem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"qr.png"_s);
        {
            // The inner scope closes the file, so its bytes are written out before the page reads
            // it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(smallPng());
        }
        setBankQrChooser([path](QWidget *) { return givePath(path); });
        AffiliateFixture a(activeAnswer());
        BankDetailsPage bank(a.f.store->api());
        g_affiliateMessages.clear();
        // Installed before the load, so the messages of loading, choosing, saving and the refused
        // save are all collected.
        const QtMessageHandler previous = qInstallMessageHandler(keepAffiliateMessage);
        runTask(bank.load());
        QCOMPARE(bank.field(u"currency"_s)->text(), u"USD"_s);
        QVERIFY(!bank.savedId());
        // The surrounding spaces must be gone from what is sent: the body below carries "ABA
        // Bank".
        bank.field(u"bankName"_s)->setText(u"  ABA Bank "_s);
        bank.field(u"accountName"_s)->setText(u"SOK DARA"_s);
        bank.field(u"accountNumber"_s)->setText(u"000 987 654"_s);
        bank.field(u"currency"_s)->setText(u"khr"_s);
        runTask(bank.chooseQr());
        QVERIFY(bank.findChild<QWidget *>(u"bank-qr"_s));
        runTask(bank.save());
        QCOMPARE(bank.notice().value_or(QString()), u"Bank details and QR saved."_s);
        QCOMPARE(a.routes->state().saves.size(), 1);
        const QJsonObject sent = a.routes->state().saves.first();
        QCOMPARE(sent.value(u"bankName"_s), QJsonValue(u"ABA Bank"_s));
        QCOMPARE(sent.value(u"currency"_s), QJsonValue(u"khr"_s)); // as typed, not upper-cased
        // A first save sends previousId as an explicit null. A left-out key would read as
        // undefined, which does not equal null.
        QCOMPARE(sent.value(u"previousId"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(sent.value(u"qrDataUrl"_s), QJsonValue(*bank.qrDataUrl()));
        QCOMPARE(bank.savedId().value_or(QString()), u"payout-1"_s);
        // The body is written in the form's order.
        QList<LoggedRequest> posts = a.f.server.requests(kPayout);
        // The log for this path also holds the GET from loading, so only the POST is kept.
        posts.removeIf([](const LoggedRequest &r) { return r.method != u"POST"; });
        QCOMPARE(posts.size(), 1);
        // The order is read from the raw body because QJsonObject sorts its keys and would hide
        // the order sent.
        QCOMPARE(JsonKeyOrder::read(posts.first().body).keys(QString()),
                 (QStringList{u"bankName"_s, u"accountName"_s, u"accountNumber"_s, u"currency"_s, u"qrDataUrl"_s,
                              u"previousId"_s}));

        runTask(bank.save());
        // The id returned by the first save becomes previousId in the next one.
        QCOMPARE(a.routes->state().saves.last().value(u"previousId"_s), QJsonValue(u"payout-1"_s));
        // A refused save must replace the earlier success notice with the server's error and offer
        // the reload button.
        a.f.server.routeOnce(u"POST"_s, kPayout, DoubleReply::json(QJsonObject{{u"error"_s, u"Bank refused."_s}}, 422));
        runTask(bank.save());
        QCOMPARE(bank.error().value_or(QString()), u"Bank refused."_s);
        QVERIFY(!bank.notice());
        QVERIFY(bank.findChild<QPushButton *>(u"bank-reload"_s));
        // Put back before the loop below, which walks the very list that the handler would append
        // to.
        qInstallMessageHandler(previous);
        setBankQrChooser({});
        for (const QString &message : std::as_const(g_affiliateMessages))
            for (const QString &secret : {u"000 987 654"_s, u"SOK DARA"_s, u"base64"_s})
                QVERIFY2(!message.contains(secret), qPrintable(message));
    }

    void aFailedFirstLoadLeavesOnlyReload()
    {
        AffiliateFixture a(activeAnswer());
        // Serves one request only, so the click on reload reaches the fixture's own route and
        // succeeds.
        a.f.server.routeOnce(u"GET"_s, kPayout, DoubleReply::json(QJsonObject{{u"error"_s, u"Locked."_s}}, 423));
        BankDetailsPage bank(a.f.store->api());
        runTask(bank.load());
        QCOMPARE(bank.error().value_or(QString()), u"Locked."_s);
        QVERIFY(!bank.loaded());
        // The form stays hidden after a failed first load, since no details were read to fill it.
        QVERIFY(!bank.findChild<QWidget *>(u"bank-form"_s)->isVisibleTo(&bank));
        auto *reload = bank.findChild<QPushButton *>(u"bank-reload"_s);
        QVERIFY(reload && reload->isEnabled());
        reload->click();
        QTRY_VERIFY_WITH_TIMEOUT(bank.loaded() && !bank.busy(), kWait);
        QVERIFY(!bank.error());
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a source
// file; without it the class's meta-object code would be missing at link time.
DEZ_TEST_MAIN(AffiliatesPageTest)
#include "affiliates_page_test.moc"
