#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QFontMetricsF>
#include <QTest>

using namespace dez;

class DezTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTextKeepsOneLineAtItsOwnWidth_data();
    void aTextKeepsOneLineAtItsOwnWidth();
    void aCutTextEndsItsLastLineWithAnEllipsis_data();
    void aCutTextEndsItsLastLineWithAnEllipsis();
};

void DezTextTest::aTextKeepsOneLineAtItsOwnWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("size");
    // A bold 12 px "Member" is a pixel wider laid out than its advance says.
    QTest::newRow("bold sender name") << QStringLiteral("Member") << 700 << 12.0;
    QTest::newRow("bold two words") << QStringLiteral("Ana Lopez") << 700 << 12.0;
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
    label.resize(int(QFontMetricsF(label.resolvedFont()).horizontalAdvance(QStringLiteral("one two three "))), 40);
    const QStringList shown = label.shownLines();
    QCOMPARE(shown.size(), lines);
    QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
}

DEZ_TEST_MAIN(DezTextTest)
#include "dez_text_test.moc"
