/*
 * Checks the rules for template names, the building and reading of single templates, and the
 * reading and changing of whole documents. Helper functions build stored JSON by hand, so damaged
 * forms can be fed in that the classes would not write themselves. Limits are tested from both
 * sides: 64 and 65 characters, 32 templates and one more, and a total size that a large template
 * breaks and a small one does not. Refusals are compared by their message, which tells the
 * possible reasons apart.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_settings_document.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

namespace {
// The smallest content these tests use that is accepted; the colour lets two templates of one name
// differ.
QJsonObject look(const QString &background = QStringLiteral("#ffffff"))
{
    return QJsonObject{{QStringLiteral("chartProperties"),
                        QJsonObject{{QStringLiteral("paneProperties"),
                                     QJsonObject{{QStringLiteral("background"), background}}}}}};
}

// Name and time are JSON values, so a test can also store a kind that must be refused, such as a
// time given as text.
QJsonObject stored(const QJsonValue &name, const QJsonValue &updatedAt, const QJsonValue &content = look())
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("updatedAt"), updatedAt},
                       {QStringLiteral("content"), content}};
}

// The version is 1, the only one that read() takes apart; the tests for other versions build their
// object themselves.
QJsonObject document(const QJsonArray &templates)
{
    return QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("templates"), templates}};
}

QStringList names(const NativeChartSettingsDocument &d)
{
    QStringList out;
    for (const auto &t : d.templates())
        out.append(t.name());
    return out;
}

// Content of about 60 KB: fifteen texts of 4,000 bytes.
QJsonObject largeLook()
{
    QJsonObject properties;
    // Eight of these come to about 480,000 bytes, under the bound of 524,288; a ninth would bring
    // about 540,000.
    for (int i = 0; i < 15; ++i)
        properties.insert(QStringLiteral("note%1").arg(i), QString(4000, u'n'));
    return QJsonObject{{QStringLiteral("chartProperties"), properties}};
}

// The message of the FormatError that the step throws, or an empty string when it throws none. A
// forgotten refusal therefore shows up as a difference in the comparison.
QString failure(const std::function<void()> &step)
{
    try {
        step();
        return {};
    } catch (const FormatError &e) {
        return e.sentence();
    }
}
} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class ChartSettingsDocumentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateNames_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<QString>>("name");
        const std::optional<QString> none;
        QTest::newRow("plain") << QJsonValue(QStringLiteral("Night")) << std::optional<QString>(QStringLiteral("Night"));
        QTest::newRow("spaces only") << QJsonValue(QStringLiteral("   ")) << none;
        // Trimming removes blanks and tabs at the ends only, so a tab in the middle is still there
        // for the check on control characters.
        QTest::newRow("tab inside") << QJsonValue(QStringLiteral("a\tb")) << none;
        // The text has 67 characters as stored; the three blanks are gone before the length is
        // checked.
        QTest::newRow("64 and blanks") << QJsonValue(QStringLiteral("  ") + QString(64, u'x') + QStringLiteral(" "))
                                       << std::optional<QString>(QString(64, u'x'));
        QTest::newRow("65") << QJsonValue(QString(65, u'x')) << none;
        QTest::newRow("number") << QJsonValue(5) << none;
    }
    void templateNames()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(nativeChartTemplateName(value), name);
    }

    void buildingAndReadingTemplates()
    {
        const QString review = QStringLiteral("Review the chart-settings template.");
        QCOMPARE(failure([] { NativeChartSettingsTemplate(QStringLiteral(" "), 0, look()); }), review);
        QCOMPARE(failure([] { NativeChartSettingsTemplate(QStringLiteral("A"), -1, look()); }), review);
        // One millisecond past the latest time allowed.
        QCOMPARE(failure([] { NativeChartSettingsTemplate(QStringLiteral("A"), 8'640'000'000'000'001LL, look()); }), review);
        QCOMPARE(failure([] { NativeChartSettingsTemplate(QStringLiteral("A"), 0, QJsonObject{{QStringLiteral("version"), 3}}); }),
                 review);
        const NativeChartSettingsTemplate made(QStringLiteral(" Night "), 1700000000000, look());
        QCOMPARE(made.name(), QStringLiteral("Night"));
        // The name is stored trimmed, and the whole-number time equals the same number given as a
        // double.
        QCOMPARE(made.toJson().object(), stored(QStringLiteral("Night"), 1700000000000.0));
        // The document and each template are written with their keys in this order.
        const NativeChartSettingsDocument one = NativeChartSettingsDocument::read(document({})).withTemplate(made);
        // Compares the bytes, because comparing QJsonObjects would not notice a different order of
        // keys.
        QCOMPARE(one.toOrderedJson().compactJson(),
                 QByteArray("{\"version\":1,\"templates\":[{\"name\":\"Night\",\"updatedAt\":1700000000000,\"content\":"
                            "{\"chartProperties\":{\"paneProperties\":{\"background\":\"#ffffff\"}}}}]}"));

        // The constructor throws for bad values while read() returns nothing, so these checks look
        // for an empty result instead of a message.
        QCOMPARE(NativeChartSettingsTemplate::read(stored(QStringLiteral("A"), 1.9))->updatedAt(), 1);
        QVERIFY(!NativeChartSettingsTemplate::read(stored(QStringLiteral("A"), -1)));
        QVERIFY(!NativeChartSettingsTemplate::read(stored(QStringLiteral("A"), QStringLiteral("1"))));
        QVERIFY(!NativeChartSettingsTemplate::read(stored(QStringLiteral("A"), 1, QJsonObject())));
    }

    void readingIsTolerant()
    {
        // A default QJsonValue is null, which stands for a document that was never saved.
        QVERIFY(NativeChartSettingsDocument::read(QJsonValue()).templates().isEmpty());
        QVERIFY(NativeChartSettingsDocument::read(QJsonValue()).writable());

        QJsonArray forty;
        for (int i = 0; i < 40; ++i)
            forty.append(stored(QStringLiteral("T%1").arg(i), i));
        const auto first32 = NativeChartSettingsDocument::read(document(forty));
        // The first 32 are kept in their stored order, T0 to T31, and the surplus is dropped
        // without an error.
        QCOMPARE(first32.templates().size(), 32);
        QCOMPARE(first32.templates().last().name(), QStringLiteral("T31"));

        const auto repeated = NativeChartSettingsDocument::read(document(
            {stored(QStringLiteral("Night"), 1, look(QStringLiteral("#000000"))), QStringLiteral("not a template"),
             stored(QStringLiteral("Night"), 2), stored(QStringLiteral("night"), 3)}));
        // The text that is no template is skipped, the second "Night" loses to the first, and
        // "night" is a name of its own.
        QCOMPARE(names(repeated), (QStringList{QStringLiteral("Night"), QStringLiteral("night")}));
        QCOMPARE(repeated.templates().first().updatedAt(), 1);

        // Eight large templates fill most of the bound; a ninth does not fit, a small tenth does.
        QJsonArray heavy;
        for (int i = 0; i < 9; ++i)
            heavy.append(stored(QStringLiteral("Large %1").arg(i), i, largeLook()));
        heavy.append(stored(QStringLiteral("Small"), 9));
        const auto bounded = NativeChartSettingsDocument::read(document(heavy));
        // Eight large ones and the small one: reading goes on after the one that did not fit.
        QCOMPARE(bounded.templates().size(), 9);
        QCOMPARE(bounded.templates().last().name(), QStringLiteral("Small"));
        QVERIFY(!names(bounded).contains(QStringLiteral("Large 8")));
    }

    void anUnreadableDocumentIsKeptAsItIs_data()
    {
        QTest::addColumn<QJsonValue>("value");
        // The template inside is well formed, so only the version can be what keeps it from being
        // listed.
        QTest::newRow("newer version") << QJsonValue(QJsonObject{{QStringLiteral("version"), 2},
                                                                 {QStringLiteral("templates"), QJsonArray{stored(QStringLiteral("A"), 1)}}});
        QTest::newRow("templates not a list") << QJsonValue(QJsonObject{{QStringLiteral("version"), 1},
                                                                        {QStringLiteral("templates"), QStringLiteral("A")}});
        QTest::newRow("not an object") << QJsonValue(QJsonArray{1, 2});
    }
    void anUnreadableDocumentIsKeptAsItIs()
    {
        QFETCH(QJsonValue, value);
        const auto read = NativeChartSettingsDocument::read(value);
        QVERIFY(read.templates().isEmpty());
        QVERIFY(!read.writable());
        // Saving it back writes what was stored, and no change is accepted in its place.
        QCOMPARE(read.toJson(), value);
        const NativeChartSettingsTemplate night(QStringLiteral("Night"), 1, look());
        const QString refused = failure([&] { read.withTemplate(night); });
        // The exact text is left open; what matters is that adding is refused and that removing is
        // refused with the same message.
        QVERIFY(!refused.isEmpty());
        QCOMPARE(failure([&] { read.withoutTemplate(QStringLiteral("A")); }), refused);
    }

    void addingReplacingAndRemoving()
    {
        QJsonArray full;
        for (int i = 0; i < 32; ++i)
            full.append(stored(QStringLiteral("T%1").arg(i), i));
        const auto document32 = NativeChartSettingsDocument::read(document(full));
        // The 33rd name is refused, although there is plenty of room in bytes.
        QCOMPARE(failure([&] { document32.withTemplate(NativeChartSettingsTemplate(QStringLiteral("New"), 1, look())); }),
                 QStringLiteral("Remove a template before saving more than 32."));
        // Allowed while the list is full, since the number of templates does not grow. The new one
        // takes index 5 of the old one, and the document it was called on still has the old time,
        // 5.
        const auto replaced = document32.withTemplate(NativeChartSettingsTemplate(QStringLiteral("T5"), 99, look()));
        QCOMPARE(replaced.templates().at(5).updatedAt(), 99);
        QCOMPARE(document32.templates().at(5).updatedAt(), 5);
        // Names differ by case, so "t5" matches nothing and the result equals the document it came
        // from.
        QCOMPARE(document32.withoutTemplate(QStringLiteral("t5")), document32);
        QCOMPARE(names(document32.withoutTemplate(QStringLiteral("T5"))).size(), 31);

        auto large = NativeChartSettingsDocument::read(QJsonValue());
        // Each call returns a new document, so the result has to be assigned for the next round to
        // build on it.
        for (int i = 0; i < 8; ++i)
            large = large.withTemplate(NativeChartSettingsTemplate(QStringLiteral("Large %1").arg(i), i, largeLook()));
        QCOMPARE(failure([&] { large.withTemplate(NativeChartSettingsTemplate(QStringLiteral("Large 8"), 8, largeLook())); }),
                 QStringLiteral("Chart-settings templates exceed the storage bound."));
        // The refused ninth template left the document as it was, and a small one still fits.
        const QJsonObject json = large.withTemplate(NativeChartSettingsTemplate(QStringLiteral("Small"), 1, look())).toJson().toObject();
        QCOMPARE(json.value(u"version").toInt(), 1);
        QCOMPARE(json.value(u"templates").toArray().size(), 9);
        // What was written can be read again without losing a template to the size bound.
        QCOMPARE(NativeChartSettingsDocument::read(json).templates().size(), 9);
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included below the class.
DEZ_TEST_APPLESS_MAIN(ChartSettingsDocumentTest)
#include "chart_settings_document_test.moc"
