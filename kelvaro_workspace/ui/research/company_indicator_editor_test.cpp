/*
 * Exercises the indicator editor from its input reading to the map it hands back. Fixtures are
 * JSON texts that go through CompanyIndicatorInputs::read or are laid directly into the inputs. A
 * page is then built from them, its widgets are looked up by object name, and the edits are saved.
 * The result arrives through the close callback, or through the task when the page is pushed on a
 * stack. Renaming a widget's object name therefore breaks these tests even if the page behaves the
 * same.
 */
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"

#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// JSON written with single quotes, to keep the fixtures readable.
QJsonObject js(const char *text)
{
    // Every single quote becomes a double one, so a fixture can't hold an apostrophe inside a
    // text. Text that doesn't parse gives an empty object without an error; a typo in a fixture
    // shows up later as missing keys.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// Presentation settings as the packaged workspace settings carry them.
QJsonObject presentation()
{
    // Limits are pairs of lowest and highest value. The zvwapBands options are numbers while the
    // tradingStyle options are texts, so both kinds of choice list are covered. Labels, groups and
    // decimals stand under sideway names and must not reach darevid.
    return js("{'darevid': {'swingLength': 10, 'tp1': 1.5, 'orbSession': '0930-1000', 'showSignals': true,"
              "             'tradingStyle': 'Scalp', 'zvwapBands': 2},"
              " 'sideway': {'sc_on': true, 'i_adx_len': 14, 'i_adr_days': 5, 'tfMode': 'auto', 'fastLine': 3},"
              " 'companySettingOptions': {'tradingStyle': ['Scalp', 'Swing'], 'zvwapBands': [1, 2, 3]},"
              " 'companySettingLimits': {'swingLength': [1, 50], 'tp1': [0.5, 10], 'i_adx_len': [2, 100]},"
              " 'sidewayLabels': {'i_adx_len': 'ADX length', 'sc_on': ''},"
              " 'sidewayGroups': {'i_adx_len': 'ADX filter', 'sc_on': 'ADX filter'},"
              " 'sidewayDecimals': ['i_adr_days']}");
}
// The keys of the page's fields, top to bottom.
QStringList fieldKeys(const QWidget &page)
{
    // The pattern has to match the whole name, and the key part stops at a colon.
    // "indicator-field:tp1" gives "tp1", while helper widgets such as "indicator-field:tp1:label"
    // don't match and aren't taken for fields.
    static const QRegularExpression named(QRegularExpression::anchoredPattern(QStringLiteral("indicator-(?:switch|choice|field):([^:]+)")));
    QStringList keys;
    for (const QWidget *shown : page.findChildren<QWidget *>()) {
        const QRegularExpressionMatch match = named.match(shown->objectName());
        if (match.hasMatch() && !keys.contains(match.captured(1)))
            keys.append(match.captured(1));
    }
    // findChildren() walks the widget tree depth first in child order, not by position on screen.
    // The list equals the visual order as long as the page creates its cards and fields from top
    // to bottom.
    return keys;
}
} // namespace

// Qt Test runs the private slots, and a slot with a twin ending in _data runs once per row of that
// twin. The member closed is shared by the tests that use editor(). Its outer optional tells
// whether the close callback ran, its inner one whether a map came with it, so leaving without
// saving differs from not closing at all.
class CompanyIndicatorEditorTest : public QObject {
    Q_OBJECT

    std::optional<std::optional<QJsonObject>> closed;

    // Builds a page over the shared fixture without an alert callback. The close callback writes
    // to this test object, so the page has to be gone before the object is.
    std::unique_ptr<CompanyIndicatorEditor> editor(const QString &key, const QJsonObject &current,
                                                   const QString &title = QStringLiteral("Kelvaro Darevid"))
    {
        // Clears what an earlier page left behind; otherwise a failed save could look like a
        // successful close.
        closed.reset();
        auto page = std::make_unique<CompanyIndicatorEditor>(
            title, CompanyIndicatorInputs::read(presentation(), key, current), std::function<void()>(),
            [this](std::optional<QJsonObject> result) { closed = result; });
        page->resize(760, 1000);
        return page;
    }

private Q_SLOTS:
    void startsFromTheDefaultsUnderTheCallersSettings()
    {
        // The caller replaces the default 10 of swingLength with 20, tp1 keeps its default 1.5,
        // and extra is taken over although no default names it.
        const CompanyIndicatorInputs in = CompanyIndicatorInputs::read(presentation(), QStringLiteral("darevid"),
                                                                       js("{'swingLength': 20, 'extra': 'x'}"));
        QCOMPARE(in.values.value(u"swingLength"), QJsonValue(20));
        QCOMPARE(in.values.value(u"tp1"), QJsonValue(1.5));
        QCOMPARE(in.values.value(u"extra"), QJsonValue(QStringLiteral("x")));
        // The fixture does hold labels and decimals, but for sideway; an indicator without such
        // lists gets empty ones.
        QVERIFY(in.labels.isEmpty() && in.decimals.isEmpty());

        const CompanyIndicatorInputs sideway = CompanyIndicatorInputs::read(presentation(), QStringLiteral("sideway"), {});
        QVERIFY(!sideway.values.contains(u"fastLine")); // not one of the sideway dashboard's settings
        QCOMPARE(sideway.values.value(u"i_adx_len"), QJsonValue(14));
        QCOMPARE(sideway.decimals, QSet<QString>{QStringLiteral("i_adr_days")});
        // With neither defaults nor caller settings the map is empty rather than an error.
        QCOMPARE(CompanyIndicatorInputs::read(QJsonObject(), QStringLiteral("toolkit"), {}).values, QJsonObject());
    }

