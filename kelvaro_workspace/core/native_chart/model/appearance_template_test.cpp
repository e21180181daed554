/*
 * Checks how chart-settings template content is read, applied to an appearance and captured from
 * one. The helpers build small JSON sections, lists and nestings; the slots pass them through the
 * reader and compare what survives, mostly with a value just inside a bound next to one just
 * outside it. Later slots go the other way: they apply content to a base appearance, or capture an
 * appearance and apply the result again. The slots share no state, so each can run alone and in
 * any order.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Wraps the properties under one top-level key, the shape the reader expects; the name is decoded
// as Latin-1, so it must stay plain ASCII.
QJsonObject section(const char *name, const QJsonObject &properties)
{
    return QJsonObject{{QString::fromLatin1(name), properties}};
}

// The chart properties that survive reading, or an empty object when the content reads as none.
QJsonObject keptChartProperties(const QJsonObject &properties)
{
    // Refused content and a dropped section both come back as an empty object, so a caller that
    // must tell them apart has to call the reader itself.
    const auto content = nativeChartReadTemplateContent(section("chartProperties", properties));
    return content ? content->value(u"chartProperties").toObject() : QJsonObject();
}

// Gives the integers 0 to count - 1, so the count alone decides whether a list is within the
// length bound.
QJsonArray numbers(int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(i);
    return out;
}

// Puts the number 1 inside the given count of objects: nested(2) is {"inner": {"inner": 1}} and
// nested(0) is the bare 1. The number therefore lies one level deeper than the count of objects.
QJsonValue nested(int levels)
{
    QJsonValue value = 1;
    for (int i = 0; i < levels; ++i)
        value = QJsonObject{{QStringLiteral("inner"), value}};
    return value;
}
} // namespace

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as the end of the
// file does; without it the slots' meta-object code is not built.
class AppearanceTemplateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingAcceptableIsNoContent()
    {
        // A root that is not an object is refused outright.
        QVERIFY(!nativeChartReadTemplateContent(QJsonArray{1}));
        // A valid version alone is not content, and an empty section beside it does not change
        // that; at least one section must keep a value.
        QVERIFY(!nativeChartReadTemplateContent(QJsonObject{{QStringLiteral("version"), 5}}));
        QVERIFY(!nativeChartReadTemplateContent(
            QJsonObject{{QStringLiteral("version"), 5}, {QStringLiteral("chartProperties"), QJsonObject()}}));
        const auto content = nativeChartReadTemplateContent(
            QJsonObject{{QStringLiteral("version"), 5.5}, {QStringLiteral("extra"), 1},
                        {QStringLiteral("sessions"), QJsonObject{{QStringLiteral("visible"), true}}}});
        QVERIFY(content);
        // A fractional version and unknown top-level keys are left out.
        QCOMPARE(content->keys(), QStringList{QStringLiteral("sessions")});
    }

    // Qt Test pairs this table with safeKeys() by the _data suffix, and QFETCH looks columns up by
    // name and type, so a rename must be made in both places.
    void safeKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("paneProperties") << "paneProperties" << true;
        QTest::newRow("candleStyle") << "candleStyle" << true;
        QTest::newRow("order ticket prefix") << "order_ticket-size" << false;
        QTest::newRow("bot prefix") << "bottommargin" << false;
        // Mixed case here and capitals in the prototype row show that the match ignores case.
        QTest::newRow("forbidden word in other case") << "Stop_Loss" << false;
        QTest::newRow("account prefix") << "accountColor" << false;
        // Refused as an ordinary property name; renkoAndPointAndFigureSources() covers the places
        // where the same key is accepted.
        QTest::newRow("sources") << "sources" << false;
        QTest::newRow("prototype key") << "__PROTO__" << false;
        QTest::newRow("tab") << "line\twidth" << false;
        // The key length bound is inclusive: 200 characters stay and 201 go.
        QTest::newRow("200 characters") << QString(200, u'a') << true;
        QTest::newRow("201 characters") << QString(201, u'a') << false;
    }
    void safeKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, kept);
        // The extra "visible" property leaves the section something to keep when the key under
        // test is dropped.
        QCOMPARE(keptChartProperties(QJsonObject{{key, 1}, {QStringLiteral("visible"), true}}).contains(key), kept);
    }

    void boundedValues()
    {
        // Each property probes one bound on its own, and the refused ones must not take their
        // neighbours with them. A list that is one item too long, or that holds an overlong text,
        // is dropped whole and not shortened.
        const QJsonObject kept = keptChartProperties(QJsonObject{
            {QStringLiteral("list256"), numbers(256)},
            {QStringLiteral("list257"), numbers(257)},
            {QStringLiteral("bigText"), QJsonArray{QString(5000, u'x')}},
            {QStringLiteral("large"), 1e12},
            {QStringLiteral("huge"), 1e13},
            {QStringLiteral("deep10"), nested(9)},  // its innermost value is ten levels below the section
            {QStringLiteral("deep11"), nested(10)},
            {QStringLiteral("sessionId"), QStringLiteral("premarket")},
        });
        QVERIFY(kept.contains(u"list256"));
        QVERIFY(!kept.contains(u"list257"));
        QVERIFY(!kept.contains(u"bigText"));
        QVERIFY(kept.contains(u"large"));
        QVERIFY(!kept.contains(u"huge"));
        QCOMPARE(kept.value(u"deep10"), nested(9));
        // The value eleven levels down goes; the objects above it stay, the innermost now empty.
        QJsonValue emptied = QJsonObject();
        for (int i = 0; i < 9; ++i)
            emptied = QJsonObject{{QStringLiteral("inner"), emptied}};
        // nested(10) is ten objects around the number. Only the number is too deep, so ten objects
        // remain: the empty one built above plus the nine wrapped around it by the loop.
        QCOMPARE(kept.value(u"deep11"), emptied);
        QVERIFY(!kept.contains(u"sessionId"));
        // The same key is kept here, so it was the value "premarket" that was refused above and
        // not the name sessionId.
        QCOMPARE(keptChartProperties(QJsonObject{{QStringLiteral("sessionId"), QStringLiteral("regular")}}),
                 (QJsonObject{{QStringLiteral("sessionId"), QStringLiteral("regular")}}));
    }

    void renkoAndPointAndFigureSources()
    {
        // Reads a renkoStyle object through the whole reader and hands back what is left of it, or
        // an empty object when nothing is.
        const auto read = [](const QJsonObject &style) {
            const auto content = nativeChartReadTemplateContent(
                section("mainSourceProperties", QJsonObject{{QStringLiteral("renkoStyle"), style}}));
            return content ? content->value(u"mainSourceProperties").toObject().value(u"renkoStyle").toObject() : QJsonObject();
        };
        const auto inputs = [](const QJsonValue &v) {
            return QJsonObject{{QStringLiteral("inputs"), QJsonObject{{QStringLiteral("sources"), v}}},
                               {QStringLiteral("visible"), true}};
        };
        // Under renkoStyle inputs the key "sources" is accepted as text of up to 200 characters;
        // one more and the key goes while its siblings may stay.
        QCOMPARE(read(inputs(QString(200, u's'))).value(u"inputs").toObject().value(u"sources").toString().size(), 200);
        QVERIFY(!read(inputs(QString(201, u's'))).value(u"inputs").toObject().contains(u"sources"));
        // Under inputInfo the key may hold an object instead of text.
        const QJsonObject info{{QStringLiteral("inputInfo"),
                                QJsonObject{{QStringLiteral("sources"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Close")}}}}}};
        QVERIFY(read(info).value(u"inputInfo").toObject().contains(u"sources"));
        // Directly in a section the key is still refused, so the exception depends on the path and
        // not on the value.
        QVERIFY(!keptChartProperties(QJsonObject{{QStringLiteral("sources"), QStringLiteral("close")},
                                                 {QStringLiteral("visible"), true}})
                     .contains(u"sources"));
    }

    void theValueCountIsSharedBySections()
    {
        // 1 + 8,188 values in the chart properties (32 lists, each counted with its items); the
        // sessions object is the 8,190th value.
        QJsonObject chart;
        // 31 lists of 255 items count 256 each, which is 7,936; the last, with 251 items, counts
        // 252, giving 8,188. Changing either length moves the limit away from the sessions values
        // checked below.
        for (int i = 0; i < 32; ++i) {
            QJsonArray zeros;
            for (int k = 0; k < (i < 31 ? 255 : 251); ++k)
                zeros.append(0);
            // The two-digit padding keeps the names in numeric order, as QJsonObject sorts its
            // keys.
            chart.insert(QStringLiteral("list%1").arg(i, 2, 10, QLatin1Char('0')), zeros);
        }
        const QJsonObject sessions{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3},
                                   {QStringLiteral("d"), 4}};
        const auto content = nativeChartReadTemplateContent(
            QJsonObject{{QStringLiteral("chartProperties"), chart}, {QStringLiteral("sessions"), sessions}});
        QVERIFY(content);
        QCOMPARE(content->value(u"chartProperties").toObject(), chart);
        // After the sessions object at 8,190, "a" is value 8,191 and "b" is 8,192, the last one
        // allowed; "c" and "d" are dropped. This relies on chartProperties sorting, and so being
        // counted, before sessions.
        QCOMPARE(content->value(u"sessions").toObject(), (QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
        // A list whose item comes after the limit goes whole.
        const QJsonObject listed{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QJsonArray{1, 2}}};
        const auto withList = nativeChartReadTemplateContent(
            QJsonObject{{QStringLiteral("chartProperties"), chart}, {QStringLiteral("sessions"), listed}});
        QVERIFY(withList);
        // The list "b" itself takes place 8,192, so its first item is already over the limit.
        QCOMPARE(withList->value(u"sessions").toObject(), (QJsonObject{{QStringLiteral("a"), 1}}));
    }

    void theNativeExtension()
    {
        const QJsonObject extension = nativeChartTemplateExtension(NativeChartAppearance());
        // An extension written by this program must pass the reader unchanged, or a captured
        // appearance could not be restored exactly.
        const auto content = nativeChartReadTemplateContent(QJsonObject{{QStringLiteral("nativeAppearance"), extension}});
        QVERIFY(content);
        QCOMPARE(content->value(u"nativeAppearance").toObject(), extension);
        QJsonObject newer = extension;
        newer.insert(QStringLiteral("version"), 2);
        // The extension is the only entry here, so refusing its version leaves no content at all.
        QVERIFY(!nativeChartReadTemplateContent(QJsonObject{{QStringLiteral("nativeAppearance"), newer}}));
        QJsonObject refused = extension;
        refused.insert(QStringLiteral("appearance"), QJsonObject{{QStringLiteral("appearanceVersion"), QStringLiteral("two")}});
        QVERIFY(!nativeChartReadTemplateContent(QJsonObject{{QStringLiteral("nativeAppearance"), refused}}));
        // A partial appearance stays partial.
        QJsonObject partial = extension;
        partial.insert(QStringLiteral("appearance"), QJsonObject{{QStringLiteral("appearanceVersion"), 2}});
        // The size of 1 shows that reading does not fill in defaults; missing settings stay
        // missing until the extension is applied to a base.
        QCOMPARE(nativeChartReadTemplateContent(QJsonObject{{QStringLiteral("nativeAppearance"), partial}})
                     ->value(u"nativeAppearance").toObject().value(u"appearance").toObject().size(),
                 1);
    }

    void applyingPropertyPaths()
    {
        const NativeChartAppearance base;
        const auto apply = [&](const QJsonObject &content, const NativeChartAppearance &on) {
            return nativeChartAppearanceFromTemplate(content, false, on);
        };
        const auto crosshair = [](const QJsonValue &transparency) {
            return section("chartProperties", QJsonObject{{QStringLiteral("paneProperties"),
                                                           QJsonObject{{QStringLiteral("crossHairProperties"),
                                                                        QJsonObject{{QStringLiteral("color"), QStringLiteral("#ff0000")},
                                                                                    {QStringLiteral("transparency"), transparency}}}}}});
        };
        // Transparency is a percentage that becomes an alpha byte: 50 gives half of 255, rounded
        // to 128, which is hex 80.
        QCOMPARE(apply(crosshair(50), base).crosshairColor(), QStringLiteral("#ff000080"));
        // 120 is outside the percentage range, so it is skipped and the colour stays without
        // alpha.
        QCOMPARE(apply(crosshair(120), base).crosshairColor(), QStringLiteral("#ff0000"));
        // Only exactly six digits take the transparency; with a line break the colour path alone applies.
        QJsonObject broken = crosshair(50);
        // QJsonObject::value() returns copies, so each changed level has to be inserted back into
        // the one above it, from the inside out.
        QJsonObject pane = broken.value(u"chartProperties").toObject().value(u"paneProperties").toObject();
        QJsonObject cross = pane.value(u"crossHairProperties").toObject();
        cross.insert(QStringLiteral("color"), QStringLiteral("#ff0000\n"));
        pane.insert(QStringLiteral("crossHairProperties"), cross);
        broken.insert(QStringLiteral("chartProperties"), QJsonObject{{QStringLiteral("paneProperties"), pane}});
        QCOMPARE(apply(broken, base).crosshairColor(), QStringLiteral("#ff0000"));

        const QJsonObject modes = section(
            "chartProperties", QJsonObject{{QStringLiteral("paneProperties"), QJsonObject{{QStringLiteral("gridLinesMode"), QStringLiteral("horz")}}},
                                           {QStringLiteral("scalesProperties"), QJsonObject{{QStringLiteral("seriesLastValueMode"), 2}}}});
        const NativeChartAppearance moded = apply(modes, base);
        QCOMPARE(moded.grid(), QStringLiteral("horizontal"));
        // The value 2 is not mapped to a symbol value mode, so the base's setting stays, while the
        // grid mode in the same content still applies.
        QCOMPARE(moded.symbolValueMode(), base.symbolValueMode());

        const QJsonObject upColor = section(
            "mainSourceProperties",
            QJsonObject{{QStringLiteral("candleStyle"), QJsonObject{{QStringLiteral("upColor"), QStringLiteral("rgba(8, 153, 129, 0.5)")},
                                                                    {QStringLiteral("drawWick"), QStringLiteral("yes")}}}});
        const NativeChartAppearance rising = apply(upColor, base);
        // The channels become hex pairs: 8 is 08, 153 is 99, 129 is 81, and the alpha of 0.5
        // rounds to 80.
        QCOMPARE(rising.bullColor(), QStringLiteral("#08998180"));
        // A value of the wrong kind is skipped.
        QCOMPARE(rising.showWicks(), base.showWicks());

        const QJsonObject text = section(
            "chartProperties", QJsonObject{{QStringLiteral("scalesProperties"), QJsonObject{{QStringLiteral("textColor"), QStringLiteral("#123456")}}}});
        const NativeChartAppearance legacy = NativeChartAppearance::legacy();
        // Setting a single colour on the legacy appearance also leaves its theme as "custom".
        QCOMPARE(apply(text, legacy).theme(), QStringLiteral("custom"));
        QCOMPARE(apply(text, legacy).textColor(), QStringLiteral("#123456"));

        try {
            // A version without sections reads as no content, which the reader reports quietly but
            // applying turns into a FormatError.
            apply(QJsonObject{{QStringLiteral("version"), 3}}, base);
            QFAIL("content without sections applied");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Invalid chart-settings template content."));
        }
    }

    void capturingAnAppearance()
    {
        const QJsonObject content = nativeChartTemplateContentForAppearance(NativeChartAppearance(), false, std::nullopt);
        // Follows a dotted path through nested objects. A missing step gives an undefined value,
        // and that carries on to the end without failing.
        const auto at = [&](const char *path) {
            QJsonValue v = content;
            for (const QString &key : QString::fromLatin1(path).split(u'.'))
                v = v.toObject().value(key);
            return v;
        };
        QCOMPARE(content.value(u"version").toInt(), 3);
        QCOMPARE(at("mainSourceProperties.candleStyle.upColor").toString(), QStringLiteral("#089981"));
        QCOMPARE(at("chartProperties.paneProperties.gridLinesMode").toString(), QStringLiteral("both"));
        QCOMPARE(at("chartProperties.paneProperties.backgroundType").toString(), QStringLiteral("solid"));
        // The default of -1 makes a missing or non-numeric value differ from each real mode
        // number.
        QCOMPARE(at("chartProperties.scalesProperties.seriesLastValueMode").toInt(-1), 1);
        // Compared as a JSON value because toString() would turn a missing path into empty text
        // too; the path must be present and hold a string.
        QCOMPARE(at("mainSourceProperties.priceLineColor"), QJsonValue(QString()));

        // Properties this program does not map are kept; the captured look comes back exactly,
        // whatever it is applied to.
        const QJsonObject previous = section("sessions", QJsonObject{{QStringLiteral("extraOption"), 7}});
        // The upward colour and the grid differ from the defaults captured above (#089981 and
        // "both"), so a setting lost on the way would show in the final comparison.
        NativeChartAppearance::Settings settings;
        settings.bullColor = QStringLiteral("#112233");
        settings.grid = QStringLiteral("vertical");
        settings.crosshairStyle = QStringLiteral("dotted");
        settings.companyVisibility.structure = true;
        const NativeChartAppearance edited(settings);
        const QJsonObject captured = nativeChartTemplateContentForAppearance(edited, true, previous);
        QCOMPARE(captured.value(u"sessions").toObject().value(u"extraOption").toInt(), 7);
        // Applied to the legacy appearance and not to a default one, so that a setting missing
        // from the capture would come from a different base. Both calls pass the same appDark
        // value.
        QVERIFY(nativeChartAppearanceFromTemplate(captured, true, NativeChartAppearance::legacy()) == edited);
    }

    void wholeContentIsBounded()
    {
        QJsonObject chart;
        for (int i = 0; i < 17; ++i)
            chart.insert(QStringLiteral("text%1").arg(i), QString(4000, u't'));
        // Each text of 4,000 characters is short enough alone; it is the total of 68,000 that is
        // refused, and then the whole content goes instead of single properties.
        QVERIFY(!nativeChartReadTemplateContent(section("chartProperties", chart)));
        chart.remove(QStringLiteral("text16"));
        // Sixteen texts, 64,000 characters plus keys and punctuation, still fit.
        QVERIFY(nativeChartReadTemplateContent(section("chartProperties", chart)));
    }
};

DEZ_TEST_APPLESS_MAIN(AppearanceTemplateTest)
#include "appearance_template_test.moc"
