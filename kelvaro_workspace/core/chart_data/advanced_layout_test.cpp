/*
 * Tests the size limit on both sides, the refusal of values that are not maps, and the choice
 * between a nested layout and the document itself. Layouts for the limit are generated to an exact
 * length, and the test first confirms that length so that a wrong builder cannot pass for a wrong
 * limit.
 */
#include "kelvaro_workspace/core/chart_data/advanced_layout.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
QJsonObject parse(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

// A map whose compact JSON text is exactly `size` characters, with `wide` two-byte characters.
QJsonObject layoutOfSize(qsizetype size, qsizetype wide = 0)
{
    // The empty frame {"n":""} takes 8 characters, so a size of 1500000 needs 1499992 of filler.
    // Neither filler character is escaped in JSON, so each adds exactly one character. Size must
    // be at least 8 plus wide, or the repeat count turns negative.
    const qsizetype filler = size - qsizetype(sizeof(R"({"n":""})") - 1);
    QJsonObject layout;
    layout.insert(QStringLiteral("n"), QString(QString(filler - wide, u'x') + QString(wide, QChar(0x00E9))));
    return layout;
}
} // namespace

class AdvancedLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("wide");
        QTest::addColumn<bool>("kept");
        QTest::newRow("at the limit") << qsizetype(1500000) << qsizetype(0) << true;
        QTest::newRow("one over") << qsizetype(1500001) << qsizetype(0) << false;
        // The limit counts characters: bytes beyond it from accented text still pass.
        QTest::newRow("at the limit, accented") << qsizetype(1500000) << qsizetype(1000) << true;
        // With 1000 accented letters the texts are 1000 bytes longer than their character counts,
        // so the row above is 1501000 bytes and passes, while this one fails by a single
        // character.
        QTest::newRow("one over, accented") << qsizetype(1500001) << qsizetype(1000) << false;
    }
    void sizeLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, wide);
        QFETCH(bool, kept);
        const QJsonObject layout = layoutOfSize(size, wide);
        QCOMPARE(QString::fromUtf8(QJsonDocument(layout).toJson(QJsonDocument::Compact)).size(), size);
        const auto result = advancedLayout(layout);
        QCOMPARE(result.has_value(), kept);
        if (kept)
            QCOMPARE(*result, layout);
    }

    void onlyMaps()
    {
        QVERIFY(!advancedLayout(QJsonArray{1}));
        // JSON text inside a string is not parsed; only a real map counts.
        QVERIFY(!advancedLayout(QJsonValue(QStringLiteral("{}"))));
        QVERIFY(!advancedLayout(QJsonValue()));
        // An empty map is a layout and differs from none.
        QCOMPARE(*advancedLayout(QJsonObject()), QJsonObject());
    }

    void layoutInChart_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QJsonObject>("layout");
        // Both places hold "charts", with 1 and 2, so the result shows which was taken.
        QTest::newRow("nested") << parse(R"({"advancedLayout":{"charts":[1]},"charts":[2]})") << true
                                << parse(R"({"charts":[1]})");
        QTest::newRow("itself a layout") << parse(R"({"charts":[2],"sync":true})") << true
                                         << parse(R"({"charts":[2],"sync":true})");
        QTest::newRow("null nested, itself a layout") << parse(R"({"advancedLayout":null,"charts":[]})") << true
                                                      << parse(R"({"advancedLayout":null,"charts":[]})");
        QTest::newRow("nested not a map") << parse(R"({"advancedLayout":[1],"charts":[]})") << false << QJsonObject();
        QTest::newRow("charts not a list") << parse(R"({"charts":{}})") << false << QJsonObject();
        QTest::newRow("neither") << parse(R"({"drawings":[]})") << false << QJsonObject();
    }
    void layoutInChart()
    {
        QFETCH(QJsonObject, document);
        QFETCH(bool, found);
        QFETCH(QJsonObject, layout);
        const auto result = advancedLayoutInChart(document);
        QCOMPARE(result.has_value(), found);
        if (found)
            QCOMPARE(*result, layout);
        // A list around even a good document yields nothing.
        QVERIFY(!advancedLayoutInChart(QJsonArray{document}));
    }
};

DEZ_TEST_GUILESS_MAIN(AdvancedLayoutTest)
#include "advanced_layout_test.moc"
