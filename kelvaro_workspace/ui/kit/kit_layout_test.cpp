/*
 * Checks the sizes, positions, keys and colours that the kit's grids, section rows, split panes,
 * boxes and dividers come out with at set widths. Most layout tests put cards or chips into a
 * container, let `layOut` give it a width and run the event loop, then read geometry back through
 * the pointers they kept. A function ending in `_data` fills a table, and the function it is named
 * after runs once per row. The running platform is state shared between tests, so `cleanup` puts
 * it back.
 */
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace dez;

namespace {

// The card starts without a parent. A container that lays it out takes it into its tree; tests
// that hand it to `desktopSectionsRows` delete it themselves.
GlassCard *card(int height = 40)
{
    auto *inside = new QWidget;
    inside->setFixedHeight(height);
    return new GlassCard(inside);
}

// Lays a widget out at a width, as a page column would.
void layOut(QWidget *w, int width)
{
    // `heightForWidth` gives -1 for a widget whose height does not depend on its width, so the
    // height is held at 1 or more.
    w->resize(width, std::max(1, w->heightForWidth(width)));
    w->show();
    QApplication::processEvents();
    // Asked again once the widget is shown and its events have run, as the height found then can
    // differ from the first. Tests read positions after this second pass.
    w->resize(width, std::max(1, w->heightForWidth(width)));
    QApplication::processEvents();
}

// A widget of a set size that says so, as a chip or a button does.
class Chip : public QWidget {
public:
    explicit Chip(int width) : m_width(width) { setFixedSize(width, 30); }
    QSize sizeHint() const override { return {m_width, 30}; }

private:
    int m_width;
};

// A chip whose width can change, counting how often its hint is read.
class CountedChip : public QWidget {
public:
    // No fixed size is set, unlike in `Chip`, so the hint stays the one source of the width and
    // `setWidth` can take effect later.
    explicit CountedChip(int width) : m_width(width) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override
    {
        ++reads;
        return {m_width, 30};
    }
    void setWidth(int width)
    {
        m_width = width;
        // Tells the layout around the chip that the hint is out of date. Without it, a plan kept
        // for the same width would have no reason to be made again.
        updateGeometry();
    }
    mutable int reads = 0;

private:
    int m_width;
};

QStringList keysOf(const QList<SectionRow> &rows)
{
    QStringList out;
    for (const SectionRow &row : rows) {
        switch (row.kind) {
        case SectionRow::Kind::pair: out << row.key + QStringLiteral(" pair"); break;
        case SectionRow::Kind::single: out << row.key + QStringLiteral(" single"); break;
        case SectionRow::Kind::gap: out << QStringLiteral("gap"); break;
        case SectionRow::Kind::other: out << QStringLiteral("other"); break;
        }
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and `cleanup` after each
// test or table row. A `_data` slot has to carry the exact name of its test before the suffix.
class KitLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void cleanup()
    {
        // A failed check returns from the test at once, but this still runs, so the Android
        // setting of `phoneIsAPlainColumn` cannot reach the next test.
        setRunningPlatformForTesting(std::nullopt);
        setPlatformAccessibility({});
    }
    void metricColumns_data();
    void metricColumns();
    void metricRowsShareHeightAndWidth();
    void studioColumns_data();
    void studioColumns();
    void studioCardsFlow();
    void sectionsPairPanels();
    void sectionsStayAColumnWhenNarrow();
    void headingEndsTheRun();
    void panelsAreLookedThrough();
    void sectionRowsArePlaced();
    void splitPane_data();
    void splitPane();
    void formGrid();
    void phoneIsAPlainColumn();
    void summaryTone();
    void boxesPlaceStretchAndSpacing_data();
    void boxesPlaceStretchAndSpacing();
    void wrapRowBreaksWhenFull();
    void wrapRowPlansAWidthOnce_data();
    void wrapRowPlansAWidthOnce();
    void dividerTakesItsThemeColour();
};

// 309/310 and 719/720 lie on either side of a step, so a limit moved by one pixel shows. A text
// scale of 1.6 brings a width of 1000 down to one column, while 1.5 keeps four.
void KitLayoutTest::metricColumns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("columns");
    QTest::newRow("309") << 309.0 << 1.0 << 1;
    QTest::newRow("310") << 310.0 << 1.0 << 2;
    QTest::newRow("719") << 719.0 << 1.0 << 2;
    QTest::newRow("720") << 720.0 << 1.0 << 4;
    QTest::newRow("large text") << 1000.0 << 1.6 << 1;
    QTest::newRow("text at 1.5") << 1000.0 << 1.5 << 4;
}

void KitLayoutTest::metricColumns()
{
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(int, columns);
    QCOMPARE(metricGridColumns(width, scale), columns);
}

void KitLayoutTest::metricRowsShareHeightAndWidth()
{
    QList<Metric> metrics;
    for (int i = 0; i < 5; ++i)
        metrics << Metric{std::nullopt, 0xE038, QStringLiteral("Metric %1").arg(i), QStringLiteral("%1").arg(i)};
    metrics[1].label = QStringLiteral("A label long enough to wrap onto more lines in its card");
    MetricGrid grid(metrics);
    layOut(&grid, 500);
    const QList<GlassCard *> cards = grid.cards();
    QCOMPARE(grid.columnsFor(500), 2);
    // Three rows: two, two, and one card that keeps the width of a cell.
    QCOMPARE(cards[0]->y(), cards[1]->y());
    QCOMPARE(cards[2]->y(), cards[0]->y() + cards[0]->height() + 12);
    QCOMPARE(cards[4]->y(), cards[2]->y() + cards[2]->height() + 12);
    // With 12 between columns, a cell at 500 is (500 - 12) / 2 = 244 wide and the second column
    // starts at 244 + 12 = 256.
    QCOMPARE(cards[0]->width(), 244);
    QCOMPARE(cards[4]->width(), 244);
    QCOMPARE(cards[1]->x(), 256);
    QCOMPARE(cards[0]->height(), cards[1]->height());
    QCOMPARE(cards[0]->accent().value().rgba(), 0xFF2864EDu);
    // The value of a metric without colour is in the text colour.
    QCOMPARE(cards[0]->findChild<DezText *>(QStringLiteral("metric-value"))->resolvedColour().rgba(), 0xFF131722u);
}

// At 1000 wide and 280 a card, three columns are the most that fit, as four would need 1120. Four
// cards in three columns would leave one alone in the last row, so they go two by two; five leave
// two there and keep three columns. No cards give 0 columns, so a caller must not divide by the
// result unchecked.
void KitLayoutTest::studioColumns_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("maxColumns");
    QTest::addColumn<int>("columns");
    QTest::newRow("3 cards") << 3 << 3 << 3;
    QTest::newRow("4 cards avoid a lone card") << 4 << 3 << 2;
    QTest::newRow("5 cards") << 5 << 3 << 3;
    QTest::newRow("1 card") << 1 << 3 << 1;
    QTest::newRow("3 cards in 2 columns") << 3 << 2 << 2;
    QTest::newRow("none") << 0 << 3 << 0;
}

