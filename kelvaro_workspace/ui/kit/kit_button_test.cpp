/*
 * Checks that the theme has a visible effect for every button look, in light and in dark. The data
 * function makes two rows for each entry of `kKitButtonLooks`, so a look added to that array is
 * tested without a change here. Each row compares a picture of a button with the look against one
 * of a plain button in the same themed host.
 */
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace dez;

class KitButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theThemeDrawsEveryLook_data();
    void theThemeDrawsEveryLook();
};

void KitButtonTest::theThemeDrawsEveryLook_data()
{
    QTest::addColumn<int>("look");
    QTest::addColumn<bool>("dark");
    for (const KitButtonLook look : kKitButtonLooks) {
        // A throwaway button, used only to read back the name that the look is stored under, for
        // the row's label.
        QPushButton named;
        setKitButtonLook(&named, look);
        const QByteArray name = named.property("dezButton").toString().toLatin1();
        QTest::newRow(QByteArray(name + ", light").constData()) << int(look) << false;
        QTest::newRow(QByteArray(name + ", dark").constData()) << int(look) << true;
    }
}

// A look no rule of the theme reads leaves the button as the platform draws it.
void KitButtonTest::theThemeDrawsEveryLook()
{
    QFETCH(int, look);
    QFETCH(bool, dark);
    QWidget host;
    installDezTheme(&host, dezTheme(dark, true));
    auto *column = new QVBoxLayout(&host);
    auto *bare = new QPushButton(QStringLiteral("Save reflection"));
    QPushButton *looked = kitButton(QStringLiteral("Save reflection"), KitButtonLook(look));
    for (QPushButton *b : {bare, looked}) {
        // Both buttons have the same text and size, so a difference between the pictures comes
        // from the look; images of unequal size would differ anyway.
        b->setFixedSize(200, 48);
        column->addWidget(b);
    }
    // The buttons have joined the host by now, so polishing them before the grab applies the
    // host's theme.
    host.ensurePolished();
    bare->ensurePolished();
    looked->ensurePolished();
    QVERIFY2(looked->grab().toImage() != bare->grab().toImage(),
             qPrintable(QStringLiteral("no rule of the theme draws the look \"%1\"").arg(looked->property("dezButton").toString())));
}

DEZ_TEST_MAIN(KitButtonTest)
#include "kit_button_test.moc"
