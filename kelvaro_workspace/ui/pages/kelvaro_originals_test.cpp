/*
 * Builds the originals pages over a signed-in store fixture and checks which parts appear, finding
 * them by object name and text. One data-driven test takes the page through four combinations of
 * indicator mode, embedding and a caller's list; another covers the assistant page. The pages are
 * never shown, so the checks concern which widgets exist, not what is visible.
 */
#include "kelvaro_workspace/ui/pages/kelvaro_originals.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// findChildren() searches the whole tree below the page, so a text counts however deeply it is
// nested. A heading built twice gives a count of 2 in modes().
QStringList texts(const QWidget *page)
{
    QStringList out;
    for (DezText *t : page->findChildren<DezText *>())
        out << t->text();
    return out;
}
} // namespace

class KelvaroOriginalsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void modes_data()
    {
        QTest::addColumn<bool>("indicators");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("panel");
        QTest::newRow("indicator mode, no panel") << true << false << false;
        // Expects "Indicators" once, no top bar, no fixed indicator rows and no Tressane card.
        QTest::newRow("indicator mode with the terminal's list") << true << true << true;
        QTest::newRow("originals on their own") << false << false << false;
        QTest::newRow("originals inside a page") << false << true << false;
    }
    void modes()
    {
        QFETCH(bool, indicators);
        QFETCH(bool, embedded);
        QFETCH(bool, panel);
        // Declared before the page, so it is destroyed after it and the store outlives the page.
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        auto *list = panel ? new QLabel(QStringLiteral("chart list")) : nullptr;
        CustomDezPage page(f.store.get(), indicators, embedded, list);
        const QString heading = indicators ? QStringLiteral("Indicators") : QStringLiteral("Kelvaro originals");
        // The heading shows once: in the top bar, or leading the list inside another page.
        QCOMPARE(texts(&page).count(heading), 1);
        QCOMPARE(page.findChild<DezText *>(QStringLiteral("originals-top-bar")) != nullptr, !embedded);
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("originals-indicator")).size(), panel ? 0 : 2);
        QCOMPARE(page.findChild<GlassCard *>(QStringLiteral("originals-tressane")) != nullptr, !indicators);
    }

    void theAssistantShowsTheOriginals()
    {
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        DezAssistantPage page(f.store.get(), true);
        QVERIFY(texts(&page).contains(QStringLiteral("Kelvaro Tressane for Life")));
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("originals-indicator")).size(), 2);
        // "Rules & backtest" shows its ampersand rather than taking it for a shortcut mark.
        auto *rules = page.findChild<QPushButton *>(QStringLiteral("originals-rules"));
        QVERIFY(rules);
        // In button text a doubled ampersand draws as one and yields no mnemonic, so an empty
        // result shows that the text was escaped.
        QVERIFY(QKeySequence::mnemonic(rules->text()).isEmpty());
    }
};

DEZ_TEST_MAIN(KelvaroOriginalsTest)
#include "kelvaro_originals_test.moc"