void KitLayoutTest::studioColumns()
{
    QFETCH(int, cards);
    QFETCH(int, maxColumns);
    QFETCH(int, columns);
    QCOMPARE(studioGridColumns(1000, 280, maxColumns, cards), columns);
}

void KitLayoutTest::studioCardsFlow()
{
    // Four cards make two columns, (1000 - 16) / 2 = 492 wide, the second from 492 + 16 = 508. The
    // 80 high content is in the second card, so the next row has to start below that one and not
    // below the shorter first card.
    QList<QWidget *> cards{card(), card(80), card(), card()};
    StudioCardGrid grid(cards, 280, 3);
    layOut(&grid, 1000);
    QCOMPARE(cards[0]->width(), 492);
    QCOMPARE(cards[1]->x(), 508);
    QCOMPARE(cards[2]->y(), cards[1]->y() + cards[1]->height() + 16);
    QVERIFY(cards[0]->height() < cards[1]->height());  // each card as tall as its content
    // A single card gets the full width, unlike the last card of a `MetricGrid`, which keeps the
    // width of its cell.
    StudioCardGrid lone({card()}, 280, 3);
    layOut(&lone, 1000);
    QCOMPARE(lone.findChild<GlassCard *>()->width(), 1000);
}

void KitLayoutTest::sectionsPairPanels()
{
    // The pair takes up the gap between its two cards, so five children become three rows. The
    // third card is child 4, yet its key ends in 2: the number is not its place in the child list.
    const QList<QWidget *> children{card(), new DezGap(16), card(), new DezGap(16), card()};
    QCOMPARE(keysOf(desktopSectionsRows(children, 900, true)),
             QStringList({QStringLiteral("desktop-panel-row:0 pair"), QStringLiteral("gap"), QStringLiteral("desktop-panel-row:2 single")}));
    qDeleteAll(children);
}

