/*
 * Tests the accounts list and the more page of NativePage, along with the one-line connection
 * text, against a store whose server answers are scripted. The fixture scripts the billing answer,
 * signs in and builds the page inside a host widget; the tests then find widgets by object name,
 * click them and read the result back from the store or the list of opened pages. Widgets that
 * depend on a read are awaited with the QTRY macros, while those built at once are checked
 * directly.
 */
#include "kelvaro_workspace/ui/pages/native_page.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The four standard fields are inserted last, so they replace any field of the same name in extra.
// Extra is for further fields such as connected.
QJsonObject listedAccount(const QString &id, const QString &login, const QString &status, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("login"), login);
    extra.insert(QStringLiteral("broker"), QStringLiteral("Exness"));
    extra.insert(QStringLiteral("status"), status);
    return extra;
}

// The host is declared after the store fixture and owns the page, so the page is destroyed while
// the store it was given still exists.
struct ListsFixture {
    StoreFixture f;
    QWidget host;
    NativePage *page = nullptr;
    QList<DezPage> opened;

    explicit ListsFixture(QJsonArray accounts = {})
    {
        // The billing answer is in place before the sign-in, so no read that follows it can miss
        // the accounts.
        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/billing"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("accounts"), accounts}}));
        f.signIn(QStringLiteral("acc-1"));
        host.resize(390, 900);
    }
    void open(DezPage which, bool phone)
    {
        // The arrangement is marked on the host first because the page is built as its child on
        // the next line and must find the mark by then.
        markPhoneArrangement(&host, phone);
        page = new NativePage(f.store.get(), which, true, true, [this](DezPage p) { opened.append(p); }, &host);
        // The host has no layout, so the page has to be given the host's 390 by 900 itself.
        page->resize(host.size());
        host.show();
        page->show();
    }
    QString textOf(QWidget *inside, const QString &name) const
    {
        // A missing text gives an empty string, which fails the caller's comparison instead of
        // crashing. The widget searched must not be null.
        auto *t = inside->findChild<DezText *>(name);
        return t ? t->text() : QString();
    }
    static void tap(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
    }
};

} // namespace

class NativePageListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle is a single instance for the whole run, so it is reset on both sides of each
    // test and no state carries over.
    void init() { AppLifecycle::instance().reset(); }
    void cleanup() { AppLifecycle::instance().reset(); }
    void theConnectionLineFollowsTheConfirmation_data();
    void theConnectionLineFollowsTheConfirmation();
    void everyAccountIsListedWithItsStatusAndHistory();
    void noAccountsAsksForOne();
    void theMorePageListsItsRowsOnPhones();
    void theMorePageInTheSampleLeavesThePreview();
    void theMorePageOnTheDesktopIsTheDirectory();
};

void NativePageListsTest::theConnectionLineFollowsTheConfirmation_data()
{
    QTest::addColumn<QJsonObject>("account");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("line");
    const QJsonObject on{{QStringLiteral("connected"), 1}};
    // Without a confirmation the stored connected value of 1 is not shown as fact; the failed flag
    // alone picks between these two texts.
    QTest::newRow("unconfirmed") << on << false << false << QStringLiteral("Checking current connection…");
    QTest::newRow("unconfirmed, read failed") << on << false << true << QStringLiteral("Connection status unavailable · refresh to check");
    // Connected 1 without a connection_state is still no proof of a connection, so the line says
    // it is being checked.
    QTest::newRow("connected, no state") << on << true << false << QStringLiteral("Connection: Checking connection");
    QTest::newRow("empty state") << QJsonObject{{QStringLiteral("connected"), 0}, {QStringLiteral("connection_state"), QString()}} << true << false
                                 << QStringLiteral("Connection: Not connected");
    // A state named by the server is shown word for word after the prefix.
    QTest::newRow("server's state") << QJsonObject{{QStringLiteral("connected"), 1}, {QStringLiteral("connection_state"), QStringLiteral("Online")}}
                                    << true << false << QStringLiteral("Connection: Online");
}

void NativePageListsTest::theConnectionLineFollowsTheConfirmation()
{
    QFETCH(QJsonObject, account);
    QFETCH(bool, confirmed);
    QFETCH(bool, failed);
    QFETCH(QString, line);
    QCOMPARE(accountConnectionLine(account, confirmed, failed), line);
}

