/*
 * Builds settings cards from a set of recording callbacks and checks which rows show, which clicks
 * reach the creator, and what survives when the creator sends new fields back. Rows are read from
 * the card's own layout through object names, so those names and the divider widgets are what the
 * tests hold on to. Tests that need focus or visibility place the card in a real window; the
 * others use a card that stands alone. The callbacks refer to locals of the test, which are
 * declared before the card and so outlive it.
 */
#include "kelvaro_workspace/ui/accounts/account_settings_card.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {

// The card's rows from the top, by object name; dividers read "|".
QStringList rowsOf(const AccountSettingsCard &card)
{
    QStringList rows;
    // The name field sits directly in the widget that holds the rows, so its parent leads to their
    // layout. Moving the field into a wrapper of its own would make this walk the wrong column.
    const QWidget *content = card.findChild<QLineEdit *>(u"settings-name"_s)->parentWidget();
    QLayout *column = content->layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        // Layout items without a widget, such as spacers and nested layouts, are no rows here.
        if (!widget)
            continue;
        // This test must come before the one for names, as a Hairline has the object name
        // "hairline" and would be listed by it. A widget with neither a name nor a check box
        // inside is left out, so a new row needs a name to be seen by these tests.
        if (qobject_cast<Hairline *>(widget))
            rows << u"|"_s;
        else if (!widget->objectName().isEmpty())
            rows << widget->objectName();
        else if (auto *toggle = widget->findChild<QCheckBox *>())
            rows << toggle->objectName();
    }
    return rows;
}

// The log of callbacks in the order they ran. The lambdas made by fields() keep a reference to it,
// so it must live longer than the card.
struct Heard {
    QStringList calls;
};

AccountSettingsFields fields(Heard &heard)
{
    // The fields dark, sounds, onSaveName and onDeleteAccount stay unset: by default the optional
    // rows are hidden and saving is disabled, and a test sets what it needs.
    AccountSettingsFields f;
    f.name = u"Dara"_s;
    f.email = u"dara@example.com"_s;
    f.onToggleTheme = [&heard] { heard.calls << u"theme"_s; };
    f.onSounds = [&heard](bool on) { heard.calls << (on ? u"sounds on"_s : u"sounds off"_s); };
    f.voice = u"km"_s;
    f.onVoice = [&heard](const QString &voice) { heard.calls << u"voice "_s + voice; };
    f.onPrivacy = [&heard] { heard.calls << u"privacy"_s; };
    f.onSignOut = [&heard] { heard.calls << u"sign out"_s; };
    f.signOutLabel = u"Sign out"_s;
    return f;
}

} // namespace

