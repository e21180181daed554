/*
 * Builds the guide in both forms and follows real clicks through to the host's callback, which
 * here only records the paths. The phone test overrides the platform, while the desktop test sets
 * none and so relies on running on a desktop.
 */
#include "kelvaro_dez_next/setup/dez_onboarding_tour.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"

#include <QPushButton>
#include <QtTest>

using namespace dez;

class DezOnboardingTourTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after a failed test as well, so the phone override cannot leak into the
    // next one.
    void cleanup() { setRunningPlatformForTesting(std::nullopt); }

    void desktopCardsHandTheirPathToTheHost()
    {
        QStringList opened;
        DezOnboardingTour tour([&](const QString &path) { opened.append(path); });
        tour.resize(1000, 1200);
        tour.show();
        const QList<DesktopTaskCard *> cards = tour.findChildren<DesktopTaskCard *>();
        QCOMPARE(cards.size(), DezOnboardingTour::tasks().size());
        for (DesktopTaskCard *card : cards)
            QTest::mouseClick(card->button(), Qt::LeftButton);
        QCOMPARE(opened, (QStringList{"/app/terminal", "/app/terminal", "/app/positions", "/app/positions",
                                      "/app/bots?bot=tressane", "/app/history", "/app/accounts", "/app/billing"}));
        // The third task is used because its two places differ, which shows that the card took the
        // desktop one.
        QCOMPARE(cards.at(2)->button()->text(), QStringLiteral("Terminal or Positions"));
        auto *grid = tour.findChild<StudioCardGrid *>(QStringLiteral("dez-tour-grid"));
        // Three cards of 280 make 840, which leaves 32 of the 872 for the space between them; one
        // pixel less no longer fits three.
        QCOMPARE(grid->columnsFor(872), 3);
        QVERIFY(grid->columnsFor(871) < 3);
    }

    void phoneRowsOpenToTheirInstruction()
    {
        // Has to come before the tour is built, because the constructor chooses the form.
        setRunningPlatformForTesting(DezPlatform::android);
        QStringList opened;
        DezOnboardingTour tour([&](const QString &path) { opened.append(path); });
        tour.resize(400, 1400);
        tour.show();
        const QList<QPushButton *> rows = tour.findChildren<QPushButton *>(QStringLiteral("dez-tour-row"));
        QCOMPARE(rows.size(), 8);
        QVERIFY(rows.at(2)->text().endsWith(QStringLiteral("Terminal or Trade")));
        const QList<QPushButton *> opens = tour.findChildren<QPushButton *>(QStringLiteral("dez-tour-open"));
        // Each row makes one header and one open button, so index 4 means the same task in both
        // lists.
        QVERIFY(!opens.at(4)->isVisible());
        QTest::mouseClick(rows.at(4), Qt::LeftButton);
        QVERIFY(opens.at(4)->isVisible());
        QTest::mouseClick(opens.at(4), Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("/app/bots?bot=tressane")});
    }
};

DEZ_TEST_MAIN(DezOnboardingTourTest)
#include "dez_onboarding_tour_test.moc"
