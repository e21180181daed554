/*
 * Tests the layout sheet in two ways: withLayout() directly as a pure function, and the sheet's
 * coroutines through a store and a test server. A LayoutSheet loads the document, builds the
 * widget and records what the sheet hands to its load callback. Results are read from the server's
 * copy of the document, so they show what was saved and not just what the sheet lists.
 */
#include "kelvaro_workspace/ui/native_chart/chart_layout_sheet.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"

#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QJsonObject kLayoutSnapshot{{"instrument", "EUR_USD"}, {"timeframe", "H1"}};

struct LayoutSheet {
    // The sheet is built in the body, after the load has finished, so it starts with the server's
    // document in the store. Its callback holds this, so the object must stay where it was built.
    LayoutSheet()
    {
        f.signIn(QStringLiteral("acc-1"));
        runTask(f.store->loadDocument(QStringLiteral("workspace")));
        sheet = std::make_unique<ChartLayoutSheet>(f.store.get(), kLayoutSnapshot,
                                                   [this](const QJsonObject &layout) { loaded.append(layout); });
    }
    QJsonArray stored() const { return documents.value(QStringLiteral("workspace")).toObject().value("layouts").toArray(); }
    // Takes the way of the button: the text goes through the field and saveCurrent() reads it from
    // there.
    void save(const QString &name)
    {
        sheet->nameField()->setText(name);
        runTask(sheet->saveCurrent());
    }

    // The order matters: documents needs f.server, and the sheet, declared after both, is
    // destroyed before the store it points to.
    StoreFixture f;
    DocumentRoutes documents{f.server};
    std::unique_ptr<ChartLayoutSheet> sheet;
    QList<QJsonObject> loaded;
};

// The ids are "0", "1" and so on, and the names follow them, so "Layout 1" exists as soon as two
// or more are asked for.
QJsonArray namedLayouts(int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", QString::number(i)}, {"name", QStringLiteral("Layout %1").arg(i)}});
    return out;
}

} // namespace

class ChartLayoutSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSavedLayoutGoesFirstAndReplacesItsName_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::newRow("a new name") << 3 << "Swing" << 4;
        // Three are held and one of them gives way to the new one: 1 + 2 = 3.
        QTest::newRow("a held name in another case") << 3 << "layout 1" << 3;
        // The list is full at 16, so the new layout pushes the last one out and the count stays.
        QTest::newRow("a seventeenth layout") << 16 << "Swing" << 16;
    }
    void aSavedLayoutGoesFirstAndReplacesItsName()
    {
        QFETCH(int, held);
        QFETCH(QString, name);
        QFETCH(int, count);
        // The blanks around the name test the trimming; the result is compared with the bare name.
        const QJsonArray out = ChartLayoutSheet::withLayout(namedLayouts(held), kLayoutSnapshot, u"  " + name + u" ",
                                                            QStringLiteral("new"), QStringLiteral("2026-12-16T10:00:00Z"));
        QCOMPARE(out.size(), count);
        const QJsonObject first = out.first().toObject();
        QCOMPARE(first.value(u"name").toString(), name);
        QCOMPARE(first.value(u"id").toString(), QStringLiteral("new"));
        QCOMPARE(first.value(u"instrument").toString(), QStringLiteral("EUR_USD"));
        // Counted without regard to case, so "Layout 1" left beside "layout 1" would give 2 and
        // fail.
        int named = 0;
        for (const QJsonValue &layout : out)
            named += layout.toObject().value(u"name").toString().compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        QCOMPARE(named, 1);
    }

    void saveLoadRenameAndDeleteGoThroughTheWorkspaceDocument()
    {
        LayoutSheet x;
        x.save(QStringLiteral("Scalping"));
        QCOMPARE(x.stored().size(), 1);
        const QJsonObject saved = x.stored().first().toObject();
        QCOMPARE(saved.value(u"name").toString(), QStringLiteral("Scalping"));
        QCOMPARE(saved.value(u"timeframe").toString(), QStringLiteral("H1"));
        QVERIFY(!saved.value(u"savedAt").toString().isEmpty());
        QCOMPARE(x.sheet->names(), QStringList{QStringLiteral("Scalping")});

        const QString id = saved.value(u"id").toString();
        // Renaming has to keep the id: the load and the removal further down still use the one
        // read before it.
        runTask(x.sheet->rename(id, QStringLiteral("Scalp M1")));
        QCOMPARE(x.stored().first().toObject().value(u"name").toString(), QStringLiteral("Scalp M1"));

        x.sheet->load(id);
        QCOMPARE(x.loaded.size(), 1);
        QCOMPARE(x.loaded.first().value(u"instrument").toString(), QStringLiteral("EUR_USD"));

        runTask(x.sheet->remove(id));
        QVERIFY(x.stored().isEmpty());
    }

    void aNameOutsideOneToThirtyTwoCharactersSavesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << "   ";
        // One more than allowed. At the field's usual limit setText() would cut it to 32, a valid
        // name, and the check in saveCurrent() would not be reached.
        QTest::newRow("33 characters") << QString(33, u'x');
    }
    void aNameOutsideOneToThirtyTwoCharactersSavesNothing()
    {
        QFETCH(QString, name);
        LayoutSheet x;
        x.sheet->nameField()->setMaxLength(64); // as a pasted name might be
        x.save(name);
        QVERIFY(x.stored().isEmpty());
        QCOMPARE(x.sheet->notice()->text(), ChartLayoutSheet::kNameRule);
    }

    void aSaveAfterAnotherSessionsSaveKeepsTheirLayout()
    {
        LayoutSheet x;
        // Set after the sheet has loaded the older document, so its first save clashes. The
        // repeated edit adds "Swing" to the one layout found there, which makes two.
        x.documents.set(QStringLiteral("workspace"), 5,
                        QJsonObject{{"rules", QJsonArray()}, {"layouts", namedLayouts(1)}});
        x.save(QStringLiteral("Swing"));
        QCOMPARE(x.stored().size(), 2);
        // The clash of the first round has been overcome, so its sentence must not show.
        QVERIFY(!x.sheet->notice()->showing());
    }
};

DEZ_TEST_MAIN(ChartLayoutSheetTest)
#include "chart_layout_sheet_test.moc"