// Qt Test runs the private slots as tests; one with a twin ending in _data runs once for each row
// that the twin adds.
class AccountSettingsCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fonts are loaded before the first test; if this check fails, Qt Test runs none of the
    // others.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void rowsFollowTheFields_data()
    {
        // Names and types here must match the QFETCH lines exactly. That is why the rows below
        // pass std::optional(true) and not a plain true, which would be a bool.
        QTest::addColumn<std::optional<bool>>("dark");
        QTest::addColumn<std::optional<bool>>("sounds");
        QTest::addColumn<bool>("deletion");
        QTest::addColumn<QStringList>("rows");
        const QString p = u"settings-privacy"_s;
        const QString s = u"settings-sign-out"_s;
        QTest::newRow("outside the desktop") << std::optional<bool>() << std::optional<bool>() << false
                                             << QStringList{u"|"_s, p, u"|"_s, s};
        // With sounds off the switch still has its row, but the voice row and its divider are
        // gone. Deletion is allowed here, so its row stands between privacy and signing out.
        QTest::newRow("sounds off") << std::optional(true) << std::optional(false) << true
                                    << QStringList{u"|"_s, u"settings-dark"_s, u"|"_s, u"account-sounds"_s, u"|"_s,
                                                   p, u"|"_s, u"settings-delete"_s, u"|"_s, s};
        QTest::newRow("sounds on") << std::optional(false) << std::optional(true) << false
                                   << QStringList{u"|"_s, u"settings-dark"_s, u"|"_s, u"account-sounds"_s, u"|"_s,
                                                  u"settings-voice-row"_s, u"|"_s, p, u"|"_s, s};
    }
    void rowsFollowTheFields()
    {
        QFETCH(std::optional<bool>, dark);
        QFETCH(std::optional<bool>, sounds);
        QFETCH(bool, deletion);
        QFETCH(QStringList, rows);
        Heard heard;
        AccountSettingsFields f = fields(heard);
        f.dark = dark;
        f.sounds = sounds;
        if (deletion)
            f.onDeleteAccount = [&heard] { heard.calls << u"delete"_s; };
        AccountSettingsCard card(f);
        QStringList shown = rowsOf(card);
        // The address line is not in the expected lists, so its place is not checked here.
        shown.removeAll(u"settings-email"_s);
        QCOMPARE(shown, rows);
    }

    // Made apart, the card takes no style until it is placed and shown (a style taken where it
    // was made is taken again where it goes); shown, its rows show.
    void madeApartItTakesItsStyleWhereItIsShown()
    {
        Heard heard;
        auto *card = new AccountSettingsCard(fields(heard));
        const QList<QWidget *> made = card->findChildren<QWidget *>();
        // Qt sets this attribute when a widget is polished, so finding it on a child would mean
        // that a style was taken before the card was placed.
        QVERIFY(std::none_of(made.cbegin(), made.cend(), [](QWidget *w) { return w->testAttribute(Qt::WA_WState_Polished); }));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // The layout makes the window the card's parent, so the card is freed with the window.
        column->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(card->nameField()->isVisible());
        QVERIFY(card->findChild<QWidget *>(u"settings-sign-out"_s)->isVisible());
        // Built again while shown, it shows at once.
        AccountSettingsFields other = fields(heard);
        // Another address changes what a row shows, which makes the card build its rows again
        // instead of keeping them.
        other.email = u"other@example.com"_s;
        card->setFields(other);
        QVERIFY(card->nameField()->isVisible());
        QVERIFY(card->findChild<QWidget *>(u"settings-sign-out"_s)->isVisible());
    }

    void actionsReachTheCreator()
    {
        Heard heard;
        AccountSettingsFields f = fields(heard);
        // Any value, even false, shows the dark row, and sounds must be true for the voice buttons
        // to exist.
        f.dark = false;
        f.sounds = true;
        f.onDeleteAccount = [&heard] { heard.calls << u"delete"_s; };
        AccountSettingsCard card(f);
        card.findChild<QCheckBox *>(u"settings-dark"_s)->click();
        card.findChild<QCheckBox *>(u"account-sounds"_s)->click();
        QVERIFY(card.findChild<QPushButton *>(u"sound-voice-km"_s)->isChecked());
        // The callbacks here just record and send no new fields, so the voice row is still there
        // although sounds were switched off a moment ago.
        card.findChild<QPushButton *>(u"sound-voice-en"_s)->click();
        // The links are plain widgets without a click() of their own, so they get real mouse
        // events.
        QTest::mouseClick(card.findChild<QWidget *>(u"settings-privacy"_s), Qt::LeftButton);
        QTest::mouseClick(card.findChild<QWidget *>(u"settings-delete"_s), Qt::LeftButton);
        QTest::mouseClick(card.findChild<QWidget *>(u"settings-sign-out"_s), Qt::LeftButton);
        // The whole list is compared, so a callback that ran twice or out of order fails too. The
        // sounds switch started on, hence "sounds off".
        QCOMPARE(heard.calls, (QStringList{u"theme"_s, u"sounds off"_s, u"voice en"_s, u"privacy"_s, u"delete"_s,
                                           u"sign out"_s}));
    }

    // The creator follows each switch at once, inside the switch's own signal, as the store does:
    // the switch the member pressed stays, with its focus, and only the voice row comes and goes.
    void aSwitchSurvivesTheCreatorFollowingIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("dark appearance") << u"settings-dark"_s;
        QTest::newRow("sounds") << u"account-sounds"_s;
    }
    void aSwitchSurvivesTheCreatorFollowingIt()
    {
        QFETCH(QString, key);
        Heard heard;
        AccountSettingsFields f = fields(heard);
        f.dark = false;
        f.sounds = false;
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        AccountSettingsCard *card = nullptr;
        // The callbacks change the local fields and hand the card a fresh copy. They read the card
        // pointer when they run, so it must be set before the first key press.
        f.onToggleTheme = [&] {
            f.dark = !*f.dark;
            card->setFields(f);
        };
        f.onSounds = [&](bool on) {
            f.sounds = on;
            card->setFields(f);
        };
        card = new AccountSettingsCard(f);
        column->addWidget(card);
        window.show();
        // A widget has focus only in an active window, so the hasFocus() checks depend on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The pointer turns null if the card deletes the switch, which is how a rebuild inside the
        // signal would be noticed.
        QPointer<QCheckBox> pressed = card->findChild<QCheckBox *>(key);
        QVERIFY(pressed);
        pressed->setFocus();
        QTest::keyClick(pressed, Qt::Key_Space);
        QVERIFY(pressed);
        // The name must still lead to the same object, not to a second switch made beside it.
        QCOMPARE(card->findChild<QCheckBox *>(key), pressed.data());
        QVERIFY(pressed->isChecked());
        QVERIFY(pressed->hasFocus());
        const bool voice = key == u"account-sounds";
        // In the dark appearance case sounds stay false, so the voice row must not appear.
        QCOMPARE(bool(card->findChild<QWidget *>(u"settings-voice-row"_s)), voice);
        // And back: the voice row goes again, the switch stays.
        QTest::keyClick(pressed, Qt::Key_Space);
        QVERIFY(pressed);
        QVERIFY(!pressed->isChecked());
        QVERIFY(pressed->hasFocus());
        QVERIFY(!card->findChild<QWidget *>(u"settings-voice-row"_s));
        QStringList shown = rowsOf(*card);
        shown.removeAll(u"settings-email"_s);
        // Both data rows end in this list, which also shows that no divider of the voice row was
        // left behind.
        QCOMPARE(shown, (QStringList{u"|"_s, u"settings-dark"_s, u"|"_s, u"account-sounds"_s, u"|"_s,
                                     u"settings-privacy"_s, u"|"_s, u"settings-sign-out"_s}));
    }

    // The Khmer choice is written in Khmer, so the program carries a face that has Khmer letters.
    void theKhmerVoiceHasAFaceToBeDrawnIn()
    {
        Heard heard;
        AccountSettingsFields f = fields(heard);
        // The Khmer button is part of the voice row, which needs sounds to be on.
        f.sounds = true;
        AccountSettingsCard card(f);
        QVERIFY(card.findChild<QPushButton *>(u"sound-voice-km"_s));
        QVERIFY(!QFontDatabase::families(QFontDatabase::Khmer).isEmpty());
    }

    void theNameKeepsToItsLimitAndSavesWhenAllowed()
    {
        Heard heard;
        AccountSettingsFields f = fields(heard);
        f.email.clear();
        AccountSettingsCard card(f);
        QCOMPARE(card.findChild<DezText *>(u"settings-email"_s)->text(), u"Not available"_s);
        auto *save = card.findChild<QPushButton *>(u"settings-save-name"_s);
        // No save action was given, and that alone disables the button, although a name is filled
        // in.
        QVERIFY(!save->isEnabled());

        QLineEdit *name = card.nameField();
        name->clear();
        // The field began with "Dara", so it is cleared first; then 81 letters are typed, one more
        // than kNameLimit, and the last is refused.
        QTest::keyClicks(name, QString(81, u'a'));
        QCOMPARE(name->text().size(), 80);
        QCOMPARE(card.findChild<DezText *>(u"settings-name-counter"_s)->text(), u"80/80"_s);

        QString saved;
        card.setOnSaveName([&saved](const QString &typed) { saved = typed; });
        // The button found before is used again, so setting the action must change that button and
        // not replace it.
        QVERIFY(save->isEnabled());
        save->click();
        QCOMPARE(saved, QString(80, u'a'));
    }
};

DEZ_TEST_MAIN(AccountSettingsCardTest)
#include "account_settings_card_test.moc"
