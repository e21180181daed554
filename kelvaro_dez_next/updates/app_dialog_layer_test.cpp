#include "kelvaro_dez_next/updates/app_dialog_layer.h"

#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QDialog>
#include <QPointer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

class AppDialogLayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pages placed in the window at every turn never lie over the open dialog for longer than the
    // turn it takes to raise it again: the next page does not put that off.
    void pagesPlacedAtEveryTurnStayUnderTheDialog()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPointer<AppDialogLayer> layer = AppDialogLayer::open(new QDialog, &window);
        QVERIFY(layer);
        UpdateStream pages(16, [&window] {
            auto *page = new QWidget(&window);
            page->setGeometry(window.rect());
            page->show();
        });
        const std::optional<qint64> over = pages.drive({}, 30 * 16, [&] {
            return layer && window.childAt(QPoint(4, 4)) == layer.data() && layer->dialog()->isVisible();
        });
        QCOMPARE(over, std::optional<qint64>(0));
        QVERIFY(pages.kept());
    }
};

DEZ_TEST_MAIN(AppDialogLayerTest)
#include "app_dialog_layer_test.moc"
