/*
 * Checks menus and shadows by showing them on a white themed page and reading back geometry or
 * grabbed pixels: row heights, where a menu's panel lands inside its larger window, and whether a
 * card's shadow tracks the card. One test needs no page and asks only how many bytes of made
 * shadows are kept. Tests that grab pixels first wait for the window to be up.
 */
#include "kelvaro_workspace/ui/kit/kit_shadow.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "testing/test_main.h"

#include <QMenu>

using namespace dez;

namespace {

// A page with the desktop theme, as the workspace installs it, white under everything.
struct ThemedPage {
    QWidget page;
    ThemedPage()
    {
        installDezTheme(&page, dezTheme(false, true));
        page.setAutoFillBackground(true);
        QPalette white = page.palette();
        white.setColor(QPalette::Window, Qt::white);
        page.setPalette(white);
        page.resize(400, 400);
        page.show();
    }
};

} // namespace

class KitShadowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void menuRowsTakeTheirLook_data()
    {
        QTest::addColumn<bool>("tall");
        QTest::addColumn<int>("row");
        QTest::newRow("a menu") << false << 32;
        QTest::newRow("a tall menu") << true << 48;
    }
    void menuRowsTakeTheirLook()
    {
        QFETCH(bool, tall);
        QFETCH(int, row);
        ThemedPage x;
        auto *menu = new QMenu(&x.page);
        if (tall)
            kitTallMenu(menu);
        menu->addAction(QStringLiteral("Regular"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Auto scale"));
        // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
        menu->popup(x.page.mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actionGeometry(menu->actions().at(0)).height(), row);
        QCOMPARE(menu->actionGeometry(menu->actions().at(1)).height(), 16);
        QCOMPARE(menu->actionGeometry(menu->actions().at(2)).height(), row);
        menu->close();
    }

    // The panel stands where the menu was asked for, rounded, with the theme's shadow around it
    // and the clear room beyond.
    void aMenuCastsTheThemeShadow()
    {
        ThemedPage x;
        auto *menu = new QMenu(&x.page);
        menu->addAction(QStringLiteral("Regular"));
        menu->addAction(QStringLiteral("Logarithmic"));
        const QPoint asked = x.page.mapToGlobal(QPoint(40, 40));
        menu->popup(asked);
        QTRY_VERIFY(menu->isVisible());
        const QMargins room = kitMenuShadow().room();
        // The window is larger than the panel by the room, so it has to start that far up and left
        // for the panel to land on the point asked for.
        QCOMPARE(menu->pos() + QPoint(room.left(), room.top()), asked);
        const QImage shown = menu->grab().toImage();
        const QRect panel = menu->rect().marginsRemoved(room);
        QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(shown.pixel(panel.left(), panel.top())), 0); // the rounded corner
        QCOMPARE(shown.pixel(panel.center()), 0xFFFFFFFFu);
        // QRect::bottom() is the panel's own last row, so + 3 is the third row of pixels outside
        // it.
        const int below = qAlpha(shown.pixel(panel.center().x(), panel.bottom() + 3));
        QVERIFY2(below > 0 && below < 0x40, qPrintable(QString::number(below))); // faint
        menu->close();
    }

    // At four bytes a pixel, 24 boxes of 1000 x 600 come to over 57 MB, well past the 16 MiB
    // bound. The check above zero rules out meeting the bound by keeping nothing.
    void shadowsKeptForResizedCardsStayBounded()
    {
        // A window resized with a large card shown: a new size at every step.
        for (int step = 0; step < 24; ++step)
            kitShadowImage(QSizeF(1000 + step, 600), 18, kitSoftShadow(), 1.0);
        QVERIFY(kitShadowBytesHeld() <= kKitShadowMostBytes);
        QVERIFY(kitShadowBytesHeld() > 0);
    }

    void aCardShadowFallsPastTheCardAndFollowsIt()
    {
        ThemedPage x;
        auto *card = new QWidget(&x.page);
        card->setGeometry(100, 100, 120, 80);
        castKitSoftShadow(card, 18);
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(&x.page));
        // Grabs the page, because the shadow is a sibling of the card and would be missing from
        // the card's own picture.
        const auto shaded = [&x](QPoint at) { return QColor(x.page.grab().toImage().pixel(at)).lightness() < 255; };
        // The card covers y 100 to 179. Moved down by 50 it ends at 229, so 236 lies under it as
        // 186 did before.
        QVERIFY(shaded(QPoint(160, 186)));  // just below the card
        QVERIFY(!shaded(QPoint(160, 230))); // well past its reach
        card->move(100, 150);
        QVERIFY(shaded(QPoint(160, 236)));
        card->hide();
        QVERIFY(!shaded(QPoint(160, 236)));
    }
};

DEZ_TEST_MAIN(KitShadowTest)
#include "kit_shadow_test.moc"
