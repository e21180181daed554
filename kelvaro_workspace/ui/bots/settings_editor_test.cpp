/*
 * Drives the settings page through its inputs and buttons, found by object name, and checks the
 * map it closes with. editor() builds a page whose callback stores its result in closed, so a test
 * can tell an open page from one that closed with or without a map. The tables for numbers and
 * partial exits pair typed texts with the expected error line, where an empty error means that the
 * page must close. The last test runs editSettings on a real page stack, once by the back button
 * and once by the main button.
 */
#include "kelvaro_workspace/ui/bots/settings_editor.h"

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
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// JSON written with single quotes, to keep the tables readable.
QJsonObject js(const char *text)
{
    // Every single quote is replaced, so the texts in these maps cannot contain an apostrophe.
    // Text that does not parse gives an empty object.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

template<typename T>
T *control(QWidget *page, const QString &name)
{
    // Null when no child has both this name and this type, which the tests also use to show that
    // an input is absent.
    return page->findChild<T *>(name);
}

void type(SettingField *field, const QString &text)
{
    // Replaces the whole text. The page's map does not change yet, as apply() is what reads the
    // fields.
    field->input()->setText(text);
}
} // namespace

class SettingsEditorTest : public QObject {
    Q_OBJECT

    std::optional<std::optional<QJsonObject>> closed;

    std::unique_ptr<SettingsEditor> editor(const QJsonObject &initial, SettingsEditorOptions options = {})
    {
        // The outer optional is empty while the page is open, the inner one when it closed without
        // a map. The reset keeps the result of an earlier page out of this one.
        closed.reset();
        auto page = std::make_unique<SettingsEditor>(QStringLiteral("RSI"), initial, std::move(options),
                                                     [this](std::optional<QJsonObject> result) { closed = result; });
        page->resize(760, 1000);
        return page;
    }
    QString errorLine(SettingsEditor &page) const
    {
        auto *line = control<DezText>(&page, QStringLiteral("settings-error"));
        // The page itself is not shown in these tests, so isVisible() would be false in any case;
        // isVisibleTo() asks whether the line would appear along with the page.
        return line && line->isVisibleTo(&page) ? line->text() : QString();
    }

private Q_SLOTS:
    void eachEntryGetsItsInputAndComesBack()
    {
        // Has one entry or more for each way a value is treated: number, free text, choice,
        // switch, locked switch, map, plain list, null and partial exits with an element that is
        // not a map.
        const QJsonObject initial = js("{'rsiLength': 14, 'source': 'close', 'structure': 'BOS', 'showLabels': true,"
            "            'EnableBasketSL': true, 'colours': {'up': '#00ff00'}, 'levels': [30, 70], 'unset': null,"
            "            'partialLevels': [{'rr': 1.5, 'percent': 50, 'note': 'x'}, 7]}");
        auto page = editor(initial);
        QVERIFY(page->field(QStringLiteral("rsiLength")));
        QCOMPARE(page->field(QStringLiteral("rsiLength"))->text(), QStringLiteral("14"));
        QVERIFY(page->field(QStringLiteral("source")));
        QVERIFY(!page->field(QStringLiteral("structure"))); // a choice, not a free text
        QCOMPARE(control<QComboBox>(page.get(), QStringLiteral("settings-choice:structure"))->currentText(), QStringLiteral("BOS"));
        QVERIFY(!control<QCheckBox>(page.get(), QStringLiteral("settings-switch:EnableBasketSL"))->isEnabled());
        QVERIFY(control<QCheckBox>(page.get(), QStringLiteral("settings-switch:showLabels"))->isEnabled());
        // In key order, and listed before anything was typed; the choice and the switches are not
        // part of it.
        QCOMPARE(page->touched(), (QStringList{QStringLiteral("rsiLength"), QStringLiteral("source")}));
        QCOMPARE(page->partialCount(), 1); // the element that is not a map is dropped

        type(page->field(QStringLiteral("rsiLength")), QStringLiteral("1e3"));
        type(page->field(QStringLiteral("source")), QStringLiteral("hl2"));
        control<QCheckBox>(page.get(), QStringLiteral("settings-switch:showLabels"))->setChecked(false);
        auto *structure = control<QComboBox>(page.get(), QStringLiteral("settings-choice:structure"));
        // setCurrentIndex alone does not emit activated, the signal the page listens to, so the
        // member's pick is completed by hand. Index 1 is "CHoCH".
        structure->setCurrentIndex(1);
        Q_EMIT structure->activated(1);
        control<QPushButton>(page.get(), QStringLiteral("settings-apply"))->click();
        QVERIFY(closed && *closed);
        const QJsonObject result = **closed;
        QCOMPARE(result.value(u"rsiLength"), QJsonValue(1000));
        QVERIFY(result.value(u"rsiLength").toVariant().typeId() == QMetaType::LongLong); // stays a whole number
        QCOMPARE(result.value(u"source"), QJsonValue(QStringLiteral("hl2")));
        QCOMPARE(result.value(u"structure"), QJsonValue(QStringLiteral("CHoCH")));
        QCOMPARE(result.value(u"showLabels"), QJsonValue(false));
        QCOMPARE(result.value(u"colours"), initial.value(u"colours"));
        QCOMPARE(result.value(u"levels"), initial.value(u"levels"));
        QVERIFY(result.value(u"unset").isNull());
        // The note of the exit is gone too, because applying rebuilds each exit from its two
        // fields.
        QCOMPARE(result.value(u"partialLevels"), js("{'l': [{'rr': 1.5, 'percent': 50}]}").value(u"l"));
    }