void KitLayoutTest::sectionsStayAColumnWhenNarrow()
{
    const QList<QWidget *> children{card(), new DezGap(16), card(), new DezGap(16), card()};
    // One pixel decides. At 835 the five children are five rows; at 836 the first two cards pair
    // up and take in their gap, which leaves three.
    QCOMPARE(desktopSectionsRows(children, 835, true).size(), 5);
    QCOMPARE(desktopSectionsRows(children, 836, true).size(), 3);
    qDeleteAll(children);
}

void KitLayoutTest::headingEndsTheRun()
{
    const QList<QWidget *> children{card(), new QLabel(QStringLiteral("Heading")), card(), card()};
    QCOMPARE(keysOf(desktopSectionsRows(children, 900, true)),
             QStringList({QStringLiteral("desktop-panel-row:0 single"), QStringLiteral("other"), QStringLiteral("desktop-panel-row:2 pair")}));
    // A spacer with no panel after it is kept as a row of its own.
    const QList<QWidget *> trailing{card(), new DezGap(16)};
    QCOMPARE(keysOf(desktopSectionsRows(trailing, 900, true)),
             QStringList({QStringLiteral("desktop-panel-row:0 single"), QStringLiteral("other")}));
    qDeleteAll(children);
    qDeleteAll(trailing);
}

void KitLayoutTest::panelsAreLookedThrough()
{
    QWidget wrapper;
    auto *inset = new QVBoxLayout(&wrapper);
    inset->setContentsMargins(8, 8, 8, 8);
    auto *inner = new QWidget;
    (new QVBoxLayout(inner))->addWidget(card());
    inset->addWidget(inner);
    QVERIFY(isDesktopPanel(&wrapper));
    // `DesktopFullWidth` keeps the card inside it from being seen as a panel, so a section wrapped
    // this way is not paired.
    DesktopFullWidth full(card());
    QVERIFY(!isDesktopPanel(&full));
    QLabel text;
    QVERIFY(!isDesktopPanel(&text));
    QWidget plain;
    markPlainCard(&plain);
    QVERIFY(isDesktopPanel(&plain));
    // A gap given two sizes is a box and not a spacer, unlike the gaps with one size that the
    // section rows take up.
    DezGap fixedBox(16, 40);
    QVERIFY(!isSpacer(&fixedBox));
}

void KitLayoutTest::sectionRowsArePlaced()
{
    // At 900 a half is (900 - 16) / 2 = 442 wide and the second starts at 442 + 16 = 458. `b` is
    // the tallest of its row, so `c` is measured from the lower edge of `b`.
    auto *a = card(40);
    auto *b = card(100);
    auto *c = card(40);
    auto *wide = new DesktopFullWidth(card(30));
    DesktopSections sections({a, new DezGap(16), b, new DezGap(16), c, wide});
    layOut(&sections, 900);
    QCOMPARE(a->width(), 442);
    QCOMPARE(b->x(), 458);
    QCOMPARE(a->y(), b->y());
    QVERIFY(a->height() < b->height());  // aligned at the top, each its own height
    QCOMPARE(c->y(), b->y() + b->height() + 16);
    QCOMPARE(c->width(), 900);
    QCOMPARE(wide->width(), 900);
    QCOMPARE(wide->y(), c->y() + c->height());
}

