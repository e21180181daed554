/*
 * Checks that a screen whose body is thrown away and made again keeps its opened sections, its
 * focus and its scroll offset. A small sheet sends its rebuilds through kitRebuild, whether an
 * edit, a switch to a placeholder or a direct call starts them. What has to last lives outside the
 * body: the texts in a list, the scroll area in the outer layout, the open sections in a store
 * tied to the page. The sheet is shown and exposed before a test scrolls or focuses, since ranges
 * come from a real layout.
 */
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"

#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "testing/rebuild_keeps.h"
#include "testing/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace dez;

namespace {
// A screen that makes its whole body again at every edit, as a form whose first keystroke changes
// what the page allows does: sections of fields in a scrolled column.
class Sheet : public QWidget {
public:
    Sheet()
    {
        auto *outer = new QVBoxLayout(this);
        // Made once and kept across rebuilds, so a scroll bar taken from it stays valid while the
        // body inside is replaced.
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("sheet-scroll"));
        m_scroll->setWidgetResizable(true);
        auto *content = new QWidget;
        m_column = new QVBoxLayout(content);
        m_scroll->setWidget(content);
        outer->addWidget(m_scroll);
        for (int i = 0; i < 6; ++i)
            m_values << QStringLiteral("value %1").arg(i);
        rebuild();
    }
    void rebuild()
    {
        kitRebuild(this, [this] { make(); });
    }
    QScrollArea *scroll() const { return m_scroll; }
    // While a read runs the body is a short placeholder.
    void setReading(bool reading)
    {
        m_reading = reading;
        rebuild();
    }

private:
    void make()
    {
        if (m_body) {
            // A rebuild can start inside a field's own textEdited signal, so the old body is
            // hidden at once but deleted only later, after the signal has returned.
            m_body->hide();
            m_body->deleteLater();
        }
        m_body = new QWidget;
        auto *column = new QVBoxLayout(m_body);
        if (m_reading) {
            auto *placeholder = new QLabel(QStringLiteral("Reading…"));
            // Taller than the 360 px window the tests use, yet the range it leaves, about 480 -
            // 360 = 120 plus margins, stays short of an offset of 300.
            placeholder->setMinimumHeight(480);
            column->addWidget(placeholder);
            m_column->addWidget(m_body);
            return;
        }
        for (int i = 0; i < m_values.size(); ++i) {
            auto *field = new QLineEdit(m_values.at(i));
            field->setObjectName(QStringLiteral("field:%1").arg(i));
            connect(field, &QLineEdit::textEdited, this, [this, i](const QString &typed) {
                // Stored before the rebuild, because the new field takes its text from this list.
                m_values[i] = typed;
                rebuild();
            });
            auto *filler = new QLabel(QStringLiteral("About this setting"));
            // Six open groups give at least 6 × 120 = 720 px of filler, so the column scrolls well
            // past the window.
            filler->setMinimumHeight(120);
            // Keyed on the sheet and not on the body, so a group opened before a rebuild is open
            // in the next body.
            auto *tile = new DezExpansionTile(new QLabel(QStringLiteral("Group %1").arg(i)), nullptr, {filler, field},
                                              DezExpansionTile::keyed(this, QStringLiteral("group:%1").arg(i)));
            column->addWidget(tile);
        }
        m_column->addWidget(m_body);
    }

    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
    QStringList m_values;
    bool m_reading = false;
};
} // namespace

class KitRebuildTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSectionOpensAsItsKeyWasLeft()
    {
        QWidget page;
        const auto tile = [&page](const QString &key, bool open) {
            return std::make_unique<DezExpansionTile>(new QLabel(QStringLiteral("Risk")), nullptr, QList<QWidget *>{},
                                                      DezExpansionTile::keyed(&page, key, open));
        };
        auto first = tile(QStringLiteral("risk"), false);
        QVERIFY(!first->isExpanded());
        QTest::mouseClick(first->header(), Qt::LeftButton);
        // The first tile is gone before the next one is made, so the open state can only come from
        // the page's store.
        first.reset();
        QVERIFY(tile(QStringLiteral("risk"), false)->isExpanded());
        // A new key starts as its options say, either way.
        QVERIFY(!tile(QStringLiteral("exits"), false)->isExpanded());
        QVERIFY(tile(QStringLiteral("entries"), true)->isExpanded());
        auto closed = tile(QStringLiteral("entries"), true);
        closed->setExpanded(false);
        closed.reset();
        QVERIFY(!tile(QStringLiteral("entries"), true)->isExpanded());
        // With the key forgotten, the tile falls back to the closed state its options ask for.
        kitSectionStore(&page)->forget(QStringLiteral("risk"));
        QVERIFY(!tile(QStringLiteral("risk"), false)->isExpanded());
        // The store goes with its page: another page's section of the same key is its own.
        QWidget other;
        // Opens the section on the first page again, so that the closed one on the other page
        // proves the stores are separate.
        tile(QStringLiteral("risk"), false)->setExpanded(true);
        QVERIFY(!DezExpansionTile(new QLabel, nullptr, {}, DezExpansionTile::keyed(&other, QStringLiteral("risk"))).isExpanded());
    }

    void aRebuiltBodyGivesBackWhatTheMemberHeld()
    {
        Sheet sheet;
        sheet.resize(420, 360);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        testing::checkRebuildKeeps({&sheet, QStringLiteral("field:3"), QStringLiteral("42"),
                                    {{QStringLiteral("a store's notice"), [&sheet] { sheet.rebuild(); }}}});
    }

    // A read's placeholder is too short for the place the member scrolled to: the answer's body
    // goes back there, unless the member scrolled in the meantime.
    void anOffsetOutlivesAShortPlaceholder_data()
    {
        QTest::addColumn<bool>("scrolledMeanwhile");
        QTest::newRow("left as it was") << false;
        QTest::newRow("scrolled meanwhile") << true;
    }
    void anOffsetOutlivesAShortPlaceholder()
    {
        QFETCH(bool, scrolledMeanwhile);
        Sheet sheet;
        sheet.resize(420, 360);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        for (DezExpansionTile *tile : sheet.findChildren<DezExpansionTile *>())
            tile->setExpanded(true);
        QScrollBar *bar = sheet.scroll()->verticalScrollBar();
        // The range grows only once the opened tiles are laid out, and setValue would clamp 300 to
        // a smaller maximum.
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(300);
        sheet.setReading(true);
        // Above 1, so that one step up from the end is still a valid, different offset; below 300,
        // so that the old offset cannot be reached yet.
        QVERIFY(bar->maximum() > 1 && bar->maximum() < 300);
        QCOMPARE(bar->value(), bar->maximum());
        if (scrolledMeanwhile)
            bar->setValue(bar->maximum() - 1);
        const int meanwhile = bar->value();
        sheet.setReading(false);
        // Compared without waiting: the offset has to be back when the rebuild returns. A bar left
        // at the placeholder's end goes to 300, one moved a step stays where it was put.
        QCOMPARE(bar->value(), scrolledMeanwhile ? meanwhile : 300);
    }

    // Scrolled away from the field it types in, the member finds it in view after the rebuild.
    void theFocusedFieldComesIntoView()
    {
        Sheet sheet;
        sheet.resize(420, 360);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        for (DezExpansionTile *tile : sheet.findChildren<DezExpansionTile *>())
            tile->setExpanded(true);
        QTRY_VERIFY(sheet.scroll()->verticalScrollBar()->maximum() > 600);
        auto *field = sheet.findChild<QLineEdit *>(QStringLiteral("field:5"));
        field->setFocus();
        // The last field keeps the focus but now lies far below the viewport.
        sheet.scroll()->verticalScrollBar()->setValue(0);
        sheet.rebuild();
        // Asked of the window, which remembers its focus widget even when it is not the active
        // window.
        auto *again = qobject_cast<QLineEdit *>(sheet.window()->focusWidget());
        QVERIFY(again && again != field);
        QCOMPARE(again->objectName(), QStringLiteral("field:5"));
        // In viewport coordinates, so that contains() demands the whole field in view and not just
        // an edge of it.
        const QRect at(again->mapTo(sheet.scroll()->viewport(), QPoint(0, 0)), again->size());
        QVERIFY(sheet.scroll()->viewport()->rect().contains(at));
    }
};

DEZ_TEST_MAIN(KitRebuildTest)
#include "kit_rebuild_test.moc"
