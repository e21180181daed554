#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QTest>

using namespace dez;

class DezTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTextKeepsOneLineAtItsOwnWidth_data();
    void aTextKeepsOneLineAtItsOwnWidth();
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

DEZ_TEST_MAIN(DezTextTest)
#include "dez_text_test.moc"
