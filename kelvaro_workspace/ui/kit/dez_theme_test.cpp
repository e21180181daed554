/*
 * Checks the theme through its public calls and through what themed widgets paint. Some slots
 * compare values and object addresses: accent tones, cached themes, densities, colour roles and
 * fonts. Others install a theme on a host, grab a widget into an image and read its pixels or
 * compare whole images. Table-driven slots take their rows from the _data slot of the same name.
 * The running platform and the wide-touch flag live outside the test object, so cleanup resets
 * both and no slot relies on the order of the others.
 */
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTest>
#include <QWidget>

using namespace dez;

class DezThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, failed ones included,
    // so a platform set for one case cannot decide the density seen by the next.
    void cleanup()
    {
        setRunningPlatformForTesting(std::nullopt);
        setWideTouchLayout(false);
    }
    void tones_data();
    void tones();
    void toneFollowsTheThemeInForce();
    void cachedThemesAreShared();
    void wideTouchFlagGivesAnotherTheme();
    void desktopNeverBuildsThePhoneDensity();
    void densities_data();
    void densities();
    void workspaceRoles();
    void textRoles();
    void aSelectedListTileIsTintedNotFilled_data();
    void aSelectedListTileIsTintedNotFilled();
    void aDisabledButtonLooksDisabled_data();
    void aDisabledButtonLooksDisabled();
    void aScrollAreaShowsTheGroundBehindIt_data();
    void aScrollAreaShowsTheGroundBehindIt();
};

// Six rows pair a named accent with its dark form; the last two are colours that must come through
// a dark theme unchanged.
void DezThemeTest::tones_data()
{
    QTest::addColumn<quint32>("light");
    QTest::addColumn<quint32>("dark");
    QTest::newRow("accent blue") << 0xFF2864EDu << 0xFF8DB5FFu;
    QTest::newRow("gain green") << 0xFF087D74u << 0xFF68CABCu;
    QTest::newRow("loss red") << 0xFFC3465Bu << 0xFFFF94A5u;
    QTest::newRow("violet") << 0xFF8157C8u << 0xFFBCA2EEu;
    QTest::newRow("orange") << 0xFFC4610Cu << 0xFFF0A35Cu;
    QTest::newRow("pink") << 0xFFC03A78u << 0xFFF28FB8u;
    QTest::newRow("unnamed colour") << 0xFFB7791Fu << 0xFFB7791Fu;
    // The match is on the whole ARGB value: 0x802864ED has the red, green and blue of accent blue,
    // but its alpha is 0x80 rather than 0xFF, so it gets no dark form.
    QTest::newRow("named colour at another alpha") << 0x802864EDu << 0x802864EDu;
}

void DezThemeTest::tones()
{
    QFETCH(quint32, light);
    QFETCH(quint32, dark);
    // In a light theme each row must give back its input, the named accents too.
    QCOMPARE(dezTone(false, argb(light)).rgba(), light);
    QCOMPARE(dezTone(true, argb(light)).rgba(), dark);
}

void DezThemeTest::toneFollowsTheThemeInForce()
{
    QWidget host;
    // The child sits two levels below the host with a bare widget between them, so the lookup has
    // to climb past an ancestor that has no theme.
    auto *child = new QWidget(new QWidget(&host));
    QCOMPARE(dezTone(child, argb(tone::accentBlue)).rgba(), 0xFF2864EDu);  // no theme installed: light
    installDezTheme(&host, dezTheme(true, true));
    QCOMPARE(&dezThemeOf(child), &dezTheme(true, true));
    QCOMPARE(dezTone(child, argb(tone::accentBlue)).rgba(), 0xFF8DB5FFu);
    // A second install on the same host replaces the first, and the child must see it at once: the
    // tone goes from 0xFF8DB5FF back to 0xFF2864ED.
    installDezTheme(&host, dezTheme(false, true));
    QCOMPARE(dezTone(child, argb(tone::accentBlue)).rgba(), 0xFF2864EDu);
}

