/*
 * Checks that the bar reports presses without changing its own choice, and that its width follows
 * the compact or the full form. Presses are real mouse clicks gathered in a list, and widths are
 * read after the events of the layout have run.
 */
#include "kelvaro_workspace/ui/calendar/review_period_bar.h"

#include "testing/test_main.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QtTest>

using namespace dez;

class ReviewPeriodBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsEveryPress()
    {
        QList<ReviewPeriod> heard;
        ReviewPeriodBar bar(ReviewPeriod::week, [&](ReviewPeriod p) { heard.append(p); }, false);
        bar.resize(600, 48);
        bar.show();
        QCOMPARE(bar.buttons().size(), 4);
        QCOMPARE(bar.buttons().at(0)->text(), QStringLiteral("Today"));
        QCOMPARE(bar.buttons().at(3)->text(), QStringLiteral("Year"));
        QVERIFY(bar.buttons().at(1)->property("selected").toBool());
        QTest::mouseClick(bar.buttons().at(1), Qt::LeftButton); // the chosen one, again
        QTest::mouseClick(bar.buttons().at(3), Qt::LeftButton);
        // The first click was on the button already chosen, and it is reported all the same.
        QCOMPARE(heard, (QList<ReviewPeriod>{ReviewPeriod::week, ReviewPeriod::year}));
        // The bar keeps nothing: the page decides what is chosen.
        QVERIFY(bar.buttons().at(1)->property("selected").toBool());
        QVERIFY(!bar.buttons().at(3)->property("selected").toBool());
    }

    void widthFollowsTheForm()
    {
        // The host is far wider than the bar, so left alignment and the stretch show whether the
        // compact form keeps its own width.
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        // An empty callback is allowed, as the bar checks it before calling.
        auto *compact = new ReviewPeriodBar(ReviewPeriod::month, {}, true);
        row->addWidget(compact, 0, Qt::AlignLeft);
        row->addStretch(1);
        host.resize(900, 60);
        host.show();
        QCoreApplication::processEvents();
        // Four buttons of 92, 4 of inset on both sides and 1 of border on both sides make 378.
        QCOMPARE(compact->width(), 4 * 92 + 8 + 2);
        QCOMPARE(compact->x(), 0);

        ReviewPeriodBar full(ReviewPeriod::month, {}, false);
        full.resize(810, 44);
        full.show();
        QCoreApplication::processEvents();
        const int first = full.buttons().at(0)->width();
        for (QPushButton *b : full.buttons())
            QVERIFY(qAbs(b->width() - first) <= 1);
        // 810 less 10 for inset and border leaves 800, so about 200 for each button; the lower
        // limit leaves some room for rounding.
        QVERIFY(first >= 195);
    }
};

DEZ_TEST_MAIN(ReviewPeriodBarTest)
#include "review_period_bar_test.moc"
