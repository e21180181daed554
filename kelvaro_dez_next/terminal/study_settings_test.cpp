/*
 * Exercises StudySettings through its controls: a test builds a dialog, edits controls looked up
 * by key, then applies, resets or rejects and compares the answer. The dialogs get their controls
 * from defaults(), whose nine keys cover a flag, texts, whole and fractional numbers and a null.
 * apply() is called directly, so most dialogs are never opened. Slots ending in _data supply the
 * rows for the slot of the same name.
 */
#include "kelvaro_dez_next/terminal/study_settings.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace dez;
using namespace dez::terminal;

namespace {
// How a number is written matters: 24, 0 and 50 make whole-number settings, 0.25 and 1.5 allow
// fractions. swingLength and ratio have no limits of their own and so stand for the general range
// of 1 to 2000.
QJsonObject defaults()
{
    return QJsonObject{{QStringLiteral("profileBins"), 24},        {QStringLiteral("sessionOffset"), 0},
                       {QStringLiteral("dedupePct"), 0.25},        {QStringLiteral("swingLength"), 50},
                       {QStringLiteral("ratio"), 1.5},             {QStringLiteral("structure"), QStringLiteral("All")},
                       {QStringLiteral("ema"), true},              {QStringLiteral("caption"), QStringLiteral("Flow")},
                       {QStringLiteral("anchor"), QJsonValue()}};
}

// The member's settings: the defaults, with a text for the setting whose default is no kind of its own.
QJsonObject current()
{
    QJsonObject values = defaults();
    values.insert(QStringLiteral("anchor"), QStringLiteral("Session"));
    return values;
}
} // namespace

class StudySettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsSpellTheKey()
    {
        QCOMPARE(StudySettings::label(QStringLiteral("profileBins")), QStringLiteral("Profile Bins"));
        QCOMPARE(StudySettings::label(QStringLiteral("sessionOffset")), QStringLiteral("Session Offset"));
        // Without a capital inside the key no space is added; only the first letter changes.
        QCOMPARE(StudySettings::label(QStringLiteral("ema")), QStringLiteral("Ema"));
    }

    void controlsFollowTheKindOfEachDefault()
    {
        // The current settings hold nothing but ema, so the other controls have to fall back to
        // their defaults.
        StudySettings dialog(QStringLiteral("Velmora Order Flow"), QJsonObject{{QStringLiteral("ema"), QStringLiteral("yes")}},
                             defaults());
        QVERIFY(dialog.toggle(QStringLiteral("ema")));
        // A switch whose value is no flag shows off.
        QVERIFY(!dialog.toggle(QStringLiteral("ema"))->isChecked());
        QVERIFY(dialog.choice(QStringLiteral("structure")));
        // "Flow" is not among the offered texts; the drop-down follows from the default being a
        // text, whatever it says.
        QVERIFY(dialog.choice(QStringLiteral("caption")));
        // A whole number, a fraction and a null all lead to a text input.
        for (const char *key : {"profileBins", "dedupePct", "anchor"})
            QVERIFY2(dialog.input(QLatin1String(key)), key);
        QCOMPARE(dialog.input(QStringLiteral("profileBins"))->text(), QStringLiteral("24"));
        // The number after the colon is the reset count, still 0 here.
        QCOMPARE(dialog.input(QStringLiteral("profileBins"))->objectName(), QStringLiteral("profileBins:0"));
    }

    void numberInputsKeepTheirLimits_data()
    {
        // An empty error means that apply() must succeed. The stored value is compared only in
        // that case, so refused rows leave it blank.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonValue>("stored");
        const QString whole = QStringLiteral("Enter a valid whole number.");
        const QString real = QStringLiteral("Enter a valid number.");
        // 500 and 501 stand on either side of an inclusive limit.
        QTest::newRow("500 bins") << "profileBins" << "500" << "" << QJsonValue(500);
        QTest::newRow("501 bins") << "profileBins" << "501" << whole << QJsonValue();
        QTest::newRow("dedupe 0.01") << "dedupePct" << "0.01" << "" << QJsonValue(0.01);
        QTest::newRow("dedupe 1") << "dedupePct" << "1" << "" << QJsonValue(1);
        QTest::newRow("dedupe 0.005") << "dedupePct" << "0.005" << real << QJsonValue();
        QTest::newRow("dedupe 1.5") << "dedupePct" << "1.5" << real << QJsonValue();
        QTest::newRow("offset -12") << "sessionOffset" << "-12" << "" << QJsonValue(-12);
        QTest::newRow("offset -13") << "sessionOffset" << "-13" << whole << QJsonValue();
        // swingLength has no range of its own, so the general lowest value of 1 refuses 0.
        QTest::newRow("another key at 0") << "swingLength" << "0" << whole << QJsonValue();
        // The spaces around the digit are ignored by the check and gone from the stored number.
        QTest::newRow("another key at 1") << "swingLength" << " 1 " << "" << QJsonValue(1);
        // 2.5 lies within the range and is refused only because the default, 50, is whole.
        QTest::newRow("a fraction for a whole number") << "swingLength" << "2.5" << whole << QJsonValue();
        QTest::newRow("a real stays real") << "ratio" << "2.5" << "" << QJsonValue(2.5);
        // The default allows fractions, yet plain digits must still be stored as an integer.
        QTest::newRow("a real written whole") << "ratio" << "3" << "" << QJsonValue(3);
        QTest::newRow("not a number") << "ratio" << "abc" << real << QJsonValue();
        QTest::newRow("infinite") << "ratio" << "inf" << real << QJsonValue();
        QTest::newRow("81 characters") << "anchor" << QString(81, u'a') << "Enter up to 80 characters." << QJsonValue();
        QTest::newRow("only spaces") << "anchor" << "   " << "Enter up to 80 characters." << QJsonValue();
        QTest::newRow("a text is trimmed") << "anchor" << " Open " << "" << QJsonValue(QStringLiteral("Open"));
    }
    void numberInputsKeepTheirLimits()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QJsonValue, stored);
        StudySettings dialog(QStringLiteral("Kelvaro Concept"), current(), defaults());
        // The other inputs hold good values, anchor too thanks to current(), so this key alone
        // decides what apply() returns.
        dialog.input(key)->setText(text);
        QCOMPARE(dialog.apply(), error.isEmpty());
        QCOMPARE(dialog.inputError(key), error);
        if (error.isEmpty()) {
            QCOMPARE(dialog.answer().value().value(key), stored);
            // The kind is compared apart from the value, so a whole number stored as a real would
            // show up here.
            QCOMPARE(isJsonInteger(dialog.answer().value().value(key)), isJsonInteger(stored));
        } else {
            QVERIFY(!dialog.answer());
            // profileBins holds 24, which is good, so a message under it is right only when it is
            // the key being tested.
            QVERIFY(dialog.inputError(QStringLiteral("profileBins")).isEmpty() || key == u"profileBins");
        }
    }

    void textChoicesListTheCurrentValueFirstAndOnce_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("count");
        // 20 texts are offered. A value from outside the list adds one entry; one from the list
        // moves to the front and is not repeated.
        QTest::newRow("not offered") << "Swing" << 21;
        QTest::newRow("offered") << "BOS" << 20;
    }
    void textChoicesListTheCurrentValueFirstAndOnce()
    {
        QFETCH(QString, current);
        StudySettings dialog(QStringLiteral("Kelvaro Concept"), QJsonObject{{QStringLiteral("structure"), current}},
                             defaults());
        QComboBox *box = dialog.choice(QStringLiteral("structure"));
        QTEST(box->count(), "count");
        QCOMPARE(box->itemText(0), current);
        // "All" heads the offered texts and is the current value in neither row, so it comes
        // second in both.
        QCOMPARE(box->itemText(1), QStringLiteral("All"));
        // Setting the index in code does not emit textActivated, so the next line sends it in the
        // member's place.
        box->setCurrentIndex(4);
        Q_EMIT box->textActivated(box->itemText(4));
        QCOMPARE(dialog.values().value(u"structure").toString(), box->itemText(4));
    }

    void resetBringsTheDefaultsBackAndDropsExtraKeys()
    {
        QJsonObject mine = current();
        // 80 differs from the default of 24, and "saved" below has no default and therefore no
        // control.
        mine.insert(QStringLiteral("profileBins"), 80);
        mine.insert(QStringLiteral("saved"), QStringLiteral("kept"));
        StudySettings dialog(QStringLiteral("Velmora Order Flow"), mine, defaults());
        // Typed but not applied, so it lives only in the field; the reset must lose it all the
        // same.
        dialog.input(QStringLiteral("swingLength"))->setText(QStringLiteral("77"));
        dialog.toggle(QStringLiteral("ema"))->setChecked(false);
        QCOMPARE(dialog.values().value(u"ema"), QJsonValue(false));
        dialog.resetDefaults();
        QCOMPARE(dialog.input(QStringLiteral("swingLength"))->text(), QStringLiteral("50"));
        QCOMPARE(dialog.input(QStringLiteral("profileBins"))->text(), QStringLiteral("24"));
        QCOMPARE(dialog.input(QStringLiteral("profileBins"))->objectName(), QStringLiteral("profileBins:1"));
        QVERIFY(dialog.toggle(QStringLiteral("ema"))->isChecked());
        // anchor is back at its null default, so it gets a text here before apply() checks it.
        dialog.input(QStringLiteral("anchor"))->setText(QStringLiteral("Day"));
        QVERIFY(dialog.apply());
        QVERIFY(!dialog.answer()->contains(u"saved"));

        // Without a reset, a kept key without a control is answered unchanged.
        StudySettings kept(QStringLiteral("Velmora Order Flow"), mine, defaults());
        // apply() starts from the settings handed in and overwrites only keys that have a text
        // input.
        QVERIFY(kept.apply());
        QCOMPARE(kept.answer()->value(u"saved").toString(), QStringLiteral("kept"));
        // The number went through the field as "80" and came back a number.
        QCOMPARE(kept.answer()->value(u"profileBins"), QJsonValue(80));
    }

    void controlsComeInTheWrittenOrder_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("shown");
        const QStringList sorted{"anchor", "caption", "dedupePct", "ema", "profileBins", "ratio", "sessionOffset", "structure", "swingLength"};
        QTest::newRow("no order: sorted") << QStringList() << sorted;
        QTest::newRow("the whole order")
            << QStringList{"swingLength", "ema", "profileBins", "structure", "anchor", "caption", "ratio", "dedupePct", "sessionOffset"}
            << QStringList{"swingLength", "ema", "profileBins", "structure", "anchor", "caption", "ratio", "dedupePct", "sessionOffset"};
        // Keys the order does not name follow in sorted order; names without a default show nothing.
        QTest::newRow("part of it") << QStringList{"swingLength", "gone", "ema"}
                                    << QStringList{"swingLength", "ema", "anchor", "caption", "dedupePct", "profileBins",
                                                   "ratio", "sessionOffset", "structure"};
    }

    void controlsComeInTheWrittenOrder()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, shown);
        StudySettings dialog(QStringLiteral("Kelvaro Concept"), current(), defaults(), order);
        // The controls share the form as their parent, so any one of them leads to its layout.
        const QLayout *column = dialog.input(QStringLiteral("profileBins"))->parentWidget()->layout();
        QStringList keys;
        for (int i = 0; i < column->count(); ++i) {
            const QWidget *control = column->itemAt(i)->widget();
            // Spacings have no widget, and labels and messages carry no such name, so only
            // controls are left. Cutting the two characters ":0" gives the key back.
            if (control && control->objectName().endsWith(QStringLiteral(":0")))
                keys.append(control->objectName().chopped(2));
        }
        QCOMPARE(keys, shown);
    }

    void cancelAnswersNothing()
    {
        StudySettings dialog(QStringLiteral("Kelvaro Concept"), current(), defaults());
        QSignalSpy answered(&dialog, &StudySettings::answered);
        dialog.open();
        // A valid edit, so that an empty answer can only come from the rejection.
        dialog.input(QStringLiteral("swingLength"))->setText(QStringLiteral("12"));
        dialog.reject();
        // One closing must give one signal, neither none nor two.
        QCOMPARE(answered.size(), 1);
        QVERIFY(!dialog.answer());
    }
};

DEZ_TEST_MAIN(StudySettingsTest)
#include "study_settings_test.moc"