void DezThemeTest::cachedThemesAreShared()
{
    // These compare addresses, not contents: two equal themes held in separate objects would fail.
    QCOMPARE(&dezTheme(false), &dezTheme(false));
    QCOMPARE(&dezTheme(true, true, DezPlatform::macOS), &dezTheme(true, true, DezPlatform::macOS));
    QVERIFY(&dezTheme(true) != &dezTheme(false));
    // Giving the platform that a bare call stands for is still another key.
    QVERIFY(&dezTheme(false, false, DezPlatform::windows) != &dezTheme(false));
    QVERIFY(dezTheme(false, false, DezPlatform::macOS).platformGiven);
    QCOMPARE(dezTheme(false, false, DezPlatform::macOS).reportedPlatform(), DezPlatform::macOS);
}

void DezThemeTest::wideTouchFlagGivesAnotherTheme()
{
    // With the desktop flag left out, density follows the running platform and the wide-touch
    // flag, so both are set here before the theme is asked for.
    setRunningPlatformForTesting(DezPlatform::android);
    const DezTheme *phone = &dezTheme(false);
    QCOMPARE(phone, &dezTheme(false));
    QCOMPARE(phone->density, DezDensity::phone);
    setWideTouchLayout(true);
    // The arguments are the same as before, yet the object must differ. A cache keyed on the
    // arguments alone would hand back the phone theme here.
    const DezTheme *wide = &dezTheme(false);
    QVERIFY(wide != phone);
    QCOMPARE(wide->density, DezDensity::wide);
}

void DezThemeTest::desktopNeverBuildsThePhoneDensity()
{
    // A phone platform is the hard case for the desktop flag: the flag must win over it in both
    // brightnesses.
    setRunningPlatformForTesting(DezPlatform::iOS);
    QCOMPARE(dezTheme(false, true).density, DezDensity::desktop);
    QCOMPARE(dezTheme(true, true).density, DezDensity::desktop);
    // On a desktop platform the bare call is the wide density.
    setRunningPlatformForTesting(DezPlatform::linuxOS);
    QCOMPARE(dezTheme(false).density, DezDensity::wide);
}

void DezThemeTest::densities_data()
{
    // The platform travels as an int and is cast back in the test. QFETCH needs the same name and
    // the same type as the column declared here.
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("headline");
    QTest::addColumn<int>("title");
    QTest::newRow("desktop") << int(DezPlatform::linuxOS) << true << 8.0 << 500 << 500;
    QTest::newRow("wide") << int(DezPlatform::windows) << false << 10.0 << 500 << 500;
    QTest::newRow("phone") << int(DezPlatform::android) << false << 14.0 << 700 << 600;
}

void DezThemeTest::densities()
{
    QFETCH(int, platform);
    QFETCH(bool, desktop);
    QFETCH(double, radius);
    QFETCH(int, headline);
    QFETCH(int, title);
    setRunningPlatformForTesting(DezPlatform(platform));
    const DezTheme &theme = dezTheme(false, desktop);
    QCOMPARE(theme.controlRadius, radius);
    QCOMPARE(theme.text(TextRole::headlineLarge).weight, headline);
    QCOMPARE(theme.text(TextRole::titleMedium).weight, title);
    // The radius must reach the style sheet as whole pixels, so 14.0 is looked for as
    // "border-radius: 14px". A match anywhere in the sheet is enough.
    QVERIFY(theme.styleSheet().contains(QStringLiteral("border-radius: %1px").arg(int(radius))));
}

