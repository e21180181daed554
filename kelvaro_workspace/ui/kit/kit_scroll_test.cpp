#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "testing/paint_probe.h"
#include "testing/test_main.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kLong = QStringLiteral("A release note long enough to wrap over several lines in a narrow column, as an "
                                     "analysis of a release does, so that the card asks for more height the narrower "
                                     "it is made.");

// A card as the screens make them: a fixed part and a text that wraps.
QWidget *card(int n)
{
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    auto *top = new QWidget;
    top->setFixedHeight(60);
    column->addWidget(top);
    auto *text = new QLabel(kLong);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *made = new GlassCard(inside);
    made->setObjectName(QStringLiteral("card-%1").arg(n));
    return made;
}

QWidget *column(QVBoxLayout **layout)
{
    auto *content = new QWidget;
    *layout = new QVBoxLayout(content);
    (*layout)->setSpacing(12);
    return content;
}

// Takes a column's widgets away as a rebuild does: out of the page at once, deleted later.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// A shown window holding a screen; `rebuild` puts new widgets in it and says where.
struct Screen {
    QWidget window;
    QVBoxLayout *outer = new QVBoxLayout(&window);
    QPointer<QWidget> page = new QWidget;

    Screen()
    {
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        new QVBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(900, 500);
    }
};

} // namespace

class KitScrollTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // What a rebuild put in a shown column or scroll area stands laid out, at its hint, when the
    // call returns, and the paints that follow never show it missing or squeezed.
    void placedWidgetsAreLaidOutBeforeTheNextPaint_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("cards into the shown column of a centred scroll area") << 0;
        QTest::newRow("a body in place of the old one, its own scroll area inside") << 1;
        QTest::newRow("a section added under a shown column") << 2;
    }
    void placedWidgetsAreLaidOutBeforeTheNextPaint()
    {
        QFETCH(int, shape);
        Screen screen;
        QVBoxLayout *cards = nullptr;
        QWidget *content = column(&cards);
        QWidget *body = nullptr;
        if (shape == 1) {
            body = new QWidget;
            new QVBoxLayout(body);
            body->layout()->addWidget(transparentScrollArea(content));
            screen.page->layout()->addWidget(body);
        } else {
            screen.page->layout()->addWidget(centredScrollArea(content, 700));
        }
        cards->addWidget(card(0));
        screen.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        // The first card stands whole before the rebuild, as a screen that has shown its data.
        const QPointer<QWidget> first = cards->itemAt(0)->widget();
        QTRY_VERIFY(first->isVisible() && paintSight(&screen.window, screen.page).squeezed.isEmpty());

        PaintProbe probe(&screen.window, [&screen] { return screen.page.data(); });
        probe.armWhen([] { return true; });
        probe.paintEveryTurn();
        QWidget *placed = content;
        if (shape == 0) {
            clear(cards);
            for (int n = 1; n <= 6; ++n)
                cards->addWidget(card(n));
        } else if (shape == 1) {
            // Made in its place from the start, as a page builds its body where it shows it.
            body->hide();
            body->deleteLater();
            body = new QWidget(screen.page);
            new QVBoxLayout(body);
            QVBoxLayout *inside = nullptr;
            QWidget *fresh = column(&inside);
            body->layout()->addWidget(transparentScrollArea(fresh));
            for (int n = 1; n <= 6; ++n)
                inside->addWidget(card(n));
            screen.page->layout()->addWidget(body);
            placed = body;
        } else {
            for (int n = 1; n <= 6; ++n)
                cards->addWidget(card(n));
        }
        kitShowPlaced(placed);

        const PaintSight now = paintSight(&screen.window, screen.page);
        QVERIFY2(now.squeezed.isEmpty(), qPrintable(now.squeezed.join(u'\n')));
        QVERIFY(!now.empty);
        QTRY_VERIFY(probe.frames() > 0);
        QVERIFY2(probe.clean(), qPrintable(probe.faults().join(u'\n')));
    }

    // The centred column is as wide as it may be, and every wrapped text in it gets the height
    // it asks for at that width: a column standing at its hint's width, measured at the whole
    // width, cut its texts.
    void aCentredColumnTakesItsWidthAndTheHeightForIt()
    {
        Screen screen;
        QVBoxLayout *cards = nullptr;
        QWidget *content = column(&cards);
        for (int n = 0; n < 3; ++n)
            cards->addWidget(card(n));
        cards->addStretch(1);
        screen.page->layout()->addWidget(centredScrollArea(content, 800));
        screen.window.resize(1300, 700);
        screen.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QTRY_COMPARE(content->width(), 800);
        const PaintSight sight = paintSight(&screen.window, screen.page);
        QVERIFY2(sight.squeezed.isEmpty(), qPrintable(sight.squeezed.join(u'\n')));
    }
};

DEZ_TEST_MAIN(KitScrollTest)
#include "kit_scroll_test.moc"