void NativePageListsTest::everyAccountIsListedWithItsStatusAndHistory()
{
    // The first account has connected but no connection_state, which is why its card is expected
    // to say that the connection is being checked.
    ListsFixture x({listedAccount(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved"), {{QStringLiteral("connected"), 1}}),
                    listedAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("pending"))});
    x.open(DezPage::accounts, true);
    QTRY_VERIFY(x.page->connectionConfirmed());
    QTRY_VERIFY(x.page->findChild<QWidget *>(QStringLiteral("account-card:acc-2")));
    // The card is looked up again on each call, since a pointer kept from before the rebuild would
    // dangle.
    auto card = [&x](const QString &id) { return x.page->findChild<QWidget *>(QStringLiteral("account-card:") + id); };
    // The cards are built afresh once the connection is confirmed.
    QTRY_COMPARE(x.textOf(card(QStringLiteral("acc-1")), QStringLiteral("account-connection")), QStringLiteral("Connection: Checking connection"));
    QWidget *approved = card(QStringLiteral("acc-1"));
    QWidget *pending = card(QStringLiteral("acc-2"));
    QCOMPARE(x.textOf(approved, QStringLiteral("account-title")), QStringLiteral("Exness · 5001"));
    auto *tag = pending->findChild<Pill *>(QStringLiteral("account-status"));
    QCOMPARE(tag->label()->text(), QStringLiteral("pending"));
    // The colour value carries its alpha in the top byte, and fromRgba keeps it. Pending and
    // approved must differ in colour, not just in text.
    QCOMPARE(tag->colour(), QColor::fromRgba(0xFF8157C8));
    QCOMPARE(approved->findChild<Pill *>(QStringLiteral("account-status"))->colour(), QColor::fromRgba(0xFF087D74));
    auto *history = pending->findChild<QPushButton *>(QStringLiteral("account-history:acc-2"));
    QVERIFY(history);
    // The button does two things: it selects the card's account in the store and opens the history
    // page. The sign-in chose acc-1, so acc-2 in the store can only come from this click.
    history->click();
    QTRY_COMPARE(x.opened, QList<DezPage>{DezPage::history});
    QCOMPARE(x.f.store->accountId(), QStringLiteral("acc-2"));
}

void NativePageListsTest::noAccountsAsksForOne()
{
    // The fixture's default gives a billing answer with an empty accounts list, not a failed read.
    ListsFixture x;
    x.open(DezPage::accounts, true);
    QTRY_VERIFY(x.page->findChild<QWidget *>(QStringLiteral("accounts-empty")));
    QVERIFY(x.page->findChild<QPushButton *>(QStringLiteral("accounts-manage")));
    QVERIFY(x.page->findChild<QPushButton *>(QStringLiteral("accounts-connect")));
}

void NativePageListsTest::theMorePageListsItsRowsOnPhones()
{
    ListsFixture x;
    x.open(DezPage::more, true);
    QVERIFY(!x.page->findChild<DesktopFeatureDirectory *>());
    QWidget *journal = x.page->findChild<QWidget *>(QStringLiteral("more-row:Journal"));
    QVERIFY(journal);
    ListsFixture::tap(journal);
    // The page is opened within the click itself, so no waiting is needed.
    QCOMPARE(x.opened, QList<DezPage>{DezPage::journal});
    QWidget *signOut = x.page->findChild<QWidget *>(QStringLiteral("more-row:Sign out"));
    QCOMPARE(x.textOf(signOut, QStringLiteral("more-row-subtitle")), QStringLiteral("m1@example.com"));
    const bool dark = x.f.store->dark();
    // The row offers the appearance that is not in use: with dark on it reads Light appearance,
    // and after the tap the two names swap.
    const QString appearance = dark ? QStringLiteral("more-row:Light appearance") : QStringLiteral("more-row:Dark appearance");
    ListsFixture::tap(x.page->findChild<QWidget *>(appearance));
    QCOMPARE(x.f.store->dark(), !dark);
    const QString flipped = dark ? QStringLiteral("more-row:Dark appearance") : QStringLiteral("more-row:Light appearance");
    QTRY_VERIFY(x.page->findChild<QWidget *>(flipped));
}

void NativePageListsTest::theMorePageInTheSampleLeavesThePreview()
{
    ListsFixture x;
    // The fixture has already signed in, so this also covers a member who switches to the sample.
    x.f.store->startPreview();
    x.open(DezPage::more, true);
    QWidget *leave = x.page->findChild<QWidget *>(QStringLiteral("more-row:Leave preview"));
    QVERIFY(leave);
    QCOMPARE(x.textOf(leave, QStringLiteral("more-row-subtitle")), QStringLiteral("Sample data stays on this device"));
}

void NativePageListsTest::theMorePageOnTheDesktopIsTheDirectory()
{
    ListsFixture x;
    x.open(DezPage::more, false);
    auto *directory = x.page->findChild<DesktopFeatureDirectory *>();
    QVERIFY(directory);
    // The phone's rows and the desktop's directory exclude each other; the phone test checks the
    // opposite pair.
    QVERIFY(!x.page->findChild<QWidget *>(QStringLiteral("more-row:Journal")));
}

DEZ_TEST_MAIN(NativePageListsTest)
#include "native_page_lists_test.moc"
