#include "kelvaro_workspace/ui/research/company_strategy_library.h"

#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

class CompanyStrategyLibraryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void theCardsStandSideBySideFrom880_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("880") << 880 << true;
        QTest::newRow("879") << 879 << false;
    }
    void theCardsStandSideBySideFrom880()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        CompanyStrategyLibrary library(f.store.get());
        library.resize(width, 3000);
        library.show();
        auto *first = library.findChild<GlassCard *>(QStringLiteral("strategy-card:tressane"));
        auto *second = library.findChild<GlassCard *>(QStringLiteral("strategy-card:kelvaro-premium"));
        QVERIFY(first && second);
        QTRY_VERIFY(first->width() > 0 && second->width() > 0);
        QTRY_COMPARE(first->y() == second->y(), sideBySide);
        if (sideBySide)
            QCOMPARE(first->width() + 20 + second->width(), width - 36);
        else
            QCOMPARE(first->width(), width - 36);
        // Side by side, each description keeps at least 48 px so the two cards line up.
        for (DezText *description : library.findChildren<DezText *>(QStringLiteral("strategy-description")))
            QTRY_COMPARE(description->minimumHeight(), sideBySide ? 48 : 0);
    }

    // Each strategy opens its own research page; going back drops it.
    void opening_returning_andTheOtherStrategy()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        CompanyStrategyLibrary library(f.store.get());
        library.resize(1200, 900);
        library.show();
        library.findChild<QPushButton *>(QStringLiteral("strategy-open:kelvaro-premium"))->click();
        QPointer<ResearchPage> darevid = library.researchPage();
        QVERIFY(darevid);
        QVERIFY(darevid->state()->darevid());
        QCOMPARE(library.selected(), std::optional<QString>(QStringLiteral("kelvaro-premium")));
        QVERIFY(!library.library()->isVisible());

        library.findChild<QPushButton *>(QStringLiteral("strategy-return"))->click();
        QVERIFY(!library.selected());
        QTRY_VERIFY(!darevid);
        QVERIFY(library.library()->isVisible());

        library.findChild<QPushButton *>(QStringLiteral("strategy-open:tressane"))->click();
        QVERIFY(library.researchPage());
        QCOMPARE(library.researchPage()->state()->companyStrategy(), QStringLiteral("tressane"));
        QVERIFY(!library.researchPage()->state()->darevid());
    }
};

DEZ_TEST_MAIN(CompanyStrategyLibraryTest)
#include "company_strategy_library_test.moc"