void KitLayoutTest::splitPane_data()
{
    // 910 is the narrowest width that sets the parts side by side: 340 for the side and 24 between
    // them leave 546 for the main part.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("row");
    QTest::newRow("910") << 910 << true;
    QTest::newRow("909") << 909 << false;
}

void KitLayoutTest::splitPane()
{
    QFETCH(int, width);
    QFETCH(bool, row);
    auto *main = card(60);
    auto *side = card(60);
    DesktopSplitPane pane(main, side, 340);
    layOut(&pane, width);
    QCOMPARE(pane.key(width), row ? QStringLiteral("desktop-split-pane") : QString());
    if (row) {
        QCOMPARE(side->width(), 340);
        QCOMPARE(main->width(), width - 24 - 340);
        QCOMPARE(side->y(), main->y());
    } else {
        QCOMPARE(side->y(), main->y() + main->height() + 18);
        QCOMPARE(side->width(), width);
    }
    // The settings form puts its side sections first when stacked.
    auto *mainSection = card(50);
    auto *sideSection = card(50);
    DesktopSettingsSections settings({mainSection}, {sideSection});
    layOut(&settings, 909);
    // `y` is relative to a widget's own parent, so both places are mapped to the form before they
    // are compared.
    QVERIFY(sideSection->mapTo(&settings, QPoint()).y() < mainSection->mapTo(&settings, QPoint()).y());
}

void KitLayoutTest::formGrid()
{
    auto *field = card();
    auto *gap = new DezGap(12);
    DesktopFormGrid single({field, gap});
    layOut(&single, 700);
    QCOMPARE(single.key(700), QString());
    QCOMPARE(field->width(), 700);
    QVERIFY(gap->isHidden());

    QList<QWidget *> fields{card(), card(), card()};
    DesktopFormGrid three(fields);
    // A field is (700 - 20) / 2 = 340 wide and the second starts at 340 + 20 = 360. The odd third
    // field keeps the width of a cell and starts a new row, 8 below the first.
    layOut(&three, 700);
    QCOMPARE(three.key(700), QStringLiteral("desktop-form-grid"));
    QCOMPARE(fields[0]->width(), 340);
    QCOMPARE(fields[1]->x(), 360);
    QCOMPARE(fields[2]->x(), 0);
    QCOMPARE(fields[2]->width(), 340);
    QCOMPARE(fields[2]->y(), fields[0]->y() + fields[0]->height() + 8);
    QCOMPARE(three.key(619), QString());
}

void KitLayoutTest::phoneIsAPlainColumn()
{
    // Has to come before the calls below, which depend on the platform. Their widths, 1400 and
    // 2000, are far above those that give two columns on a desktop, so a lack of room cannot be
    // what makes the plain column.
    setRunningPlatformForTesting(DezPlatform::android);
    const QList<QWidget *> children{card(), new DezGap(16), card()};
    // Three rows are the three children one by one; a pair would have taken in the gap and left a
    // single row.
    QCOMPARE(desktopSectionsRows(children, 1400, nativeDesktop()).size(), 3);
    qDeleteAll(children);
    DesktopSplitPane pane(card(), card(), 300);
    QVERIFY(!pane.sideBySide(2000));
    QList<QWidget *> fields{card(), new DezGap(8), card()};
    DesktopFormGrid grid(fields);
    layOut(&grid, 1400);
    QCOMPARE(fields[2]->width(), 1400);
    QVERIFY(!fields[1]->isHidden());
}

void KitLayoutTest::summaryTone()
{
    DesktopSummary winning(QStringLiteral("Winning days"), QStringLiteral("14"), QString(), argb(tone::gainGreen));
    QCOMPARE(winning.valueText()->resolvedColour().rgba(), 0xFF087D74u);
    QCOMPARE(winning.valueText()->resolvedStyle().size, 24.0);
    QWidget dark;
    installDezTheme(&dark, dezTheme(true, true));
    auto *inDark = new DesktopSummary(QStringLiteral("Losing days"), QStringLiteral("5"), QString(), argb(tone::lossRed), &dark);
    QCOMPARE(inDark->valueText()->resolvedColour().rgba(), 0xFFFF94A5u);
    auto *plain = new DesktopSummary(QStringLiteral("Trades"), QStringLiteral("9"), QString(), std::nullopt, &dark);
    QCOMPARE(plain->valueText()->resolvedColour().rgba(), 0xFFD1D4DCu);
    QCOMPARE(plain->card()->effectiveRadius(), 8.0);
}

