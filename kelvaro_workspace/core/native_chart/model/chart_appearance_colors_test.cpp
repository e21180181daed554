/*
 * Pins how the colour roles of a chart appearance turn into concrete hex colours. Small JSON texts
 * are read into an appearance, which is then resolved, edited or copied for rendering, and the
 * result is compared with literal values. The boolean that accompanies a role says whether the
 * surrounding application is dark, so a case with a fixed theme often passes the opposite value to
 * show that it has no influence. Texts without a version key take the version 1 path, which has
 * rules of its own for grids, edits and darkness.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// JSON written with single quotes, to keep the tables readable.
NativeChartAppearance appearance(const char *text)
{
    // A text that does not parse gives an empty object here, and that reads as the legacy
    // appearance, so a typo in a table row shows up as a wrong colour and not as a parse error.
    // The replacement touches every single quote, so values cannot contain an apostrophe.
    return NativeChartAppearance::read(QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object());
}

// Turns a refusal into a comparable text. A call that does not throw gives an empty string, which
// then mismatches the expected sentence; exceptions other than FormatError pass through and fail
// the test.
QString failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FormatError &e) {
        return e.sentence();
    }
    return QString();
}
} // namespace

// QtTest runs the private slots by itself. A slot ending in _data supplies the rows for the slot
// of the same name without that suffix, so the two have to be renamed together.
class ChartAppearanceColorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultFollowsTheApplication()
    {
        const NativeChartAppearance a;
        QCOMPARE(a.canvas(false), QStringLiteral("#ffffff"));
        QCOMPARE(a.ink(false), QStringLiteral("#0f0f0f"));
        QVERIFY(!a.dark(false));
        QCOMPARE(a.canvas(true), QStringLiteral("#0f0f0f"));
        QCOMPARE(a.ink(true), QStringLiteral("#b8b8b8"));
        QVERIFY(a.dark(true));
    }

    // The expected colour depends on where a role gets its value: from the theme palette, from the
    // stored setting, or from the stored setting because the role is listed in colorOverrides.
    void versionTwoRoles_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("appDark");
        QTest::addColumn<QString>("colour");
        // The application is dark here, yet the light palette wins over both the application and
        // the stored #123456.
        QTest::newRow("light theme ignores stored background")
            << "{'appearanceVersion':2,'theme':'light','background':'#123456'}" << "background" << true << "#ffffff";
        // Same stored colour as the row above; listing the role in colorOverrides is what makes it
        // count.
        QTest::newRow("override wins") << "{'appearanceVersion':2,'theme':'light','background':'#123456',"
                                          "'colorOverrides':['background']}"
                                       << "background" << true << "#123456";
        // A custom theme reads stored colours without an override entry.
        QTest::newRow("custom uses stored") << "{'appearanceVersion':2,'theme':'custom','textColor':'#010203'}"
                                            << "textColor" << false << "#010203";
        // An override of gridColor outranks the direction's own stored #111111, because the
        // direction itself is not in the override list.
        QTest::newRow("grid override covers both directions")
            << "{'appearanceVersion':2,'gridColor':'#abcdef','horizontalGridColor':'#111111','colorOverrides':['gridColor']}"
            << "horizontalGridColor" << false << "#abcdef";
        QTest::newRow("vertical too") << "{'appearanceVersion':2,'gridColor':'#abcdef','verticalGridColor':'#111111',"
                                         "'colorOverrides':['gridColor']}"
                                      << "verticalGridColor" << true << "#abcdef";
        // This role returns its stored colour with no override and no custom theme, unlike the
        // crosshair below, whose stored #00ff00 is ignored.
        QTest::newRow("session breaks keep their colour") << "{'appearanceVersion':2,'sessionBreakColor':'#00ff00'}"
                                                          << "sessionBreakColor" << true << "#00ff00";
        QTest::newRow("crosshair dark") << "{'appearanceVersion':2,'crosshairColor':'#00ff00'}" << "crosshairColor"
                                        << true << "#9c9c9c";
        QTest::newRow("crosshair light") << "{'appearanceVersion':2,'crosshairColor':'#00ff00'}" << "crosshairColor"
                                         << false << "#9c9c9c";
        // Palette colours may carry alpha, and resolving keeps it: 4d is 77 of 255, about 30
        // percent.
        QTest::newRow("dark theme on a light app") << "{'appearanceVersion':2,'theme':'dark'}" << "watermarkColor"
                                                   << false << "#50535e4d";
        // With no appearanceVersion key the text is read as version 1, which has a different dark
        // background from version 2.
        QTest::newRow("version 1 dark background") << "{'theme':'dark'}" << "background" << false << "#131722";
        QTest::newRow("version 1 dark text") << "{'theme':'dark'}" << "textColor" << false << "#aeb8cc";
        // Version 1 keeps the stored grid colour even under a fixed dark theme. Its opacity is a
        // separate setting and does not appear in the resolved value.
        QTest::newRow("version 1 grid is stored") << "{'theme':'dark'}" << "gridColor" << false << "#94a3b8";
        QTest::newRow("version 1 custom") << "{'theme':'custom','background':'#222222'}" << "background" << false
                                          << "#222222";
    }
    void versionTwoRoles()
    {
        QFETCH(QString, stored);
        QFETCH(QString, role);
        QFETCH(bool, appDark);
        QFETCH(QString, colour);
        QCOMPARE(appearance(stored.toUtf8()).resolvedColor(role, appDark), colour);
    }

    // Two sets of names are in play: canvas roles, which can be resolved, and editable colour
    // settings, which is the wider notion. bullColor is refused as a role but known as a setting.
    void unknownNamesFail()
    {
        const NativeChartAppearance a;
        QCOMPARE(failure([&] { a.resolvedColor(u"bullColor", false); }), QStringLiteral("Unknown chart color role."));
        QCOMPARE(failure([&] { a.colorForEditing(u"showBodies", false); }),
                 QStringLiteral("Unknown chart color setting."));
        // The colour is valid, so the refusal can come from the name alone.
        QCOMPARE(failure([&] { a.withEditedColor(u"showBodies", QStringLiteral("#000000"), false); }),
                 QStringLiteral("Unknown chart color setting."));
        // Clearing with nullopt is refused for this setting, while symbolLineColor accepts it, as
        // the edit test below shows.
        QCOMPARE(failure([&] { a.withEditedColor(u"crosshairColor", std::nullopt, false); }),
                 QStringLiteral("Use a valid chart color."));
        // The name is accepted here, so the sentence is about the value: a CSS colour word is not
        // a hex colour.
        QCOMPARE(failure([&] { a.withEditedColor(u"bullColor", QStringLiteral("green"), false); }),
                 QStringLiteral("Use a valid chart color."));
    }

    void versionTwoEditsBecomeOverrides()
    {
        // The stored background already equals the colour set next, but the light theme hides it.
        // The edit therefore changes what is seen by adding the override, not by changing the
        // stored text.
        const auto light = appearance("{'appearanceVersion':2,'theme':'light','background':'#123456'}");
        const auto edited = light.withEditedColor(u"background", QStringLiteral("#123456"), false);
        QCOMPARE(edited.theme(), QStringLiteral("light"));
        QCOMPARE(edited.colorOverrides(), QStringList{QStringLiteral("background")});
        // With a dark application the app theme would give #0f0f0f, so an override lost on a theme
        // change would be noticed.
        for (const char *theme : {"light", "dark", "app"}) {
            // The theme is swapped in the JSON form, which also proves that the override survives
            // writing and reading.
            const auto rethemed = NativeChartAppearance::read(
                [&] {
                    QJsonObject o = edited.toJson();
                    o.insert(QStringLiteral("theme"), QString::fromLatin1(theme));
                    return o;
                }());
            QCOMPARE(rethemed.resolvedColor(u"background", true), QStringLiteral("#123456"));
        }
        // Setting and then clearing the line colour must leave no trace: the value is unset again
        // and no override entry stays behind.
        const auto cleared = NativeChartAppearance().withEditedColor(u"symbolLineColor", QStringLiteral("#ff0000"), false)
                                 .withEditedColor(u"symbolLineColor", std::nullopt, false);
        QCOMPARE(cleared.symbolLineColor(), std::nullopt);
        QVERIFY(cleared.colorOverrides().isEmpty());
    }

    void versionOneGridFoldsItsOpacity()
    {
        const auto legacy = NativeChartAppearance::legacy();
        // Version 1 stores grid colour and opacity apart; for editing they are joined into one
        // colour. The alpha 29 is 41 of 255, about 0.16.
        QCOMPARE(legacy.colorForEditing(u"gridColor", false), std::optional<QString>(QStringLiteral("#94a3b829")));

        // Editing one direction bakes the old opacity into the other grid colours and sets
        // gridOpacity to 1. If the opacity stayed as it was, the baked alpha would be applied a
        // second time and the grid would fade.
        const auto horizontal = legacy.withEditedColor(u"horizontalGridColor", QStringLiteral("#ff0000"), false);
        QCOMPARE(horizontal.horizontalGridColor(), QStringLiteral("#ff0000"));
        QCOMPARE(horizontal.gridColor(), QStringLiteral("#94a3b829"));
        QCOMPARE(horizontal.verticalGridColor(), QStringLiteral("#94a3b829"));
        QCOMPARE(horizontal.gridOpacity(), 1.0);

        // Editing the shared colour replaces both directions as well, so neither keeps the old
        // folded colour.
        const auto grid = legacy.withEditedColor(u"gridColor", QStringLiteral("#00ff00"), false);
        QCOMPARE(grid.gridColor(), QStringLiteral("#00ff00"));
        QCOMPARE(grid.horizontalGridColor(), QStringLiteral("#00ff00"));
        QCOMPARE(grid.verticalGridColor(), QStringLiteral("#00ff00"));
    }

    void versionOneCanvasEditFreezesTheTheme()
    {
        const auto a = appearance("{'theme':'app'}");
        // The edit happens while the application is dark, so the dark background #131722 is
        // written into the copy along with the new text colour. Without that, switching to the
        // custom theme would bring up the stored background instead.
        const auto edited = a.withEditedColor(u"textColor", QStringLiteral("#fafafa"), true);
        QCOMPARE(edited.theme(), QStringLiteral("custom"));
        QCOMPARE(edited.background(), QStringLiteral("#131722"));
        QCOMPARE(edited.textColor(), QStringLiteral("#fafafa"));
        QCOMPARE(edited.backgroundBottom(), QStringLiteral("#f1f5fa")); // left as stored
        QVERIFY(edited.dark(false)); // the custom background decides now
    }

    void matchedWicksUnmatchOnEdit()
    {
        const auto a = appearance("{'matchWicks':true,'bullColor':'#00aa00','bearColor':'#aa0000'}");
        // While matchWicks is on, the editor is shown the body colour in place of the wick's own
        // setting.
        QCOMPARE(a.colorForEditing(u"bullWickColor", false), std::optional<QString>(QStringLiteral("#00aa00")));
        // Editing one wick ends the matching, so the other wick has to receive its body colour as
        // a stored value, or it would change its look too.
        const auto edited = a.withEditedColor(u"bearWickColor", QStringLiteral("#333333"), false);
        QVERIFY(!edited.matchWicks());
        QCOMPARE(edited.bullWickColor(), QStringLiteral("#00aa00"));
        QCOMPARE(edited.bearWickColor(), QStringLiteral("#333333"));
    }

    void canvasWithGradient()
    {
        // The stored black top is not used, since the light theme supplies its own gradientTop.
        const auto v2 = appearance("{'appearanceVersion':2,'theme':'light','gradient':true,'gradientTop':'#000000'}");
        QCOMPARE(v2.canvas(true), QStringLiteral("#ffffff")); // the resolved gradientTop of the light palette
        const auto v1 = appearance("{'theme':'light','gradient':true,'gradientTop':'#000000'}");
        QCOMPARE(v1.canvas(false), QStringLiteral("#ffffff")); // the resolved background
        // With a custom theme the stored top colour counts and becomes the canvas, even in version
        // 1.
        const auto v1custom = appearance("{'theme':'custom','gradient':true,'gradientTop':'#000000'}");
        QCOMPARE(v1custom.canvas(false), QStringLiteral("#000000"));
    }

    void darknessBlendsOverThePalette()
    {
        // A translucent black takes the colour of the palette's base beneath it.
        const auto translucent = appearance("{'appearanceVersion':2,'theme':'custom','background':'#00000040'}");
        // Alpha 40 is 64 of 255, so black over white leaves 255 * 191 / 255 = 191, which is light.
        // Over a base near #0f0f0f the result is about 11, which is dark.
        QVERIFY(!translucent.dark(false));
        QVERIFY(translucent.dark(true));
        // With a gradient the two ends are averaged: (0 + 255) / 2 is below 128.
        const auto gradient = appearance("{'appearanceVersion':2,'theme':'custom','gradient':true,"
                                         "'gradientTop':'#000000','backgroundBottom':'#ffffff'}");
        QVERIFY(gradient.dark(false));
        // The background is fully transparent white. Blended over a dark base it would count as
        // dark, so a light answer shows that the plain channels are used.
        const auto v1 = appearance("{'theme':'custom','background':'#ffffff00'}");
        QVERIFY(!v1.dark(true)); // version 1 ignores alpha
    }

    void renderingCopyHoldsEffectiveColours()
    {
        // The flags are mixed so that a copy falling back to the default visibility would not
        // compare equal.
        const NativeCompanyVisibility visibility{true, true, false, false, true};
        const auto a = NativeChartAppearance::read(
            QJsonDocument::fromJson(R"({"appearanceVersion":2,"theme":"app"})").object(), visibility);
        // The copy freezes what a dark application shows: the theme becomes custom and the roles
        // become overrides with their resolved colours.
        const auto painted = a.forRendering(true);
        QCOMPARE(painted.theme(), QStringLiteral("custom"));
        QCOMPARE(painted.colorOverrides().size(), 11);
        QCOMPARE(painted.background(), QStringLiteral("#0f0f0f"));
        QCOMPARE(painted.textColor(), QStringLiteral("#b8b8b8"));
        QCOMPARE(painted.companyVisibility(), visibility);
        // The copy is resolved for a light application and the source for a dark one; equality
        // shows that the copy no longer depends on that flag.
        for (const QString &role : NativeChartAppearance::canvasColorRoles())
            QCOMPARE(painted.resolvedColor(role, false), a.resolvedColor(role, true));
        const auto legacy = NativeChartAppearance::legacy();
        // A version 1 appearance comes back unchanged from the rendering copy.
        QCOMPARE(legacy.forRendering(true), legacy);
    }

    void referenceThemes()
    {
        const auto dark = NativeChartAppearance::referenceDark();
        const auto light = NativeChartAppearance::referenceLight();
        QCOMPARE(dark.horizontalGridColor(), QStringLiteral("#f2f2f233"));
        QCOMPARE(light.theme(), QStringLiteral("light"));
        for (const QString &role : NativeChartAppearance::canvasColorRoles()) {
            // Stored colours equal the theme colours, so overriding them changes nothing.
            QCOMPARE(dark.resolvedColor(role, false), dark.colorForEditing(role, false).value_or(QString()));
            // Asked with a dark application on purpose, as the light reference has to stay light.
            // An unset colour would become an empty string and fail the comparison.
            QCOMPARE(light.resolvedColor(role, true), light.colorForEditing(role, true).value_or(QString()));
            // The override is taken from a light application and checked against a dark one, so it
            // holds for both.
            QCOMPARE(dark.withEditedColor(role, dark.resolvedColor(role, false), false).resolvedColor(role, true),
                     dark.resolvedColor(role, true));
        }
        QVERIFY(dark.dark(false));
        QVERIFY(!light.dark(true));
    }
};

// The test class with Q_OBJECT is defined in this source file, so the moc file has to be included
// after it; without it the class's meta-object functions are undefined at link time.
DEZ_TEST_GUILESS_MAIN(ChartAppearanceColorsTest)
#include "chart_appearance_colors_test.moc"