    void aNumberMustBeFinite_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        // The same 120 passes in mode 1 and is refused in mode 3, where 100 is the highest value
        // accepted.
        QTest::newRow("stop of 120 money") << "1" << "120" << "";
        QTest::newRow("stop of 120 % of balance") << "3" << "120" << "Stop loss: Use 100% of balance or less";
        QTest::newRow("stop of 100 % of balance") << "3" << "100" << "";
        QTest::newRow("not a number") << "1" << "ten" << "Stop loss: Enter a finite number";
        QTest::newRow("infinite") << "1" << "inf" << "Stop loss: Enter a finite number";
    }
    void aNumberMustBeFinite()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        // The mode goes in as a number, since the limit is applied only to a numeric SL_Mode.
        auto page = editor(QJsonObject{{QStringLiteral("SL_Mode"), mode.toInt()}, {QStringLiteral("SL_Value"), 10}});
        type(page->field(QStringLiteral("SL_Value")), typed);
        page->apply();
        QCOMPARE(errorLine(*page), error);
        QCOMPARE(bool(closed), error.isEmpty());
        // The field shows the message without the setting's name, so the part after the first ": "
        // is compared.
        if (!error.isEmpty())
            QCOMPARE(page->field(QStringLiteral("SL_Value"))->message().value_or(QString()), error.section(QStringLiteral(": "), 1));
    }

    void partialExits_data()
    {
        QTest::addColumn<QStringList>("rows"); // "R|percent"
        QTest::addColumn<QString>("error");
        // Two sentences for two kinds of refusal: parse for texts that cannot be read as the
        // number asked for, share for numbers that do not make a possible plan.
        const QString parse = QStringLiteral("Check each partial exit R value and whole-number percentage.");
        const QString share = QStringLiteral(
            "Each partial exit closes more than 0% and at most 100% of the position, and all of them together at most 100%.");
        QTest::newRow("two halves") << QStringList{"1|50", "2|50"} << "";
        QTest::newRow("one whole") << QStringList{"1.5|100"} << "";
        QTest::newRow("nothing closed") << QStringList{"1|0"} << share;
        QTest::newRow("more than the position") << QStringList{"1|101"} << share;
        // Each share fits by itself, but 60 and 50 make 110.
        QTest::newRow("more than the position in total") << QStringList{"1|60", "2|50"} << share;
        // The total of 40 would pass; the row is refused for its own share of -10.
        QTest::newRow("a negative share") << QStringList{"1|-10", "2|50"} << share;
        QTest::newRow("a fraction of a per cent") << QStringList{"1|2.5"} << parse;
        QTest::newRow("R not a number") << QStringList{"x|25"} << parse;
    }
    void partialExits()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        // The empty list matters: without the key the page has no partial exits card and
        // addPartial() does nothing.
        auto page = editor(js("{'partialLevels': []}"));
        for (int i = 0; i < rows.size(); ++i) {
            page->addPartial();
            // Overwrites the starting values 1 and 25 of the new row; false picks the R field and
            // true the percent field.
            type(page->partialField(i, false), rows.at(i).section(u'|', 0, 0));
            type(page->partialField(i, true), rows.at(i).section(u'|', 1, 1));
        }
        page->apply();
        QCOMPARE(errorLine(*page), error);
        QCOMPARE(bool(closed), error.isEmpty());
    }

    void tenPartialExitsAtMost()
    {
        auto page = editor(js("{'partialLevels': []}"));
        for (int i = 0; i < 10; ++i)
            page->addPartial();
        QCOMPARE(page->partialCount(), 10);
        QVERIFY(!page->addPartialButton()->isEnabled());
        QCOMPARE(page->partialField(0, false)->text(), QStringLiteral("1"));
        QCOMPARE(page->partialField(0, true)->text(), QStringLiteral("25"));
        // Index 3 is the fourth exit. Removing one from the middle shows that the rows after it
        // are numbered again.
        auto *remove = control<QToolButton>(page.get(), QStringLiteral("settings-partial-remove:3"));
        QCOMPARE(remove->toolTip(), QStringLiteral("Remove exit"));
        remove->click();
        QCOMPARE(page->partialCount(), 9);
        QVERIFY(page->addPartialButton()->isEnabled());
        // The former fifth row is now at index 3. Its field keeps the name it was created with, so
        // the label's name is taken from the field instead of being written out.
        auto *caption = page->partialField(3, false)->findChild<DezText *>(page->partialField(3, false)->objectName()
                                                                            + QStringLiteral(":label"));
        QCOMPARE(caption->text(), QStringLiteral("P4 · R"));
    }

    void descriptionAndAlert()
    {
        auto plain = editor(js("{'length': 20}"));
        QVERIFY(!control<QPushButton>(plain.get(), QStringLiteral("settings-alert")));
        QCOMPARE(control<DezText>(plain.get(), QStringLiteral("settings-description"))->text(),
                 QStringLiteral("Apply these inputs to your chart and research. Your settings sync with your Dez workspace."));
        // The value is false on purpose: having the key is enough for the bot wording.
        auto bot = editor(js("{'EnableBasketSL': false}"));
        QVERIFY(control<DezText>(bot.get(), QStringLiteral("settings-description"))->text().startsWith(
            QStringLiteral("Review your basket protection and grid limits.")));

        int alerts = 0;
        SettingsEditorOptions options;
        options.onCreateAlert = [&alerts] { ++alerts; };
        // Given together with EnableBasketSL, to show that the caller's own words win over the bot
        // wording.
        options.description = QStringLiteral("Own words.");
        auto alerting = editor(js("{'EnableBasketSL': false}"), options);
        control<QPushButton>(alerting.get(), QStringLiteral("settings-alert"))->click();
        QCOMPARE(alerts, 1);
        QCOMPARE(control<DezText>(alerting.get(), QStringLiteral("settings-description"))->text(), QStringLiteral("Own words."));
    }

    void pushedPageGivesTheMapOrNothing()
    {
        DezPageStack stack;
        stack.resize(900, 1200);
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.show();
        // The task runs up to its first wait right away, so the page is already on the stack when
        // the depth is checked. root serves as the context because it lies in that stack.
        auto left = editSettings(root, QStringLiteral("RSI"), js("{'length': 14}"));
        QCOMPARE(stack.depth(), 2);
        control<QToolButton>(stack.topPage(), QStringLiteral("settings-page-back"))->click();
        // The back button has already ended the page; the task then has to give nothing instead of
        // the unchanged map.
        QCOMPARE(runTask(std::move(left)), std::nullopt);

        SettingsEditorOptions options;
        options.actionLabel = QStringLiteral("Apply changes");
        auto applied = editSettings(root, QStringLiteral("RSI"), js("{'length': 14}"), options);
        auto *apply = control<QPushButton>(stack.topPage(), QStringLiteral("settings-apply"));
        QCOMPARE(apply->text(), QStringLiteral("Apply changes"));
        apply->click();
        // Applying without an edit gives back an equal map, which is a different answer from
        // leaving. The depth of 1 shows that both pages were taken off the stack.
        QCOMPARE(runTask(std::move(applied)), std::optional(js("{'length': 14}")));
        QCOMPARE(stack.depth(), 1);
    }
};

DEZ_TEST_MAIN(SettingsEditorTest)
#include "settings_editor_test.moc"
