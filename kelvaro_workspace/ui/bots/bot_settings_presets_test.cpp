/*
 * Drives the presets panel inside a real settings form and checks what each action leaves behind:
 * its message, the store's personal presets, the form's draft and the requests sent. Each test
 * builds a Panel, which signs in, replaces the clipboard and the file dialogs with recording ones
 * and waits until the presets request went out. A test then clicks a panel button with start(),
 * answers the dialogs that follow with answer() and press(), and calls settle() before it compares
 * results. That order matters, because the actions are coroutines that go on after the click
 * returns. The two replacements are global, so Panel's destructor takes them out again.
 */
#include "kelvaro_workspace/ui/bots/bot_settings_presets.h"

#include "kelvaro_workspace/core/bots/bot_presets.h"
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "platform/clipboard_text.h"
#include "testing/routes/bot_preset_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
// Both the form's bot id and the default product of preset(), so a preset made without a product
// fits the form under test.
const QString kQuick = u"tavio-quick-scalp"_s;

// The baseline for the form's saved values, its defaults and the presets. Tests change one value,
// such as TP_Value from 15 to 40, so a loaded preset can be told from an untouched draft.
QJsonObject settings()
{
    return QJsonObject{{u"EnableBasketSL"_s, true}, {u"AutoCloseAtSL"_s, true}, {u"SL_Mode"_s, 1},
                       {u"SL_Value"_s, 2},          {u"TP_Value"_s, 15},       {u"MagicNumber"_s, 7}};
}

// The timeframe is H1 while the form stands at M5. A saved or shared draft must therefore show M5,
// and a loaded preset must hand on H1.
QJsonObject preset(const QString &name, const QString &product = kQuick, QJsonObject values = settings())
{
    return QJsonObject{{u"format"_s, u"kelvaro.bot-settings"_s}, {u"version"_s, 1},      {u"product"_s, product},
                       {u"name"_s, name},                          {u"timeframe"_s, u"H1"_s}, {u"settings"_s, values}};
}

// Keeps each copied text in order, so a test can count the copies and decode what was written.
class NoteClipboard : public ClipboardText {
public:
    QCoro::Task<> write(QString text) override
    {
        written << text;
        co_return;
    }
    QStringList written;
};

// Answers both path questions at once without showing a dialog. While `open` or `save` is unset it
// gives none, the same answer as a dialog the member closed.
class FolderFiles : public BotPresetFiles {
public:
    QCoro::Task<std::optional<QString>> openPath(QWidget *) override { co_return open; }
    QCoro::Task<std::optional<QString>> savePath(QWidget *, QString suggestedName) override
    {
        suggested = suggestedName;
        co_return save;
    }
    std::optional<QString> open;
    std::optional<QString> save;
    QString suggested;
};

// The form and its presets panel over the double's preset routes, signed in as "m1".
struct Panel {
    // Members are built in this order and destroyed in reverse: the routes need the fixture's
    // server, and the window with its form goes before the store whose pointer the form was given.
    StoreFixture f;
    BotPresetRoutes routes{f.server};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    InlineBotSettings *form = nullptr;
    QStringList timeframes;
    std::shared_ptr<NoteClipboard> clipboard = std::make_shared<NoteClipboard>();
    FolderFiles files;

