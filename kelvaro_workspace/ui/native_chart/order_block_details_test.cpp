/*
 * Opens the order block sheet over a plain window, checks its texts and the colour of the delta,
 * then clicks Close and waits for the coroutine to finish.
 */
#include "kelvaro_workspace/ui/native_chart/order_block_details.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QTest>

using namespace dez;

namespace {

// The flag is shared, so it lives until both the test and the detached coroutine have let go of
// it. An exception from the awaited task would leave it false.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

QStringList textsOf(const QWidget *content)
{
    QStringList out;
    for (const DezText *text : content->findChildren<DezText *>())
        out.append(text->text());
    return out;
}

} // namespace

class OrderBlockDetailsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSheetShowsTheEstimateAndCloses()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto done = std::make_shared<bool>(false);
        // The next line looks for the overlay without running the event loop, so the panel has to
        // be open by the time this call returns.
        startDetached(markDone(showNativeOrderBlockDetails(&window, NativeOrderBlock(0, 60, 1, 2, 0.375)), done));
        DezPanelOverlay *overlay = openDezPanel(&window);
        QVERIFY(overlay);
        const QWidget *content = overlay->findChild<QWidget *>(QStringLiteral("order-block-details"));
        QVERIFY(content);
        // 0.375 is 37.5 percent, shown as 38 against 62. The delta fits those rounded figures, 38
        // - 62 = -24, where the raw shares would give -25.
        QCOMPARE(textsOf(content), (QStringList{QStringLiteral("Order block"), QStringLiteral("Buyers 38%"),
                                                QStringLiteral("Sellers 62%"), QStringLiteral("Estimated delta \u221224%"),
                                                QStringLiteral("Indicator estimate \u00b7 not exchange buy/sell volume.")}));
        // Texts are found in the order they were added, those inside the rows included: title,
        // buyers, sellers, then the delta at index 3.
        const auto delta = content->findChildren<DezText *>().at(3);
        QCOMPARE(delta->resolvedColour(), nativeOrderBlockSellerColor(false));
        auto *close = overlay->findChild<QPushButton *>(QStringLiteral("order-block-close"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(testing::spinUntil([&] { return *done; }));
    }
};

DEZ_TEST_MAIN(OrderBlockDetailsTest)
#include "order_block_details_test.moc"