void DezThemeTest::workspaceRoles()
{
    // The desktop flag fixes the density, so these colours hold on whichever platform runs the
    // test.
    const DezTheme &light = dezTheme(false, true);
    QCOMPARE(light.scheme.primary, 0xFF2864EDu);
    QCOMPARE(light.scheme.secondary, 0xFF087D74u);
    QCOMPARE(light.scheme.tertiary, 0xFF8157C8u);
    QCOMPARE(light.surface().rgba(), 0xFFFFFFFFu);
    QCOMPARE(light.textColour().rgba(), 0xFF131722u);
    QCOMPARE(light.mutedColour().rgba(), 0xFF6A6D78u);
    QCOMPARE(light.outlineColour().rgba(), 0xFFE0E3EBu);
    QCOMPARE(light.pageBackground.rgba(), 0xFFFFFFFFu);
    // The roles the workspace does not set come from the seed's scheme.
    QCOMPARE(light.scheme.error, materialSchemeFromSeed(false).error);

    const DezTheme &dark = dezTheme(true, true);
    QCOMPARE(dark.scheme.primary, 0xFF8DB5FFu);
    QCOMPARE(dark.surface().rgba(), 0xFF131519u);
    QCOMPARE(dark.textColour().rgba(), 0xFFD1D4DCu);
    QCOMPARE(dark.mutedColour().rgba(), 0xFF8A8F9Cu);
    QCOMPARE(dark.outlineColour().rgba(), 0xFF2A2E39u);
    QCOMPARE(dark.pageBackground.rgba(), 0xFF131519u);

    // Without the desktop flag, Android gives the phone density, which has grounds of its own: its
    // dark surface is 0xFF171A21 where the desktop one is 0xFF131519, and its page background
    // differs from its surface.
    setRunningPlatformForTesting(DezPlatform::android);
    const DezTheme &phoneDark = dezTheme(true);
    QCOMPARE(phoneDark.surface().rgba(), 0xFF171A21u);
    QCOMPARE(phoneDark.outlineColour().rgba(), 0xFF262A36u);
    QCOMPARE(phoneDark.pageBackground.rgba(), 0xFF0C0E13u);
    const DezTheme &phoneLight = dezTheme(false);
    QCOMPARE(phoneLight.outlineColour().rgba(), 0xFFE6E9F1u);
    QCOMPARE(phoneLight.pageBackground.rgba(), 0xFFF2F4F9u);
}

void DezThemeTest::textRoles()
{
    const DezTheme &theme = dezTheme(false, true);
    const TextStyle headline = theme.text(TextRole::headlineLarge);
    QCOMPARE(headline.size, 32.0);
    QCOMPARE(headline.letterSpacing, -1.0);
    const TextStyle body = theme.text(TextRole::bodyMedium);
    QCOMPARE(body.lineHeight, 1.65);
    QVERIFY(body.muted);
    QCOMPARE(theme.colourOf(body), theme.mutedColour());
    QCOMPARE(theme.text(TextRole::labelSmall).letterSpacing, 0.5);
    QVERIFY(!theme.text(TextRole::labelLarge).muted);
    // bodySmall has a whole size, so pixelSize can be compared exactly.
    QCOMPARE(theme.text(TextRole::bodySmall).font().pixelSize(), 11);
    // A style gives one font, shared, that keeps the engine it found; another style its own.
    QVERIFY(body.font().isCopyOf(theme.text(TextRole::bodyMedium).font()));
    const TextStyle label{12.5, 600};
    const TextStyle plain{12.5, 400};
    // The copy is a different object with equal values, so the shared font has to be found by the
    // style's values and not by its address.
    QVERIFY(label.font().isCopyOf(TextStyle(label).font()));
    QVERIFY(!label.font().isCopyOf(plain.font()));
    // CSS weight 600 corresponds to DemiBold on Qt's own scale.
    QCOMPARE(label.font().weight(), QFont::DemiBold);
}

void DezThemeTest::aSelectedListTileIsTintedNotFilled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void DezThemeTest::aSelectedListTileIsTintedNotFilled()
{
    QFETCH(bool, dark);
    const DezTheme &theme = dezTheme(dark, true);
    QWidget host;
    installDezTheme(&host, theme);
    auto *list = new QListWidget(&host);
    list->addItems({QStringLiteral("XAUUSD"), QStringLiteral("EURUSD")});
    list->setGeometry(0, 0, 240, 120);
    list->setCurrentRow(0);
    host.resize(240, 120);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QRect row = list->visualItemRect(list->item(0));
    // visualItemRect gives viewport coordinates, so the viewport is grabbed rather than the host.
    const QImage shot = list->viewport()->grab().toImage();
    const QColor ground = theme.surface();
    // In the light theme the ground is white and the primary 0xFF2864ED, so the tint is about
    // (245, 248, 254): red is 255 - 215 * 0.045. A row left white would be 10 off in red and fail
    // the limit of 2.
    const QColor tint = mixColours(ground, theme.primary(), 0.045);
    // The sample is taken near the right end of the row, away from the short label at its left.
    const QColor seen = shot.pixelColor(row.right() - 6, row.center().y());
    QVERIFY2(std::abs(seen.red() - tint.red()) <= 2 && std::abs(seen.green() - tint.green()) <= 2
                 && std::abs(seen.blue() - tint.blue()) <= 2,
             qPrintable(seen.name() + QStringLiteral(" against ") + tint.name()));
}