    // The setup runs before the sign-in and before the form exists, so routes it changes are in
    // place when the panel first asks for the presets.
    explicit Panel(const std::function<void(Panel &)> &setup = {})
    {
        if (setup)
            setup(*this);
        f.signIn(u"acc-1"_s);
        setClipboardText(clipboard);
        // The registry takes no ownership; it points at a member of this object until the
        // destructor resets it.
        setBotPresetFiles(&files);
        InlineBotSettings::Inputs in;
        in.botId = kQuick;
        in.settings = settings();
        in.defaults = settings();
        // One schema entry for each key of the settings, so the schema and the values name the
        // same set of fields.
        for (auto it = in.settings.begin(); it != in.settings.end(); ++it)
            in.schema << QJsonObject{{u"name"_s, it.key()}, {u"group"_s, u"Grid"_s}};
        in.revision = 2;
        in.allowed = true;
        in.timeframe = u"M5"_s;
        // Records the timeframes handed on, which lets a test check that a declined or refused
        // import passed none.
        in.onTimeframe = [this](const QString &t) { timeframes << t; };
        form = new InlineBotSettings(
            f.store.get(), [](QJsonObject, qint64) -> QCoro::Task<bool> { return applied(); }, new QWidget, in,
            window.get());
        window->resize(800, 1000);
        window->show();
        // Waits for the request to be sent, not for its answer. Tests that depend on the answer
        // wait for canPublish() or company() themselves.
        QTRY_VERIFY(f.sent(u"/api/bots/presets"_s) == 1);
    }
    // Runs before the members are destroyed, so the file registry is cleared while `files` still
    // exists.
    ~Panel()
    {
        setBotPresetFiles(nullptr);
        setClipboardText(nullptr);
    }
    static QCoro::Task<bool> applied() { co_return true; }
    BotSettingsPresets *panel() const { return form->presets(); }
    // Turns no message into an empty string. Tests that must know there is none ask
    // panel()->message() directly.
    QString message() const { return panel()->message().value_or(QString()); }
    // The visibility check matters because a closed dialog can stay among the top-level widgets
    // until its deferred deletion runs. Without it a test could find the previous dialog of the
    // same name.
    static QDialog *dialog(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (d && d->isVisible() && d->objectName() == name)
                return d;
        }
        return nullptr;
    }
    static void press(const QString &dialogName, const QString &buttonName)
    {
        // The dialog may open some turns of the event loop after the click that caused it, so this
        // waits for it instead of looking once.
        QTRY_VERIFY2(dialog(dialogName), qPrintable(dialogName));
        auto *b = dialog(dialogName)->findChild<QPushButton *>(buttonName);
        QVERIFY2(b, qPrintable(buttonName));
        b->click();
    }
    // Types into the open name or code dialog and presses its main button.
    static void answer(const QString &text, const QString &buttonName = u"bot-preset-continue"_s)
    {
        QTRY_VERIFY(dialog(u"bot-preset-input"_s));
        QDialog *d = dialog(u"bot-preset-input"_s);
        // The name dialog has a one-line field and the code dialog a multi-line one, both under
        // the same object name. The typed lookup tells which of them is open.
        if (auto *line = d->findChild<QLineEdit *>(u"bot-preset-field"_s))
            line->setText(text);
        else
            d->findChild<QPlainTextEdit *>(u"bot-preset-field"_s)->setPlainText(text);
        press(u"bot-preset-input"_s, buttonName);
    }
    void start(const QString &button) const
    {
        // Waits until the previous action has ended, so the click starts an action of its own.
        QTRY_VERIFY(!panel()->busy());
        panel()->findChild<QPushButton *>(button)->click();
    }
    void settle() const { QTRY_VERIFY(!panel()->busy()); }
};
} // namespace

class BotSettingsPresetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A preset's identity is its name together with its Bot. "Calm" of another Bot is no clash, so
    // the first save asks nothing and leaves two presets; the second save meets its own "Calm" and
    // must ask.
    void savingAsksBeforeReplacingOnlyForTheSameBot()
    {
        Panel x;
        runTask(x.f.store->saveBotPreset(preset(u"Calm"_s, u"tavio-semi-auto"_s)));
        x.start(u"bot-presets-save"_s);
        // The blanks around the name are expected to be trimmed, as the stored name is compared
        // with "Calm" below.
        Panel::answer(u"  Calm  "_s);
        x.settle();
        QCOMPARE(x.message(), u"Personal preset saved on this device. No settings were applied."_s);
        QCOMPARE(x.f.store->botPresets().size(), 2);
        QCOMPARE(x.f.store->botPresets().last().value(u"name"_s).toString(), u"Calm"_s);
        QCOMPARE(x.f.store->botPresets().last().value(u"timeframe"_s).toString(), u"M5"_s);

        x.start(u"bot-presets-save"_s);
        Panel::answer(u"Calm"_s);
        Panel::press(u"confirmAction"_s, u"confirmCancel"_s);
        x.settle();
        // Cancelling leaves no message at all, so the success text of the first save must be gone
        // too.
        QVERIFY(!x.panel()->message());
        QCOMPARE(x.f.store->botPresets().size(), 2);
    }

    // With p0 to p29 stored the list is full, and a new name is refused. Saving "p3" again still
    // works, because a replacement keeps the count at 30.
    void thirtyPresetsAtMost()
    {
        Panel x;
        for (int i = 0; i < 30; ++i)
            runTask(x.f.store->saveBotPreset(preset(u"p"_s + QString::number(i))));
        x.start(u"bot-presets-save"_s);
        Panel::answer(u"new"_s);
        x.settle();
        QCOMPARE(x.message(), u"Keep up to 30 personal presets. Remove an older preset first."_s);
        x.start(u"bot-presets-save"_s);
        Panel::answer(u"p3"_s);
        Panel::press(u"confirmAction"_s, u"confirmButton"_s);
        x.settle();
        QCOMPARE(x.message(), u"Personal preset saved on this device. No settings were applied."_s);
        // The replaced preset is expected at the end of the list, not in its old place.
        QCOMPARE(x.f.store->botPresets().last().value(u"name"_s).toString(), u"p3"_s);
    }

    // An empty `confirm` means that no confirmation is expected. A `tpValue` of 40 stands for a
    // loaded preset and 15 for an unchanged draft; the test derives its edited and timeframe
    // checks from that number.
    void importingACode_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tpValue");
        QTest::newRow("loaded") << kQuick << u"confirmButton"_s << u"Preset loaded into your draft. Review it before applying."_s << 40;
        QTest::newRow("declined") << kQuick << u"confirmCancel"_s << QString() << 15;
        QTest::newRow("made for the other Bot") << u"tavio-semi-auto"_s << QString()
                                                << u"Choose a compatible Kelvaro settings preset for this Bot."_s << 15;
    }
    void importingACode()
    {
        QFETCH(QString, product);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(int, tpValue);
        Panel x;
        QJsonObject values = settings();
        values.insert(u"TP_Value"_s, 40);
        QJsonObject doc = preset(u"Shared"_s, product, values);
        // The matching preset goes in as an encoded code, the other Bot's as plain JSON text.
        const QString code = product == kQuick ? encodeBotPreset(doc)
                                               : QString::fromUtf8(QJsonDocument(doc).toJson());
        x.start(u"bot-presets-import"_s);
        // Blank lines around the code imitate a paste from a message; the import has to accept
        // them.
        Panel::answer(u"\n\n"_s + code + u"\n\n"_s, u"bot-preset-continue"_s);
        if (!confirm.isEmpty()) {
            QTRY_VERIFY(Panel::dialog(u"confirmAction"_s));
            QCOMPARE(Panel::dialog(u"confirmAction"_s)->windowTitle(), u"Load Shared?"_s);
            Panel::press(u"confirmAction"_s, confirm);
        }
        x.settle();
        QCOMPARE(x.message(), message);
        QCOMPARE(x.form->values().value(u"TP_Value"_s).toInt(), tpValue);
        // The three results belong together: a loaded preset gives 40, an edited form and the
        // timeframe H1, while a declined or refused one gives 15, an unedited form and no
        // timeframe.
        QCOMPARE(x.form->edited(), tpValue == 40);
        QCOMPARE(x.timeframes, tpValue == 40 ? QStringList{u"H1"_s} : QStringList());
    }

    // Text made of blanks counts as no code: the continue button leaves the dialog up, and it
    // takes the cancel button to end the action, without a message.
    void aBlankCodeKeepsTheDialogOpen()
    {
        Panel x;
        x.start(u"bot-presets-import"_s);
        Panel::answer(u"  \n "_s);
        QVERIFY(Panel::dialog(u"bot-preset-input"_s));
        Panel::press(u"bot-preset-input"_s, u"bot-preset-cancel"_s);
        x.settle();
        QVERIFY(!x.panel()->message());
    }

    void importingAFile()
    {
        Panel x;
        QTemporaryDir folder;
        const QString big = folder.filePath(u"big.kelvaro.json"_s);
        {
            // One byte above the limit, the smallest file that must be refused. The inner scope
            // closes the file, so its bytes are on disk before the panel reads it.
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(kMostBotPresetBytes + 1, ' '));
        }
        x.files.open = big;
        x.start(u"bot-presets-import"_s);
        Panel::press(u"bot-preset-input"_s, u"bot-preset-choose-file"_s);
        x.settle();
        QCOMPARE(x.message(), u"Choose a preset smaller than 32 KB."_s);

        const QString good = folder.filePath(u"tavio-quick-scalp.kelvaro.json"_s);
        {
            QJsonObject values = settings();
            // 99 instead of the baseline's 7 shows that the value came out of the file.
            values.insert(u"MagicNumber"_s, 99);
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(encodeBotPreset(preset(u"From file"_s, kQuick, values)).toUtf8());
        }
        x.files.open = good;
        x.start(u"bot-presets-import"_s);
        Panel::press(u"bot-preset-input"_s, u"bot-preset-choose-file"_s);
        Panel::press(u"confirmAction"_s, u"confirmButton"_s);
        x.settle();
        QCOMPARE(x.form->values().value(u"MagicNumber"_s).toInt(), 99);
    }

    // Sharing asks for a name first and then offers copy or export. Both ways must give the same
    // text for the same draft and name, which the last comparison checks.
    void sharingCopiesOrExportsTheCode()
    {
        Panel x;
        x.start(u"bot-presets-share"_s);
        Panel::answer(u"Mine"_s);
        Panel::press(u"bot-preset-share"_s, u"bot-preset-copy"_s);
        x.settle();
        QCOMPARE(x.message(), u"Settings code copied. You can send it in your preferred messaging app."_s);
        QCOMPARE(x.clipboard->written.size(), 1);
        // Decoding the copied text with the same defaults and product shows that it can be
        // imported again, and the M5 shows that it took the form's current timeframe.
        const QJsonObject copied = decodeBotPreset(x.clipboard->written.first(), settings(), kQuick, {});
        QCOMPARE(copied.value(u"name"_s).toString(), u"Mine"_s);
        QCOMPARE(copied.value(u"timeframe"_s).toString(), u"M5"_s);

        QTemporaryDir folder;
        x.files.save = folder.filePath(u"out.kelvaro.json"_s);
        x.start(u"bot-presets-share"_s);
        Panel::answer(u"Mine"_s);
        Panel::press(u"bot-preset-share"_s, u"bot-preset-export"_s);
        x.settle();
        QCOMPARE(x.files.suggested, u"tavio-quick-scalp.kelvaro.json"_s);
        QCOMPARE(x.message(), u"Preset file exported. No Bot settings were applied."_s);
        const QString written = folder.filePath(u"out.kelvaro.json"_s);
        QFile file(written);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        QCOMPARE(QString::fromUtf8(file.readAll()), x.clipboard->written.first());
    }

    void publishingWithoutACompanyDefault()
    {
        Panel x([](Panel &p) { p.routes.canPublish = true; });
        QTRY_VERIFY(x.panel()->canPublish());
        // The right to publish and an existing default are separate facts: here the right has
        // arrived and there is still no default.
        QVERIFY(!x.panel()->company());
        x.start(u"bot-presets-library"_s);
        QTRY_VERIFY(Panel::dialog(u"bot-preset-library"_s));
        bool missing = false;
        for (const DezText *t : Panel::dialog(u"bot-preset-library"_s)->findChildren<DezText *>())
            missing = missing || t->text() == u"No company default is available yet. Your saved settings are unchanged."_s;
        QVERIFY(missing);
        Panel::press(u"bot-preset-library"_s, u"bot-preset-close"_s);
        x.settle();

        x.start(u"bot-presets-publish"_s);
        Panel::answer(u"House"_s);
        QTRY_VERIFY(Panel::dialog(u"confirmAction"_s));
        QCOMPARE(Panel::dialog(u"confirmAction"_s)->windowTitle(), u"Publish company default?"_s);
        Panel::press(u"confirmAction"_s, u"confirmButton"_s);
        x.settle();
        QCOMPARE(x.routes.publishes.size(), 1);
        // With no default yet the request must carry revision 0. The fallback of -1 keeps a
        // missing revision from passing as 0.
        QCOMPARE(x.routes.publishes.first().value(u"revision"_s).toInt(-1), 0);
        QCOMPARE(x.routes.publishes.first().value(u"confirm"_s), QJsonValue(true));
        QCOMPARE(x.message(), u"Company default published. Existing accounts were not changed."_s);
        // After publishing, the panel itself holds the new default at revision 1, without a reload
        // by the test.
        QCOMPARE(x.panel()->company()->value(u"revision"_s).toInt(), 1);
    }

    void withoutTheRightThereIsNoPublishButton()
    {
        Panel x;
        // isHidden() asks about the button's own state, so the check does not depend on whether
        // its window is on screen.
        QVERIFY(x.panel()->findChild<QPushButton *>(u"bot-presets-publish"_s)->isHidden());
    }

    void loadingAndRemovingFromTheLibrary()
    {
        Panel x([](Panel &p) {
            QJsonObject values = settings();
            values.insert(u"TP_Value"_s, 33);
            p.routes.company.insert(kQuick, QJsonObject{{u"revision"_s, 4}, {u"preset"_s, preset(u"House"_s, kQuick, values)}});
        });
        runTask(x.f.store->saveBotPreset(preset(u"Old"_s)));
        // The company preset comes from the server, so the library is opened after it has arrived;
        // otherwise its button could be missing.
        QTRY_VERIFY(x.panel()->company());
        x.start(u"bot-presets-library"_s);
        Panel::press(u"bot-preset-library"_s, u"bot-preset-company"_s);
        Panel::press(u"confirmAction"_s, u"confirmButton"_s);
        x.settle();
        QCOMPARE(x.form->values().value(u"TP_Value"_s).toInt(), 33);

        x.start(u"bot-presets-library"_s);
        Panel::press(u"bot-preset-library"_s, u"bot-preset-remove:Old"_s);
        Panel::press(u"confirmAction"_s, u"confirmButton"_s);
        x.settle();
        // Confirming the removal ends the action with the library closed, rather than going back
        // to the list.
        QVERIFY(!Panel::dialog(u"bot-preset-library"_s));
        QVERIFY(x.f.store->botPresets().isEmpty());
    }

    // Save and share read the draft before they ask for a name. An invalid field gives no draft,
    // so both end quietly and leave the error to the form.
    void anInvalidDraftOpensNoNameDialog()
    {
        Panel x;
        auto *edit = x.form->findChild<QLineEdit *>(u"bot-setting:TP_Value"_s);
        // Selecting first makes the typed letters replace the number. Key clicks act like a
        // member's typing, whereas setText() would not emit textEdited.
        edit->selectAll();
        QTest::keyClicks(edit, u"abc"_s);
        for (const QString &button : {u"bot-presets-save"_s, u"bot-presets-share"_s}) {
            x.start(button);
            x.settle();
            QVERIFY(!Panel::dialog(u"bot-preset-input"_s));
            QVERIFY(!x.panel()->message());
        }
    }
};

DEZ_TEST_MAIN(BotSettingsPresetsTest)
#include "bot_settings_presets_test.moc"
