/*
 * Checks the startup splash through what it paints and what it tells assistive technology. Most
 * cases build a real splash, grab it into an image and compare single pixels or child widgets with
 * fixed values. The look is forced through SystemAppearance, which is shared by the process, as is
 * the pixmap cache; cleanup() resets the former after each case, while the logo stays cached until
 * a case clears it.
 */
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "platform/system_appearance.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

class DezStartupSplashTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here keeps the other cases from running, so none of them measures text in a
    // substitute font.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void cleanup() { SystemAppearance::instance()->setForTesting(std::nullopt); }

    void followsTheSystemLookNotTheMembers_data()
    {
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("memberDark");
        QTest::addColumn<quint32>("background");
        // In both rows the two choices differ, so a splash that followed the screens around it
        // would fail either one.
        QTest::newRow("system dark, member light") << true << false << 0xFF131519u;
        QTest::newRow("system light, member dark") << false << true << 0xFFFFFFFFu;
    }
    void followsTheSystemLookNotTheMembers()
    {
        QFETCH(bool, systemDark);
        QFETCH(bool, memberDark);
        QFETCH(quint32, background);
        SystemAppearance::instance()->setForTesting(systemDark);
        QWidget screens; // the member's choice, in force around the splash
        installDezTheme(&screens, dezTheme(memberDark, true));
        auto *layout = new QVBoxLayout(&screens);
        layout->setContentsMargins(0, 0, 0, 0);
        // The splash is a child of the themed widget, where it would take over that widget's theme
        // if it did not install its own.
        auto *splash = new DezStartupSplash(QStringLiteral("Opening Kelvaro Dez…"), &screens);
        layout->addWidget(splash);
        screens.resize(800, 600);
        QCOMPARE(splash->objectName(), QStringLiteral("dez-startup-splash"));
        QCOMPARE(splash->dark(), systemDark);
        QCOMPARE(dezThemeOf(splash).dark, systemDark);
        const QImage picture = screens.grab().toImage();
        // With no layout margins the splash covers all 800 by 600 pixels, so points near two
        // opposite corners must both show its ground.
        QCOMPARE(picture.pixel(5, 5), background);
        QCOMPARE(picture.pixel(795, 595), background);

        // The system changes its look while the splash shows.
        SystemAppearance::instance()->setForTesting(!systemDark);
        // No event loop runs in between: the new look has to be in place when setForTesting()
        // returns.
        QCOMPARE(splash->dark(), !systemDark);
        QCOMPARE(screens.grab().toImage().pixel(5, 5), !systemDark ? 0xFF131519u : 0xFFFFFFFFu);
    }

    void columnOfLogoBarAndStatus()
    {
        SystemAppearance::instance()->setForTesting(true);
        DezStartupSplash splash(QStringLiteral("Opening Kelvaro Dez…"));
        splash.resize(800, 600);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        const QList<QLabel *> labels = splash.findChildren<QLabel *>();
        // The status is a DezText and not a QLabel, so the logo is the one label to be found.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->size(), QSize(44, 44));
        QVERIFY(!labels.first()->pixmap().isNull());
        QWidget *column = splash.column();
        // The column sits inside other widgets, so its centre is carried over through global
        // coordinates. Half of the 600 height is 300, and 2 pixels are allowed for rounding.
        const int centre = splash.mapFromGlobal(column->mapToGlobal(column->rect().center())).y();
        QVERIFY(qAbs(centre - 300) <= 2); // centred top to bottom
        const QImage picture = splash.grab().toImage();
        // The bar: 150 by 2, centred, under the logo's 20-pixel gap.
        const QPoint logo = splash.mapFromGlobal(labels.first()->mapToGlobal(QPoint(0, 0)));
        const int barTop = logo.y() + 44 + 20;
        bool barPainted = false;
        // The 150-wide bar centred on x = 400 covers 325 to 474. The segment may be anywhere when
        // the picture is taken and its edges are blended, so one pixel of either pure colour is
        // enough.
        for (int x = 325; x < 475; ++x) {
            const QColor c = picture.pixelColor(x, barTop);
            barPainted = barPainted || c == QColor::fromRgba(0xFF2A2E39) || c == QColor::fromRgba(0xFF2864ED);
        }
        QVERIFY(barPainted);
        // The ground must show to the left of the bar, and also two rows below its top, which is
        // the first row past its height of 2.
        QCOMPARE(picture.pixelColor(200, barTop), QColor::fromRgba(0xFF131519));
        QCOMPARE(picture.pixelColor(400, barTop + 2), QColor::fromRgba(0xFF131519));
    }

    void theColumnSpeaksTheStatus()
    {
        DezStartupSplash splash(QStringLiteral("Opening Kelvaro Dez…"));
        QAccessibleInterface *column = QAccessible::queryAccessibleInterface(splash.column());
        QVERIFY(column);
        QCOMPARE(column->text(QAccessible::Name), QStringLiteral("Opening Kelvaro Dez…"));
        splash.setStatus(QStringLiteral("Checking your account setup…"));
        // The interface fetched before the change is asked again, so it must give the current name
        // and not a copy.
        QCOMPARE(column->text(QAccessible::Name), QStringLiteral("Checking your account setup…"));
        // The visible text and the logo say nothing of their own, so the status is read once.
        for (int i = 0; i < column->childCount(); ++i) {
            QAccessibleInterface *child = column->child(i);
            QVERIFY(child->text(QAccessible::Name).isEmpty());
        }
    }

    // A sign-in shows a splash at each step (the session, the registration check, the accounts):
    // the logo is read from its file for the first one only, and each shows the same picture.
    void theLogoIsReadOnceForEverySplash()
    {
        DezStartupSplash first(QStringLiteral("Opening Kelvaro Dez…"));
        DezStartupSplash second(QStringLiteral("Opening Kelvaro Dez…"));
        const QPixmap shown = first.findChild<QLabel *>()->pixmap();
        const QPixmap again = second.findChild<QLabel *>()->pixmap();
        QVERIFY(!shown.isNull());
        // Equal cache keys mean that both labels share one pixmap; two separate reads of the file
        // would give different keys even for equal pictures.
        QCOMPARE(again.cacheKey(), shown.cacheKey());
    }

    // Read ahead on another thread, the logo is the file's picture all the same.
    void theLogoReadAheadIsTheFilesPicture()
    {
        // Earlier cases leave the logo in the cache, and readLogoAhead() would then return without
        // starting a read.
        QPixmapCache::clear();
        DezStartupSplash::readLogoAhead();
        DezStartupSplash splash(QStringLiteral("Opening Kelvaro Dez…"));
        const QImage shown = splash.findChild<QLabel *>()->pixmap().toImage();
        const QImage file(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")));
        // Without this check a missing file could pass, as two null images compare equal.
        QVERIFY(!file.isNull());
        // A pixmap may hold its pixels in another format than the file's image, so both are
        // brought to one format before they are compared.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

DEZ_TEST_MAIN(DezStartupSplashTest)
#include "dez_startup_splash_test.moc"
