#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/screens/kit_screen_page.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QTest>

using namespace dez;

namespace {

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage &image, const QRect &area, QColor colour, int tolerance)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

QRect areaOf(const QWidget *w, const QWidget *page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

} // namespace

// The picture under docs/screens is this page; the test checks what matters of it, not every pixel.
class KitScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void pageShowsTheKit();
};

void KitScreenTest::pageShowsTheKit()
{
    std::unique_ptr<QWidget> page(buildKitScreenPage());
    page->show();
    QApplication::processEvents();
    const QImage image = page->grab().toImage();
    QCOMPARE(image.size(), QSize(kKitScreenWidth, kKitScreenHeight));

    // The sidebar: a white panel 218 wide, 14 px from the page, on the desktop page colour.
    auto *sidebar = page->findChild<QWidget *>(QStringLiteral("dez-sidebar"));
    QCOMPARE(sidebar->width(), 218);
    QCOMPARE(image.pixel(100, kKitScreenHeight - 120), 0xFFFFFFFFu);
    QCOMPARE(image.pixel(218 + 7, kKitScreenHeight / 2), 0xFFF2F6FCu);

    // The selected entry is accent blue on accent blue at 8 %.
    NavigationItem *dashboard = nullptr;
    for (auto *item : page->findChildren<NavigationItem *>())
        if (item->label() == QStringLiteral("Dashboard"))
            dashboard = item;
    QVERIFY(dashboard && dashboard->selected());
    const QRect row = areaOf(dashboard, page.get());
    // Its highlight comes in over 200 ms, so a busy machine may need another look.
    QTRY_VERIFY(near(page->grab().toImage().pixelColor(row.right() - 6, row.center().y()), QColor(238, 243, 254), 2));
    QVERIFY(pixelsNear(image, row, QColor(0x28, 0x64, 0xED), 40) > 20);

    // The app bar: white, 56 high.
    auto *appBar = page->findChild<QWidget *>(QStringLiteral("dez-app-bar"));
    QCOMPARE(appBar->height(), 56);
    QCOMPARE(image.pixel(areaOf(appBar, page.get()).center().x(), areaOf(appBar, page.get()).top() + 4), 0xFFFFFFFFu);

    // Four metric cards of one width on a row, the gain in green and the loss in red.
    auto *grid = page->findChild<MetricGrid *>();
    const auto cards = grid->cards();
    QCOMPARE(cards.size(), 4);
    for (GlassCard *card : cards) {
        QCOMPARE(card->y(), cards[0]->y());
        QCOMPARE(card->width(), cards[0]->width());
    }
    QCOMPARE(cards[1]->x() - cards[0]->geometry().right() - 1, 12);
    QVERIFY(pixelsNear(image, areaOf(cards[0], page.get()), QColor(0x08, 0x7D, 0x74), 30) > 80);
    QVERIFY(pixelsNear(image, areaOf(cards[1], page.get()), QColor(0xC3, 0x46, 0x5B), 30) > 50);

    // The hero's gradient starts at its left in deep blue.
    auto *hero = page->findChild<QWidget *>(QStringLiteral("studio-hero"));
    const QRect heroArea = areaOf(hero, page.get());
    QVERIFY(near(image.pixelColor(heroArea.left() + 3, heroArea.center().y()), QColor(0x19, 0x4C, 0xAD), 8));
    QVERIFY(near(image.pixelColor(heroArea.right() - 3, heroArea.center().y()), QColor(0x29, 0x9B, 0x9D), 8));

    // The saved view's status line and the failed card of a 402.
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("cached-read-status")));
    bool membership = false;
    for (auto *text : page->findChildren<DezText *>())
        membership = membership || text->text() == QStringLiteral("Membership required");
    QVERIFY(membership);
    // The loading placeholder has room and bars.
    auto *skeleton = page->findChild<QWidget *>(QStringLiteral("read-view-skeleton"));
    QVERIFY(skeleton->height() > 150);
}

DEZ_TEST_MAIN(KitScreenTest)
#include "kit_screen_test.moc"
