#include "kelvaro_workspace/ui/kit/stack_page.h"

#include "testing/test_main.h"

#include <QPaintEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QtTest>

using namespace dez;

namespace {

// Notes, at its first paint, whether the page it replaced was still there.
class NextPage : public QWidget {
public:
    QPointer<QWidget> before;
    bool painted = false;
    bool beforeAliveAtPaint = false;
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!painted)
            beforeAliveAtPaint = !before.isNull();
        painted = true;
        if (onPaint)
            onPaint();
    }
};

} // namespace

class StackPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A big page takes long to destroy; the next page must not wait behind it for its first frame.
    void theNextPageIsPaintedBeforeTheOldOneGoes()
    {
        QWidget host;
        auto *stack = new QStackedLayout(&host);
        QPointer<QWidget> page;
        replaceStackPage(stack, page, new QWidget);
        host.resize(400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // Swapped from inside the running loop, as a click swaps it, so the loop's own deferred
        // work runs in its real order.
        QPointer<QWidget> old = page;
        auto *next = new NextPage;
        next->before = old;
        QEventLoop loop;
        const auto settled = [&] {
            if (next->painted && old.isNull())
                loop.quit();
        };
        next->onPaint = settled;
        connect(old, &QObject::destroyed, &loop, [&] { QTimer::singleShot(0, &loop, settled); });
        QTimer::singleShot(0, &host, [&] {
            replaceStackPage(stack, page, next);
            QVERIFY(old->isHidden());
        });
        // The limit only ends a wait that would never succeed.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(next->painted);
        QVERIFY(old.isNull());
        QCOMPARE(page.data(), next);
        QVERIFY(next->beforeAliveAtPaint);
        QCOMPARE(stack->count(), 1);
    }
};

DEZ_TEST_MAIN(StackPageTest)
#include "stack_page_test.moc"
