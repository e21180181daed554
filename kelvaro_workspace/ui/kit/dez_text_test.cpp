/*
 * Compares DezText with its own answers at other widths and with freshly made labels, so it needs
 * no stored sizes or images. Qt Test runs each check once per row of its data slot. The first two
 * ask for measures and lines without painting. The last paints, changes the label and paints
 * again, to show that kept measures do not outlive a change.
 */
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QFontMetricsF>
#include <QTest>

#include <memory>

using namespace dez;

class DezTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this slot with the one of the same name less the suffix; the column names and
    // types must match its QFETCH calls.
    void aTextKeepsOneLineAtItsOwnWidth_data();
    void aTextKeepsOneLineAtItsOwnWidth();
    void aCutTextEndsItsLastLineWithAnEllipsis_data();
    void aCutTextEndsItsLastLineWithAnEllipsis();
    void aTextPaintedAgainShowsWhatItHasNow_data();
    void aTextPaintedAgainShowsWhatItHasNow();
};

void DezTextTest::aTextKeepsOneLineAtItsOwnWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("size");
    // A bold 12 px "Member" is a pixel wider laid out than its advance says.
    QTest::newRow("bold sender name") << QStringLiteral("Member") << 700 << 12.0;
    QTest::newRow("bold two words") << QStringLiteral("Ana Lopez") << 700 << 12.0;
    // 13.5 is not whole, so this row goes through point sizes in setLogicalPixelSize (10.125 pt at
    // 96 dpi), while the whole sizes are set as pixels.
    QTest::newRow("regular") << QStringLiteral("Watching 2,410 as support") << 400 << 13.5;
    QTest::newRow("medium label") << QStringLiteral("Verified trade") << 500 << 11.0;
}

void DezTextTest::aTextKeepsOneLineAtItsOwnWidth()
{
    QFETCH(QString, text);
    QFETCH(int, weight);
    QFETCH(double, size);
    DezText label(text, TextRole::bodySmall);
    label.setWeight(weight);
    label.setSize(size);
    const QSize hint = label.sizeHint();
    // At 100000 px nothing here wraps, so equal heights mean the hinted width holds the text on
    // one line.
    QCOMPARE(label.heightForWidth(hint.width()), label.heightForWidth(100000));
    QCOMPARE(hint.height(), label.heightForWidth(100000));
}

void DezTextTest::aCutTextEndsItsLastLineWithAnEllipsis_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ellipsis");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    const QString long_ = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    QTest::newRow("long, ellipsis") << long_ << true << 2 << true;
    QTest::newRow("long, no ellipsis") << long_ << false << 2 << false;
    QTest::newRow("short") << QStringLiteral("one two") << true << 1 << false;
}

void DezTextTest::aCutTextEndsItsLastLineWithAnEllipsis()
{
    QFETCH(QString, text);
    QFETCH(bool, ellipsis);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    DezText label(text, TextRole::bodySmall);
    label.setMaxLines(2);
    label.setEllipsis(ellipsis);
    // The width comes from the label's own font, so about three words fit a line whatever font the
    // machine has; twelve words then overrun two lines.
    label.resize(int(QFontMetricsF(label.resolvedFont()).horizontalAdvance(QStringLiteral("one two three "))), 40);
    const QStringList shown = label.shownLines();
    QCOMPARE(shown.size(), lines);
    QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
}

void DezTextTest::aTextPaintedAgainShowsWhatItHasNow_data()
{
    QTest::addColumn<int>("fit");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<int>("newWidth");
    const QString same = QStringLiteral("Gold breaks the weekly high as the session opens");
    // The label starts at 140 px, so the rows at 140 change the text alone and the rows with the
    // same text change the width alone.
    QTest::newRow("cut, narrower") << int(DezText::Fit::elide) << same << 90;
    QTest::newRow("cut, wider") << int(DezText::Fit::elide) << same << 260;
    QTest::newRow("cut, another text") << int(DezText::Fit::elide) << QStringLiteral("Silver holds its range") << 140;
    QTest::newRow("wrapped, narrower") << int(DezText::Fit::wrap) << same << 90;
    QTest::newRow("wrapped, another text") << int(DezText::Fit::wrap) << QStringLiteral("Silver holds") << 140;
}

// What a text keeps from its last paint never shows through: painted again after a new width or
// text, it looks as a text made with them.
void DezTextTest::aTextPaintedAgainShowsWhatItHasNow()
{
    QFETCH(int, fit);
    QFETCH(QString, newText);
    QFETCH(int, newWidth);
    const auto made = [fit](const QString &text, int width) {
        auto text_ = std::make_unique<DezText>(text, TextStyle{13, 400, 0, 1.4, false});
        text_->setFit(DezText::Fit(fit));
        text_->resize(width, 60);
        return text_;
    };
    // The grab that follows paints once at 140 px and fills the measures the label keeps; without
    // it the second paint would have nothing stale to show.
    auto painted = made(QStringLiteral("Gold breaks the weekly high as the session opens"), 140);
    (void)painted->grab();
    painted->setText(newText);
    painted->resize(newWidth, 60);
    const QImage again = painted->grab().toImage();
    QCOMPARE(again, made(newText, newWidth)->grab().toImage());
}

DEZ_TEST_MAIN(DezTextTest)
#include "dez_text_test.moc"