void DezThemeTest::aDisabledButtonLooksDisabled_data()
{
    QTest::addColumn<KitButtonLook>("look");
    QTest::newRow("filled") << KitButtonLook::filled;
    QTest::newRow("outlined") << KitButtonLook::outlined;
    QTest::newRow("text") << KitButtonLook::text;
    QTest::newRow("chip") << KitButtonLook::chip;
}

// A button the member cannot press must not look like one that can be pressed.
void DezThemeTest::aDisabledButtonLooksDisabled()
{
    QFETCH(KitButtonLook, look);
    QWidget host;
    installDezTheme(&host, dezTheme(false, true));
    auto *column = new QVBoxLayout(&host);
    // Both buttons share text, look and size, so the enabled state is what can make the images
    // differ. They start without a parent, and the host's layout adopts them.
    auto *on = new QPushButton(QStringLiteral("Reconnect saved account"));
    auto *off = new QPushButton(QStringLiteral("Reconnect saved account"));
    for (QPushButton *b : {on, off}) {
        setKitButtonLook(b, look);
        b->setFixedSize(220, 40);
        column->addWidget(b);
    }
    off->setEnabled(false);
    // The host is never shown, so the styles are applied by hand before the grabs.
    host.ensurePolished();
    on->ensurePolished();
    off->ensurePolished();
    QVERIFY(on->grab().toImage() != off->grab().toImage());
}

namespace {

// A host that paints a ground of its own, as the workspace's frame and the pages do.
class GroundHost : public QWidget {
public:
    // An opaque colour whose channels lie far apart, so a default grey cannot pass for it.
    static constexpr QRgb kGround = 0xFF3366AA;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor::fromRgba(kGround)); }
};

} // namespace

void DezThemeTest::aScrollAreaShowsTheGroundBehindIt_data()
{
    QTest::addColumn<bool>("setOnceShown");
    QTest::addColumn<bool>("ownGround");
    QTest::addColumn<QRgb>("expected");
    // The host's colour is expected whether the content arrives before or after the area is shown,
    // as styling can reach it at either time.
    QTest::newRow("content set before it shows") << false << false << GroundHost::kGround;
    QTest::newRow("content set once it shows") << true << false << GroundHost::kGround;
    QTest::newRow("content with a ground of its own") << false << true << QRgb(0xFFE0F0E0);
}

// A scroll area under the theme is see-through, its viewport and its content alike, so the page
// around shows the ground it stands on rather than Qt's default grey; content that names a ground
// of its own keeps it.
void DezThemeTest::aScrollAreaShowsTheGroundBehindIt()
{
    QFETCH(bool, setOnceShown);
    QFETCH(bool, ownGround);
    QFETCH(QRgb, expected);
    GroundHost host;
    installDezTheme(&host, dezTheme(false, true));
    auto *column = new QVBoxLayout(&host);
    auto *scroll = new QScrollArea(&host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll);
    auto *content = new QWidget;
    // QScrollArea makes its content fill its own background, so the property is what tells the
    // theme to leave this fill alone. The palette then supplies the expected colour.
    if (ownGround) {
        content->setProperty("dezGround", QStringLiteral("own"));
        QPalette colours = content->palette();
        colours.setColor(QPalette::Window, QColor::fromRgba(expected));
        content->setPalette(colours);
        content->setAutoFillBackground(true);
    }
    if (!setOnceShown)
        scroll->setWidget(content);
    host.resize(240, 160);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    if (setOnceShown)
        scroll->setWidget(content);
    // Style and layout work may still be queued after the late setWidget, so it is delivered
    // before the grab.
    QCoreApplication::sendPostedEvents();
    // The centre of the 240 by 160 host lies well inside the layout margins, so the pixel is taken
    // over the scroll area's content.
    const QColor seen = host.grab().toImage().pixelColor(120, 80);
    QVERIFY2(seen == QColor::fromRgba(expected), qPrintable(seen.name() + QStringLiteral(" against ") + QColor::fromRgba(expected).name()));
}

DEZ_TEST_MAIN(DezThemeTest)
#include "dez_theme_test.moc"
