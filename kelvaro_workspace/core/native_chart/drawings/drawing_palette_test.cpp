/*
 * Tests the toolbar palette through its public interface: defaults, the JSON round trip, partial
 * changes, and the input it refuses. stored() turns single-quoted text into a JSON object, and
 * kAllSwitches supplies a full set of switches, so a case spells out just the part it is about.
 * The rules for favourites are tested twice, since building a palette rejects an unknown id while
 * reading one drops it.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_palette.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Single quotes keep the literals free of escapes, so a text must not contain an apostrophe of its
// own. Text that does not parse gives an empty object, which read() would refuse for its missing
// keys.
QJsonObject stored(const QByteArray &text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// showFavorites and stayInDrawingMode differ from their defaults, which shows that they were
// really read.
const char *const kAllSwitches = "'showDrawings':true,'showFavorites':false,'magnet':false,'stayInDrawingMode':true,"
                                 "'lockDrawings':false,'hideDrawings':false";

// Takes ids in catalogue order, across the groups. The list is shorter than count if the catalogue
// runs out, so the row with 49 needs at least that many tools.
QStringList catalogueIds(int count)
{
    QStringList ids;
    for (const auto &group : nativeDrawingTools()) {
        for (const NativeDrawingTool &tool : group.second) {
            if (ids.size() < count)
                ids.append(tool.id);
        }
    }
    return ids;
}
} // namespace

class DrawingPaletteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsAndRoundTrip()
    {
        const NativeDrawingPalette defaults = NativeDrawingPalette::read(QJsonValue());
        QCOMPARE(defaults.favorites(),
                 (QStringList{QStringLiteral("trend_line"), QStringLiteral("horizontal_line"), QStringLiteral("vertical_line"),
                              QStringLiteral("rectangle"), QStringLiteral("fib_retracement"), QStringLiteral("long_position")}));
        QCOMPARE(defaults.floatingY(), 0.035);
        // Checks the order of the keys as well as their names: favourites, the switches, then the
        // position.
        QCOMPARE(defaults.toJson().keys(),
                 (QStringList{QStringLiteral("favorites"), QStringLiteral("showDrawings"), QStringLiteral("showFavorites"),
                              QStringLiteral("magnet"), QStringLiteral("stayInDrawingMode"), QStringLiteral("lockDrawings"),
                              QStringLiteral("hideDrawings"), QStringLiteral("floatingX"), QStringLiteral("floatingY")}));

        // The positions 1 and 0 are the ends of the permitted range, and the unknown key is
        // ignored.
        const auto read = NativeDrawingPalette::read(
            stored(QByteArray(QByteArray("{'favorites':['ray'],") + kAllSwitches + ",'floatingX':1,'floatingY':0,'extra':1}")));
        QCOMPARE(read.floatingX(), 1.0);
        QCOMPARE(read.floatingY(), 0.0);
        QVERIFY(read.stayInDrawingMode() && !read.showFavorites());
        QCOMPARE(NativeDrawingPalette::read(read.toJson().toObject()), read);

        NativeDrawingPalette::Changes magnet;
        magnet.magnet = true;
        const NativeDrawingPalette changed = read.copyWith(magnet);
        QVERIFY(changed.magnet());
        // The fields that were not set must be carried over, including showFavorites and
        // floatingX, for which Changes has no entry.
        QCOMPARE(changed.favorites(), read.favorites());
        QCOMPARE(changed.showFavorites(), read.showFavorites());
        QCOMPARE(changed.floatingX(), read.floatingX());
    }

    void favouritesAreChecked_data()
    {
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QStringList() << true;
        QTest::newRow("48 distinct") << catalogueIds(48) << true;
        QTest::newRow("49") << catalogueIds(49) << false;
        // Both ids exist in the catalogue, so the repeat alone is what fails.
        QTest::newRow("repeat") << QStringList{QStringLiteral("ray"), QStringLiteral("ray")} << false;
        QTest::newRow("not in the catalogue") << QStringList{QStringLiteral("sticker")} << false;
        QTest::newRow("cursor") << QStringList{QStringLiteral("cursor")} << false;
    }
    void favouritesAreChecked()
    {
        QFETCH(QStringList, favorites);
        QFETCH(bool, valid);
        NativeDrawingPalette::Settings s;
        s.favorites = favorites;
        bool built = true;
        try {
            // The braces matter: with round brackets this would declare a new variable s with
            // default settings, and nothing would be checked.
            NativeDrawingPalette{s};
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Invalid drawing toolbar preferences"));
            built = false;
        }
        QCOMPARE(built, valid);
    }

    void storedPalettesThatFail_data()
    {
        QTest::addColumn<QString>("text");
        // One missing switch is enough to fail; the default is not filled in.
        QTest::newRow("no showFavorites")
            << "{'favorites':[],'showDrawings':true,'magnet':false,'stayInDrawingMode':true,'lockDrawings':false,'hideDrawings':false,'floatingX':0,'floatingY':0}";
        // A number is not taken for a switch, not even 0 for false.
        QTest::newRow("switch as number") << QString::fromLatin1("{'favorites':[],%1,'floatingX':0,'floatingY':0}")
                                                 .arg(QString::fromLatin1(kAllSwitches).replace(QStringLiteral("'magnet':false"), QStringLiteral("'magnet':0")));
        QTest::newRow("floatingX 1.01") << QString::fromLatin1("{'favorites':[],%1,'floatingX':1.01,'floatingY':0}").arg(QString::fromLatin1(kAllSwitches));
        QTest::newRow("floatingY -0.01") << QString::fromLatin1("{'favorites':[],%1,'floatingX':0,'floatingY':-0.01}").arg(QString::fromLatin1(kAllSwitches));
        QTest::newRow("favourite as number") << QString::fromLatin1("{'favorites':[3],%1,'floatingX':0,'floatingY':0}").arg(QString::fromLatin1(kAllSwitches));
        // Dropping unknown favourites does not extend to repeats of a known one.
        QTest::newRow("repeated favourite") << QString::fromLatin1("{'favorites':['ray','ray'],%1,'floatingX':0,'floatingY':0}").arg(QString::fromLatin1(kAllSwitches));
    }
    void storedPalettesThatFail()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeDrawingPalette::read(stored(text.toUtf8())));
        // A string in place of the object fails too. It does not depend on the row and is repeated
        // for each.
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeDrawingPalette::read(QJsonValue(QStringLiteral("palette"))));
    }

    void unknownFavouritesAreDroppedOnRead()
    {
        // A favourite of a tool this version does not offer costs the favourite, not the layout.
        const auto read = NativeDrawingPalette::read(stored(
            QByteArray(QByteArray("{'favorites':['ray','sticker','cursor','rectangle'],") + kAllSwitches + ",'floatingX':0.5,'floatingY':0.5}")));
        // The two dropped ids lie between the kept ones, so this also shows that the order
        // survives.
        QCOMPARE(read.favorites(), (QStringList{QStringLiteral("ray"), QStringLiteral("rectangle")}));
        QCOMPARE(read.floatingX(), 0.5);
    }
};

DEZ_TEST_GUILESS_MAIN(DrawingPaletteTest)
#include "drawing_palette_test.moc"
