/*
 * Checks by simulated typing and off-screen drawing that the fund inputs filter, report and colour
 * as set up, and that the shrinking wrapper scales down but not up. The money test is driven by a
 * table of typed texts; the other two build their widgets by hand.
 */
#include "kelvaro_workspace/ui/fund/fund_field.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTest>

using namespace dez;

class FundFieldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the tests, so the texts they measure and draw have the fonts loaded; an empty
    // result counts as success.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void moneyFieldsTakeFiguresOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("cents"); // -1 for no amount
        QTest::newRow("grouped with cents") << "5,000.50" << "5,000.50" << qint64(500050);
        // The validator judges each key by itself: "-", "a" and "$" are refused, and the remaining
        // 123 dollars make 12300 cents.
        QTest::newRow("letters and signs dropped") << "-1a2$3" << "123" << qint64(12300);
        // The last four of the 20 digits are refused by the length limit, and the 16 that stay are
        // too many to be read as an amount.
        QTest::newRow("at most 16 characters") << "12345678901234567890" << "1234567890123456" << qint64(-1);
        QTest::newRow("three decimals is no amount") << "1.234" << "1.234" << qint64(-1);
    }
    void moneyFieldsTakeFiguresOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qint64, cents);
        // Declared before the field because onChanged holds a reference to it, so it must outlive
        // the field.
        QStringList changes;
        FundFieldOptions options;
        options.isMoney = true;
        options.onChanged = [&changes](const QString &text) { changes.append(text); };
        FundField field(QStringLiteral("fund-amount"), QStringLiteral("Amount"), options);
        QTest::keyClicks(field.input(), typed);
        QCOMPARE(field.text(), shown);
        QCOMPARE(field.cents().value_or(-1), cents);
        // last needs a non-empty list, so each row of the table must have at least one key that
        // the field accepts.
        QCOMPARE(changes.last(), shown);
        QVERIFY(field.findChild<DezText *>(QStringLiteral("fund-field-prefix")));
        QCOMPARE(field.findChild<DezText *>(QStringLiteral("fund-field-suffix"))->text(), QStringLiteral("USD"));
        QVERIFY(field.input()->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    }

    void plainFieldsKeepTheirFilterAndHelp()
    {
        QWidget dark;
        installDezTheme(&dark, dezTheme(true, true));
        FundFieldOptions options;
        options.hint = QStringLiteral("@name");
        options.help = QStringLiteral("Write your Telegram name.");
        options.helpIsError = true;
        options.inputFilter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-z@_]*")));
        options.capitalization = FundCapitalization::none;
        // The field is a child of dark, which gives it the dark theme and deletes it.
        auto *field = new FundField(QStringLiteral("fund-telegram"), QStringLiteral("Telegram"), options, &dark);
        QCOMPARE(dark.findChild<QLineEdit *>(QStringLiteral("fund-telegram")), field->input());
        // The filter takes lower-case letters, "@" and "_", so "K" and "1" fall out and "@el_"
        // stays.
        QTest::keyClicks(field->input(), QStringLiteral("@Kel_1"));
        QCOMPARE(field->text(), QStringLiteral("@el_"));
        QVERIFY(field->input()->inputMethodHints() & Qt::ImhNoAutoUppercase);
        QCOMPARE(field->input()->placeholderText(), QStringLiteral("@name"));
        // The error line is the loss red, lightened in the dark theme.
        QCOMPARE(field->helpText()->resolvedColour().rgba(), 0xFFFF94A5u);
        // The values fill the options in member order: text, onChanged, hint, help. helpIsError
        // keeps its false, hence the muted colour below.
        FundField quiet(QStringLiteral("fund-phone"), QStringLiteral("Phone"), FundFieldOptions{QString(), {}, QString(),
                        QStringLiteral("We call you once.")});
        QCOMPARE(quiet.helpText()->resolvedColour(), dezThemeOf(&quiet).mutedColour());
    }

    void fitShrinksButNeverEnlarges()
    {
        auto *text = new DezText(QStringLiteral("Your money, traded by Kelvaro."), TextStyle{28, 800});
        text->setFit(DezText::Fit::elide);
        FundFit fit(text, Qt::AlignLeft | Qt::AlignVCenter);
        const QSize natural = text->sizeHint();
        fit.resize(natural.width() * 2, natural.height());
        // A child counts as visible only once its parent is shown, so the check below needs this.
        fit.show();
        QCOMPARE(fit.scale(), 1.0);
        QVERIFY(text->isVisible());
        QCOMPARE(text->geometry().topLeft(), QPoint(0, 0));
        // Half the width asks for half the height; the tolerance covers rounding up.
        QVERIFY(qAbs(fit.heightForWidth(natural.width() / 2) - natural.height() / 2.0) <= 1);
        // The height still fits, so the width alone sets the factor of 0.5.
        fit.resize(natural.width() / 2, natural.height());
        QVERIFY(qAbs(fit.scale() - 0.5) < 0.01);
        QVERIFY(!text->isVisible());
        // The shrunk text is still drawn, at the left.
        QImage image(fit.size(), QImage::Format_ARGB32);
        // Starts fully transparent, so a pixel with alpha was painted by the render.
        image.fill(Qt::transparent);
        fit.render(&image);
        bool inked = false;
        for (int x = 0; x < image.width() / 2 && !inked; ++x) {
            for (int y = 0; y < image.height(); ++y)
                inked = inked || qAlpha(image.pixel(x, y)) > 0;
        }
        QVERIFY(inked);
    }
};

DEZ_TEST_MAIN(FundFieldTest)
#include "fund_field_test.moc"
