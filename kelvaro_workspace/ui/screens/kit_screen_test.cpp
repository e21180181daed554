/*
 * Draws the whole kit page off a real widget tree and checks the size of the grabbed image. The
 * fonts are loaded once before that. The loop after the check asserts nothing and just logs layout
 * figures for the skeleton widgets.
 */
#include "kelvaro_workspace/ui/dez_assets.h"
#include "kelvaro_workspace/ui/screens/kit_screen_page.h"

#include <QApplication>
#include <QLayout>
#include <QTest>

class KitScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty result is the pass condition; a failure here keeps the drawing test from running.
    void initTestCase() { QVERIFY(dez::loadDezFonts().isEmpty()); }
    void pageIsDrawn();
};

void KitScreenTest::pageIsDrawn()
{
    std::unique_ptr<QWidget> page(dez::buildKitScreenPage());
    page->show();
    QApplication::processEvents();
    const QImage image = page->grab().toImage();
    // The image is measured in device pixels, so equality presumes a pixel ratio of 1.
    QCOMPARE(image.size(), QSize(dez::kKitScreenWidth, dez::kKitScreenHeight));
    for (auto *w : page->findChildren<QWidget *>(QStringLiteral("read-view-skeleton"))) {
        for (auto *c : w->findChildren<QWidget *>()) qDebug() << c->metaObject()->className() << c->isHidden() << c->testAttribute(Qt::WA_WState_ExplicitShowHide) << c->sizeHint() << c->geometry();
        auto *card = w->findChild<QWidget *>();
        qDebug() << "card hfw" << card->hasHeightForWidth() << card->heightForWidth(527) << "rvs layout hfw" << w->layout()->hasHeightForWidth() << w->layout()->totalHeightForWidth(527) << w->heightForWidth(527);
        qDebug() << w->parentWidget()->heightForWidth(527) << w->parentWidget()->sizeHint() << w->sizeHint() << w->hasHeightForWidth() << w->isVisible() << w->mapTo(page.get(), QPoint()) << w->size() << w->parentWidget()->isVisible() << w->parentWidget()->geometry();
    }
}

QTEST_MAIN(KitScreenTest)
#include "kit_screen_test.moc"