    // Cards appear in the order in which their groups first occur, and each card gathers all
    // fields of its group. That is why extra, last in key order, is shown right after showSignals
    // and before orbSession: both fall into "Signals & display".
    void groupsAndFieldsFollowTheWrittenOrder_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("fields");
        // Neither sorted nor by group; the caller's "swingLength" keeps its default's place and its
        // new "extra" comes after the written keys.
        QTest::newRow("as written") << true
                                    << QStringList{"Dashboards", "Market structure", "Signals & display",
                                                   "Pivots & opening range", "Targets & stop", "ZVWAP"}
                                    << QStringList{"tradingStyle", "swingLength", "showSignals", "extra", "orbSession",
                                                   "tp2", "tp1", "zvwapBands"};
        // QJsonObject keeps its keys sorted, so without a separate record the written order is
        // lost. The key extra comes first and opens "Signals & display"; showSignals joins that
        // card ahead of orbSession, although it sorts after it.
        QTest::newRow("no record: sorted") << false
                                           << QStringList{"Signals & display", "Pivots & opening range", "Market structure",
                                                          "Targets & stop", "Dashboards", "ZVWAP"}
                                           << QStringList{"extra", "showSignals", "orbSession", "swingLength", "tp1",
                                                          "tp2", "tradingStyle", "zvwapBands"};
    }

    void groupsAndFieldsFollowTheWrittenOrder()
    {
        QFETCH(bool, recorded);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, fields);
        // The same bytes serve twice: parsed for the values and read by JsonKeyOrder for the order
        // of the keys. Here tp2 stands before tp1, which a sorted map can't reproduce.
        const QByteArray text = R"({"darevid": {"tradingStyle": "Scalp", "swingLength": 10, "showSignals": true,)"
                                R"( "orbSession": "0930-1000", "tp2": 2.5, "tp1": 1.5, "zvwapBands": 2}})";
        QJsonObject settings = presentation();
        // Only the darevid defaults are replaced; the options and limits of the fixture stay, so
        // zvwapBands and tradingStyle still become choices.
        settings.insert(QStringLiteral("darevid"), QJsonDocument::fromJson(text).object().value(u"darevid"));
        const JsonKeyOrder order = recorded ? JsonKeyOrder::read(text) : JsonKeyOrder();
        CompanyIndicatorEditor page(QStringLiteral("Kelvaro Darevid"),
                                    CompanyIndicatorInputs::read(settings, QStringLiteral("darevid"),
                                                                 js("{'extra': 'x', 'swingLength': 20}"), order),
                                    std::function<void()>(), [](std::optional<QJsonObject>) {});
        QCOMPARE(page.groupOrder(), groups);
        QCOMPARE(fieldKeys(page), fields);
    }

    // An empty message marks a row whose text must pass. The other rows name the exact message the
    // field has to show.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("below the limits") << "darevid" << "swingLength" << "0" << "Enter 1 to 50";
        QTest::newRow("at the upper limit") << "darevid" << "swingLength" << "50" << "";
        // 2.5 lies within 1 to 50, so the refusal can come only from the check for whole numbers.
        QTest::newRow("a fraction of a whole setting") << "darevid" << "swingLength" << "2.5" << "Enter a whole number";
        QTest::newRow("a fraction of a fraction key") << "darevid" << "tp1" << "2.5" << "";
        // The default of i_adr_days is the whole number 5, so its value doesn't mark it as a
        // fraction. The entry in sidewayDecimals does.
        QTest::newRow("a fraction under the sideway decimals") << "sideway" << "i_adr_days" << "2.5" << "";
        QTest::newRow("not a number") << "darevid" << "tp1" << "two" << "Enter a valid number";
        // 1e1 is 10, a whole number within 1 to 50, so the check goes by the value and not by how
        // it was typed.
        QTest::newRow("exponent form") << "darevid" << "swingLength" << "1e1" << "";
        QTest::newRow("opening range") << "darevid" << "orbSession" << "0915-0945" << "";
        // The four digits alone aren't enough: hour 24 is refused although 2400 has the right
        // length.
        QTest::newRow("opening range past midnight") << "darevid" << "orbSession" << "2400-0100"
                                                      << "Use HHMM-HHMM, for example 0915-0945";
        QTest::newRow("opening range without leading zeros") << "darevid" << "orbSession" << "915-945"
                                                              << "Use HHMM-HHMM, for example 0915-0945";
    }
    void fieldChecks()
    {
        QFETCH(QString, indicator);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // Each row gets a fresh page whose other fields hold their defaults, so the outcome
        // depends on the typed field alone.
        auto page = editor(indicator, {});
        SettingField *field = page->field(key);
        QVERIFY(field);
        field->input()->setText(typed);
        // Three signs have to agree: what save() returns, the message at the field, and whether
        // the close callback ran. A failed check must leave the page open.
        QCOMPARE(page->save(), message.isEmpty());
        QCOMPARE(field->message().value_or(QString()), message);
        QCOMPARE(bool(closed), message.isEmpty());
    }

    void savedNumbersAndTextsKeepTheirForm()
    {
        auto page = editor(QStringLiteral("darevid"), js("{'unseen': [1, 2]}"));
        QCOMPARE(page->field(QStringLiteral("swingLength"))->findChild<DezText *>(
                     QStringLiteral("indicator-field:swingLength:note"))->text(),
                 QStringLiteral("1 – 50"));
        page->field(QStringLiteral("swingLength"))->input()->setText(QStringLiteral("1e1"));
        page->field(QStringLiteral("orbSession"))->input()->setText(QStringLiteral("0915-0945"));
        // setChecked() emits toggled() but not clicked(), so the switch has to write its change
        // without relying on a click.
        page->findChild<QCheckBox *>(QStringLiteral("indicator-switch:showSignals"))->setChecked(false);
        page->findChild<QPushButton *>(QStringLiteral("indicator-save"))->click();
        // Both levels are checked before the double dereference below: the page closed, and it
        // closed with a map.
        QVERIFY(closed && *closed);
        const QJsonObject result = **closed;
        // The text 1e1 has to come back as a 64-bit integer, neither as the typed text nor as a
        // floating-point number.
        QCOMPARE(result.value(u"swingLength").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(result.value(u"swingLength"), QJsonValue(10));
        QCOMPARE(result.value(u"orbSession"), QJsonValue(QStringLiteral("0915-0945")));
        QCOMPARE(result.value(u"showSignals"), QJsonValue(false));
        QCOMPARE(result.value(u"unseen"), QJsonValue(QJsonArray{1, 2})); // no field, handed back as it was
    }

    void choices()
    {
        auto page = editor(QStringLiteral("darevid"), js("{'tradingStyle': 'Position'}"));
        auto *style = page->findChild<QComboBox *>(QStringLiteral("indicator-choice:tradingStyle"));
        QCOMPARE(style->currentText(), QStringLiteral("Scalp")); // not among the options: the first one shows
        auto *bands = page->findChild<QComboBox *>(QStringLiteral("indicator-choice:zvwapBands"));
        QCOMPARE(bands->currentText(), QStringLiteral("2"));
        bands->setCurrentIndex(2);
        // Changing the index in code doesn't emit activated(), which Qt keeps for a user's choice.
        // The test emits it by hand to stand in for the member picking the third entry.
        Q_EMIT bands->activated(2);
        QVERIFY(page->save());
        QCOMPARE((*closed)->value(u"tradingStyle"), QJsonValue(QStringLiteral("Position"))); // untouched: unchanged
        QCOMPARE((*closed)->value(u"zvwapBands"), QJsonValue(QStringLiteral("3")));            // the listed text
    }

    // Rows go by the spelling of the key alone. Near misses matter most: orbSession holds
    // "Session" but belongs to the opening range, and tp4 falls through to the general group while
    // tp2 is a target.
    void groupsByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("group");
        QTest::newRow("session") << "sessionOffset" << "Sessions & volume profile";
        QTest::newRow("orb") << "orbSession" << "Pivots & opening range";
        QTest::newRow("order blocks") << "obCount" << "Market structure";
        QTest::newRow("adr") << "adrLength" << "Average daily range";
        QTest::newRow("dashboards") << "tradingStyle" << "Dashboards";
        QTest::newRow("targets") << "tp2" << "Targets & stop";
        QTest::newRow("tp4 is no target") << "tp4" << "Signals & display";
        QTest::newRow("previous") << "previousHigh" << "Previous period levels";
        QTest::newRow("swing") << "swingLength" << "Market structure";
        QTest::newRow("divergences") << "hiddenBull" << "Divergences";
        QTest::newRow("heikin ashi") << "haSmooth" << "HA market bias";
        QTest::newRow("zvwap") << "zvwapBands" << "ZVWAP";
        QTest::newRow("case sensitive") << "Session" << "Signals & display";
        QTest::newRow("anything else") << "showSignals" << "Signals & display";
    }
    void groupsByKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, group);
        QCOMPARE(companySettingGroup(key), group);
        // An entry in the groups map wins over the name. The two listed keys move to "Mine", and
        // the others must give the same group as without a map.
        QCOMPARE(companySettingGroup(key, js("{'sessionOffset': 'Mine', 'tp2': 'Mine'}")),
                 key == u"sessionOffset" || key == u"tp2" ? QStringLiteral("Mine") : group);
    }

    void theSidewayDetectorKeepsWhatItCannotShow()
    {
        // The inputs are filled by hand instead of through read(), so no defaults are mixed in and
        // the final comparison covers exactly these five keys.
        CompanyIndicatorInputs in;
        in.values = js("{'smtSymbol': 'DXY', 'showSMT': false, 'smtLength': 5, 'i_al_disc': 'x', 'i_adx_len': 14}");
        in.groups = js("{'smtSymbol': 'SMT divergence', 'showSMT': 'SMT divergence', 'smtLength': 'SMT divergence'}");
        in.labels = js("{'i_adx_len': 'ADX length', 'showSMT': 7}");
        std::optional<QJsonObject> result;
        CompanyIndicatorEditor page(QStringLiteral("Kelvaro Sideway Detector"), in, {},
                                    [&](std::optional<QJsonObject> r) { result = r; });
        QVERIFY(page.findChild<DezText *>(QStringLiteral("indicator-smt-note")));
        QVERIFY(page.findChild<QCheckBox *>(QStringLiteral("indicator-switch:showSMT")));
        // A label that isn't a text is still shown, here the number 7 as "7".
        QCOMPARE(page.findChild<QCheckBox *>(QStringLiteral("indicator-switch:showSMT"))->text(), QStringLiteral("7"));
        QVERIFY(!page.field(QStringLiteral("smtSymbol")));
        QVERIFY(!page.field(QStringLiteral("i_al_disc")));
        QVERIFY(page.findChild<DezText *>(QStringLiteral("indicator-field:i_adx_len:label")));
        QCOMPARE(page.findChild<DezText *>(QStringLiteral("indicator-field:i_adx_len:label"))->text(), QStringLiteral("ADX length"));
        QVERIFY(page.save());
        // smtSymbol and i_al_disc have no field, yet a save without edits must return them
        // unchanged along with the rest.
        QCOMPARE(*result, in.values);
    }

    void pushedPageGivesTheMapOrNothing()
    {
        DezPageStack stack;
        stack.resize(900, 1200);
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.show();
        int alerts = 0;
        auto left = editCompanyIndicator(root, presentation(), QStringLiteral("darevid"), QStringLiteral("Kelvaro Darevid"),
                                         {}, [&alerts] { ++alerts; });
        // The page is on the stack as soon as the call returns, before the task is awaited. The
        // test can therefore click on it first and collect the result afterwards.
        QCOMPARE(stack.depth(), 2);
        stack.topPage()->findChild<QPushButton *>(QStringLiteral("indicator-alert"))->click();
        QCOMPARE(alerts, 1);
        // The alert button leaves the page open, so the back button can still be found on the top
        // page. Leaving that way ends the task with no map.
        stack.topPage()->findChild<QToolButton *>(QStringLiteral("indicator-page-back"))->click();
        QCOMPARE(runTask(std::move(left)), std::nullopt);

        auto saved = editCompanyIndicator(root, presentation(), QStringLiteral("darevid"), QStringLiteral("Kelvaro Darevid"),
                                          js("{'swingLength': 12}"));
        // Without an alert callback the button isn't created at all.
        QVERIFY(!stack.topPage()->findChild<QPushButton *>(QStringLiteral("indicator-alert")));
        stack.topPage()->findChild<QPushButton *>(QStringLiteral("indicator-save-action"))->click();
        const auto result = runTask(std::move(saved));
        QVERIFY(result);
        // 12 is the caller's value over the default 10, handed back though nothing was edited. The
        // depth of 1 then shows that saving removed the page.
        QCOMPARE(result->value(u"swingLength"), QJsonValue(12));
        QCOMPARE(stack.depth(), 1);
    }
};

DEZ_TEST_MAIN(CompanyIndicatorEditorTest)
#include "company_indicator_editor_test.moc"