void KitLayoutTest::boxesPlaceStretchAndSpacing_data()
{
    QTest::addColumn<bool>("across");
    QTest::addColumn<int>("spacing");
    QTest::newRow("row, 8 apart") << true << 8;
    // A spacing of 0 has its own row because a layout whose spacing is left unset takes it from
    // the style, which is often not 0.
    QTest::newRow("row, touching") << true << 0;
    QTest::newRow("column, 12 apart") << false << 12;
}

// The first widget at the start, a stretch, then two widgets pushed to the end `spacing` apart.
void KitLayoutTest::boxesPlaceStretchAndSpacing()
{
    QFETCH(bool, across);
    QFETCH(int, spacing);
    QList<QWidget *> parts;
    for (int i = 0; i < 3; ++i) {
        parts << new QWidget;
        parts.last()->setFixedSize(40, 20);
    }
    std::unique_ptr<QWidget> box(across ? kitRow({parts[0], kitStretch, parts[1], parts[2]}, spacing)
                                        : kitColumn({parts[0], kitStretch, parts[1], parts[2]}, spacing));
    // The box is 400 long and as thick as one widget. In the row 8 apart, the last widget starts
    // at 400 - 40 = 360 and the middle one at 360 - 48 = 312; in the column they start at 380 and
    // 380 - 32 = 348.
    box->resize(across ? 400 : 40, across ? 20 : 400);
    box->show();
    QApplication::processEvents();
    const auto at = [across](QWidget *w) { return across ? w->x() : w->y(); };
    QCOMPARE(at(parts[0]), 0);
    QCOMPARE(at(parts[2]), 400 - (across ? 40 : 20));
    QCOMPARE(at(parts[2]) - at(parts[1]), (across ? 40 : 20) + spacing);
    // Widgets made at run time take a stretch the same way.
    const QList<QWidget *> made{new QWidget, new QWidget};
    std::unique_ptr<QWidget> late(kitRow(KitItems(made) << kitStretch, spacing));
    QCOMPARE(late->layout()->count(), 3);
    QVERIFY(late->layout()->itemAt(2)->spacerItem());
    QCOMPARE(late->layout()->contentsMargins(), QMargins());
    // A screen adds to a box later through its layout's type.
    QVERIFY(qobject_cast<QHBoxLayout *>(late->layout()));
    QVERIFY(qobject_cast<QVBoxLayout *>(std::unique_ptr<QWidget>(kitColumn(QList<QWidget *>{}))->layout()));
}

void KitLayoutTest::wrapRowBreaksWhenFull()
{
    const QList<QWidget *> chips{new Chip(100), new Chip(100), new Chip(100)};
    std::unique_ptr<QWidget> wrap(kitWrapRow(chips, 8, 6));
    // Two chips and the 8 between them take 208 of the 250. A third would end at 316, so it goes
    // to a second line at 30 + 6 = 36. At 400 the same 316 fits, and the third sits at 216.
    layOut(wrap.get(), 250);
    QCOMPARE(chips[1]->pos(), QPoint(108, 0));
    QCOMPARE(chips[2]->pos(), QPoint(0, 36));
    layOut(wrap.get(), 400);
    QCOMPARE(chips[2]->pos(), QPoint(216, 0));
    const QList<QWidget *> ends{new Chip(60), new Chip(60)};
    std::unique_ptr<QWidget> spread(kitWrapRow(ends, 8, 6, true));
    layOut(spread.get(), 300);
    QCOMPARE(ends[0]->x(), 0);
    QCOMPARE(ends[1]->x(), 240);
}

