/*
 * Checks the feature directory from the outside: data rows feed two tests that build the widget,
 * drive it with simulated keys and clicks, and compare the titles, group labels and callback calls
 * that result. The expected lists depend on which routes are available to the test, as well as on
 * the feature table.
 */
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;

namespace {
QStringList shownTitles(const DesktopFeatureDirectory &directory)
{
    QStringList titles;
    for (const DesktopTaskCard *card : directory.cards())
        titles.append(card->title());
    return titles;
}

// The labels are found by the object name that rebuild gives them, which leaves out the other
// texts on the page.
QStringList shownGroups(const DesktopFeatureDirectory &directory)
{
    QStringList groups;
    for (const DezText *label : directory.findChildren<DezText *>(QStringLiteral("feature-directory-group")))
        groups.append(label->text());
    return groups;
}
} // namespace

class DesktopFeatureDirectoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchShowsTheAvailableMatchesByGroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("groups");
        // Nothing is typed for this row, so no textChanged comes and it checks the cards made by
        // the constructor. It expects 18 of the table's 20 features: Dez Assistant and AI wallet
        // are missing because their routes count as unavailable.
        QTest::newRow("empty") << QString()
                               << QStringList{"Order Flow Studio", "Dashboard", "Positions", "History", "Scale Up",
                                              "Analytics", "P&L Calendar", "Journal", "Kelvaro Strategy Dez",
                                              "Terminal", "Trading Bots", "Trading Accounts", "MT5 Connection",
                                              "Affiliates", "Plans & Billing", "My Account", "App updates",
                                              "Getting started"}
                               << QStringList{"Analyze", "Create", "Trade", "Account"};
        QTest::newRow("chart, in capitals with spaces") << QStringLiteral("  CHART ") << QStringList{"Terminal"}
                                                        << QStringList{"Trade"};
        // Dashboard and Trading Bots match through their description, the other two through their
        // title. Create has no match and so no label.
        QTest::newRow("account") << QStringLiteral("account")
                                 << QStringList{"Dashboard", "Trading Bots", "Trading Accounts", "My Account"}
                                 << QStringList{"Analyze", "Trade", "Account"};
        // These words stand in the AI wallet description, so the empty result shows that the
        // search does not bring back an unavailable feature. The next row does the same with Dez
        // Assistant.
        QTest::newRow("only unavailable features") << QStringLiteral("points balance") << QStringList() << QStringList();
        QTest::newRow("assistant") << QStringLiteral("private account insights") << QStringList() << QStringList();
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList() << QStringList();
    }
    void searchShowsTheAvailableMatchesByGroup()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, groups);
        DesktopFeatureDirectory directory({}, {}, false);
        directory.resize(1000, 900);
        directory.show();
        // The text arrives key by key, so the cards are rebuilt at each character and the
        // comparison sees the result of the last one.
        QTest::keyClicks(directory.searchField(), typed);
        QCOMPARE(shownTitles(directory), titles);
        QCOMPARE(shownGroups(directory), groups);
        auto *none = directory.findChild<DezText *>(QStringLiteral("feature-directory-none"));
        // The hint has to be there exactly when no card is, so its presence is compared with the
        // empty list.
        QCOMPARE(bool(none), titles.isEmpty());
        if (none)
            QCOMPARE(none->text(), QStringLiteral("No matching feature. Try chart, account, strategy or billing."));
        // The heading and the search stay whatever matches.
        QVERIFY(directory.searchField()->isVisible());
        QVERIFY(directory.findChild<QWidget *>(QStringLiteral("desktop-page-intro"))->isVisible());
    }

    void cardsOpenTheirPathAndTheHeadingSignsOut_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("label");
        QTest::newRow("signed in") << false << QStringLiteral("Sign out");
        QTest::newRow("preview") << true << QStringLiteral("Leave preview");
    }
    void cardsOpenTheirPathAndTheHeadingSignsOut()
    {
        QFETCH(bool, preview);
        QFETCH(QString, label);
        QList<QStringList> opened;
        int signOuts = 0;
        DesktopFeatureDirectory directory([&](const QString &title, const QString &path) { opened.append({title, path}); },
                                          [&] { ++signOuts; }, preview);
        directory.resize(1000, 900);
        directory.show();
        QCOMPARE(directory.signOutButton()->text(), label);
        QTest::mouseClick(directory.signOutButton(), Qt::LeftButton);
        QCOMPARE(signOuts, 1);
        const QList<DesktopTaskCard *> cards = directory.cards();
        DesktopTaskCard *affiliates = nullptr;
        for (DesktopTaskCard *card : cards) {
            // The card is looked up by title, since its position shifts with the routes that are
            // available.
            if (card->title() == u"Affiliates")
                affiliates = card;
        }
        QVERIFY(affiliates);
        QCOMPARE(affiliates->button()->text(), QStringLiteral("Open workspace"));
        QTest::mouseClick(affiliates->button(), Qt::LeftButton);
        // A single entry shows that one click made one call, with the title and path of the table
        // row. The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(opened, (QList<QStringList>{{QStringLiteral("Affiliates"), QStringLiteral("/app/affiliates")}}));
    }
};

DEZ_TEST_MAIN(DesktopFeatureDirectoryTest)
#include "desktop_feature_directory_test.moc"
