/*
 * Builds two small widget trees with make(), one shown and one fresh, hands both to renewInPlace
 * and checks what the shown tree holds afterwards. Made carries the values of one state, and
 * changes() turns the default state into the next one, so each data row differs from the shown
 * tree in a single way. Rows that alter values expect true and the new values on screen; rows that
 * alter the structure expect false. Two more tests cover an opened section and a missing shown
 * tree.
 */
#include "kelvaro_workspace/ui/bots/renewed_widgets.h"

#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {
// What a screen's code makes for a state: a line, a command button and a list.
struct Made {
    QString line = u"Installed · connected"_s;
    QString action = u"pause"_s;
    bool enabled = true;
    // The next two flags change the structure, by one more child and by explicit hiding, while
    // line, enabled and entries are values a renewal can carry over.
    bool extraButton = false;
    bool lineHidden = false;
    QStringList entries{u"XAUUSD"_s, u"EURUSD"_s};
    int current = 0;
};

// The states a screen may move to: the first three keep the structure.
const QList<std::pair<const char *, std::function<void(Made &)>>> &changes()
{
    // Order matters here: the data function below expects a renewal for index 0 to 2 and a refusal
    // from index 3 on.
    static const QList<std::pair<const char *, std::function<void(Made &)>>> all{
        {"nothing changed", [](Made &) {}},
        {"a new text and disabling",
         [](Made &m) {
             m.line = u"Installed · waiting for MT5"_s;
             m.enabled = false;
         }},
        {"other list entries", [](Made &m) { m.entries = {u"EURUSD"_s}; }},
        {"another command behind the button", [](Made &m) { m.action = u"resume"_s; }},
        {"a button more", [](Made &m) { m.extraButton = true; }},
        {"a line hidden", [](Made &m) { m.lineHidden = true; }},
    };
    return all;
}

std::unique_ptr<QWidget> make(const Made &m)
{
    auto box = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(box.get());
    auto *line = new DezText(m.line, TextRole::bodySmall, box.get());
    line->setObjectName(u"line"_s);
    // Widgets of a tree that was not shown yet are invisible anyway; hide() is what marks this one
    // as explicitly hidden.
    if (m.lineHidden)
        line->hide();
    column->addWidget(line);
    auto *command = new QPushButton(u"Pause new entries"_s, box.get());
    command->setObjectName(u"command"_s);
    // Stands for the value a click handler acts on. With "resume" instead of "pause" the button
    // looks the same, yet the renewal must be refused.
    command->setProperty("dezAction", m.action);
    command->setEnabled(m.enabled);
    column->addWidget(command);
    if (m.extraButton)
        column->addWidget(new QPushButton(u"Resume"_s, box.get()));
    auto *tile = new DezExpansionTile(new DezText(u"Advanced maintenance"_s, TextRole::titleSmall), nullptr,
                                      {new QPushButton(u"Remove hosted bot"_s)}, DezExpansionTile::Options{}, box.get());
    tile->setObjectName(u"tile"_s);
    column->addWidget(tile);
    auto *list = new QComboBox(box.get());
    list->setObjectName(u"list"_s);
    list->addItems(m.entries);
    list->setCurrentIndex(m.current);
    column->addWidget(list);
    return box;
}
} // namespace

class RenewedWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSameStructureTakesTheValuesInPlace_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("renewed");
        for (int i = 0; i < int(changes().size()); ++i)
            QTest::newRow(changes().at(i).first) << i << (i < 3);
    }
    void theSameStructureTakesTheValuesInPlace()
    {
        QFETCH(int, change);
        QFETCH(bool, renewed);
        std::unique_ptr<QWidget> shown = make(Made());
        shown->show();
        // Fetched before the renewal and read after it, so the checks below run on the very widget
        // that was on screen.
        auto *list = shown->findChild<QComboBox *>(u"list"_s);
        // Starts after make() has filled the list, so it counts just the index changes the renewal
        // lets out, even when two entries become one.
        QSignalSpy picked(list, &QComboBox::currentIndexChanged);
        Made next;
        changes().at(change).second(next);
        const std::unique_ptr<QWidget> fresh = make(next);
        QCOMPARE(renewInPlace(shown.get(), fresh.get()), renewed);
        if (!renewed)
            return;
        QCOMPARE(shown->findChild<DezText *>(u"line"_s)->text(), next.line);
        QCOMPARE(shown->findChild<QPushButton *>(u"command"_s)->isEnabled(), next.enabled);
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        QCOMPARE(entries, next.entries);
        QCOMPARE(list->currentIndex(), next.current);
        // The member's choice is the list's signal; a renewal says nothing.
        QCOMPARE(picked.count(), 0);
    }

    void aSectionTheMemberOpenedStaysOpen()
    {
        std::unique_ptr<QWidget> shown = make(Made());
        shown->show();
        auto *tile = shown->findChild<DezExpansionTile *>(u"tile"_s);
        // Opened in the shown tree alone; make() sets no expansion on the fresh one.
        tile->setExpanded(true);
        const std::unique_ptr<QWidget> fresh = make(Made());
        QVERIFY(renewInPlace(shown.get(), fresh.get()));
        QVERIFY(tile->isExpanded());
        Made more;
        // The extra button forces a refusal, and the replacement tree must still take over the
        // opened section.
        more.extraButton = true;
        const std::unique_ptr<QWidget> other = make(more);
        QVERIFY(!renewInPlace(shown.get(), other.get()));
        QVERIFY(other->findChild<DezExpansionTile *>(u"tile"_s)->isExpanded());
    }

    void nothingOnScreenYetIsNoRenewal()
    {
        const std::unique_ptr<QWidget> fresh = make(Made());
        QVERIFY(!renewInPlace(nullptr, fresh.get()));
    }
};

DEZ_TEST_MAIN(RenewedWidgetsTest)
#include "renewed_widgets_test.moc"