// The layouts around a wrap row ask its height many times in one pass; it plans a width once
// until a chip's hint changes, and the height it gives then is the new plan's.
void KitLayoutTest::wrapRowPlansAWidthOnce_data()
{
    // Lines are 30 high with 6 between them, so two lines make 66 and one makes 30. Once the
    // middle chip is 200 wide, 100 + 8 + 200 = 308 no longer fits in 250, nor does 200 + 8 + 100,
    // so there are three lines: 3 x 30 + 2 x 6 = 102.
    QTest::addColumn<int>("askedAt");
    QTest::addColumn<int>("widened");
    QTest::addColumn<bool>("planned");
    QTest::addColumn<int>("height");
    QTest::newRow("the same width") << 250 << 0 << false << 66;
    QTest::newRow("another width") << 400 << 0 << true << 30;
    QTest::newRow("a chip grew") << 250 << 200 << true << 102;
}

void KitLayoutTest::wrapRowPlansAWidthOnce()
{
    QFETCH(int, askedAt);
    QFETCH(int, widened);
    QFETCH(bool, planned);
    QFETCH(int, height);
    const QList<CountedChip *> chips{new CountedChip(100), new CountedChip(100), new CountedChip(100)};
    std::unique_ptr<QWidget> wrap(kitWrapRow(QList<QWidget *>(chips.cbegin(), chips.cend()), 8, 6));
    layOut(wrap.get(), 250);
    QCOMPARE(wrap->heightForWidth(250), 66);
    if (widened)
        chips[1]->setWidth(widened);
    // Set back to 0 after the layout pass and the widening, so that hints read by those do not
    // count as a new plan.
    for (CountedChip *chip : chips)
        chip->reads = 0;
    const int asked = wrap->heightForWidth(askedAt);
    const int planReads = chips[0]->reads;
    QCOMPARE(asked, height);
    QCOMPARE(planReads > 0, planned);
    for (int pass = 0; pass < 3; ++pass)
        QCOMPARE(wrap->heightForWidth(askedAt), height);
    QCOMPARE(chips[0]->reads, planReads);
}

// The rule is drawn in the middle row of the divider, in the outline of the theme it is shown in.
void KitLayoutTest::dividerTakesItsThemeColour()
{
    QWidget light;
    installDezTheme(&light, dezTheme(false, true));
    auto *divider = new KitDivider(KitInk::outline, 3, &light);
    divider->resize(20, 3);
    const auto drawn = [](KitDivider *d) {
        // In a divider 3 high the rule is row 1, and row 0 has to differ, or a divider filled from
        // top to bottom would pass. The rows are read from the grabbed image, so they hold for a
        // device pixel ratio of 1.
        const QImage image = d->grab().toImage();
        return std::pair(image.pixelColor(10, 1).rgba(), image.pixelColor(10, 0) != image.pixelColor(10, 1));
    };
    QCOMPARE(divider->colour(), dezTheme(false, true).outlineColour());
    QCOMPARE(drawn(divider), std::pair(dezTheme(false, true).outlineColour().rgba(), true));
    QWidget dark;
    installDezTheme(&dark, dezTheme(true, true));
    // A new parent has to be enough: colour and drawing follow the theme found there, with no
    // further call to the divider.
    divider->setParent(&dark);
    QCOMPARE(divider->colour(), dezTheme(true, true).outlineColour());
    QCOMPARE(drawn(divider).first, dezTheme(true, true).outlineColour().rgba());
    auto *tall = new KitDivider(QColor(Qt::red), 17, &dark);
    tall->resize(20, 17);
    QCOMPARE(tall->height(), 17);
    // Row 8 is the middle of 17, with eight rows above and eight below. A colour given outright is
    // drawn as it is, whatever the theme.
    QCOMPARE(tall->grab().toImage().pixelColor(10, 8), QColor(Qt::red));
    auto *upright = new KitDivider(KitInk::outline, 1, &dark, Qt::Vertical);
    upright->resize(1, 18);
    QCOMPARE(upright->width(), 1);
    QCOMPARE(upright->grab().toImage().pixelColor(0, 17).rgba(), dezTheme(true, true).outlineColour().rgba());
    auto *text = new KitDivider(KitInk::text, 3, &dark);
    QCOMPARE(text->colour(), text->palette().color(QPalette::WindowText));
    QVERIFY(text->colour() != divider->colour());
}

DEZ_TEST_MAIN(KitLayoutTest)
#include "kit_layout_test.moc"
