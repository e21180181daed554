/*
 * Drives the Bot suite page against a local fixture server and checks what a member would see,
 * focus and press. Before each test a fresh fixture holds one licensed module; open() then builds
 * the page on it, swaps the modal review for a recorded yes or no, and waits for the first read.
 * The tests act through real widgets found by object name, then compare the page's state with the
 * saves and selections that reached the fixture. Widgets are looked up again after changes,
 * because the page rebuilds its content.
 */
#include "kelvaro_dez_next/bots/bot_suite_page.h"

#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_dez_next/tressane/tressane_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/announcements.h"
#include "testing/automation_fixture.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kQuick = QStringLiteral("tavio-quick-scalp");
const QString kQuickId = QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// A reply with status 502 and a JSON error body, for a change whose request fails at the gateway.
DoubleReply gatewayDown()
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The Bot service is busy.")}}, 502);
}

// Takes its argument by value, so the answer lives in the coroutine frame and stays valid however
// late the page awaits the task.
QCoro::Task<bool> answer(bool confirmed)
{
    co_return confirmed;
}
} // namespace

// QtTest runs init() before and cleanup() after each test, and again for each data row, so no test
// inherits a page, a recorded review or a selection from another.
class BotSuitePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;
    // The page keeps a pointer to this client, so it is declared before the page and destroyed
    // after it.
    std::unique_ptr<DezBotSuiteApi> api;
    std::unique_ptr<BotSuitePage> page;
    // Titles of the reviews asked for, in order; a declined one is recorded too.
    QStringList reviews;
    bool confirm = true;
    // Counts the page's calls to leave for its opener.
    int backs = 0;

    // The page is really shown, because the visibility and focus checks need a visible window. It
    // returns once the first read has given a state, so a test can look up content straight away.
    void open(const QString &initialBot = kQuick)
    {
        page = std::make_unique<BotSuitePage>(*api, *f->control, f->session, f->catalog, f->account(),
                                              [this] { ++backs; }, initialBot);
        page->setReview([this](QWidget *, QString title, QString, QStringList) {
            // The title is noted before answering, and confirm is read at the moment of asking, so
            // a test may change it at any time before the press.
            reviews << title;
            return answer(confirm);
        });
        page->resize(900, 1200);
        page->show();
        QTRY_VERIFY(!page->busy() && page->state());
    }
    // Searches the current content only, and gives null when there is no content or no such
    // button.
    QPushButton *pushButton(const char *name) const
    {
        return page->content() ? page->content()->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    // click() on a disabled button does nothing, so the button is first required to be enabled;
    // otherwise a test could pass without having acted. It then waits for the change or read the
    // click started.
    void press(const char *name)
    {
        QPushButton *pressed = pushButton(name);
        QVERIFY2(pressed && pressed->isEnabled(), name);
        pressed->click();
        QTRY_VERIFY(!page->busy());
    }
    DezExpansionTile *section(const QString &name) const
    {
        // Several tiles may carry one name; the first not explicitly hidden is taken. isHidden()
        // ignores hidden ancestors, unlike isVisible().
        for (auto *tile : page->content()->findChildren<DezExpansionTile *>(name)) {
            if (!tile->isHidden())
                return tile;
        }
        return nullptr;
    }
    template<typename Field>
    Field *formField(const QString &name) const
    {
        for (Field *field : page->content()->findChildren<Field *>()) {
            // Field names start with the module id and the field name, followed by a part the
            // tests don't fix. The closing colon keeps a name from matching a longer one that
            // begins the same way.
            if (field->objectName().startsWith(kQuick + u':' + name + u':'))
                return field;
        }
        return nullptr;
    }
    QLineEdit *lotField() const
    {
        for (QLineEdit *field : page->content()->findChildren<QLineEdit *>()) {
            if (field->objectName().startsWith(kQuick + QStringLiteral(":LotSize:")))
                return field;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        // The lifecycle object is shared by the whole process, so it is reset on both sides of a
        // test.
        AppLifecycle::instance().reset();
        reviews.clear();
        confirm = true;
        backs = 0;
        f = std::make_unique<AutomationFixture>(false, QStringLiteral("XAUUSD"));
        QVERIFY(f->started);
        // This 0.01 is the value a discard must bring back, and the first save after it is
        // reported as settings 2.
        f->bots->addLicense(AutomationFixture::kAccount, kQuick, kQuickId, 1, QJsonObject{{QStringLiteral("LotSize"), 0.01}});
        api = std::make_unique<DezBotSuiteApi>(f->transport, f->currency());
        f->server.clearLog();
    }
    void cleanup()
    {
        // The page goes first, as it points to the api and to the fixture's control client, which
        // must outlive it.
        page.reset();
        api.reset();
        f.reset();
        AppLifecycle::instance().reset();
    }

    void theFirstBotShownIsTheOneAskedFor_data()
    {
        QTest::addColumn<QString>("initialBot");
        QTest::addColumn<QString>("shown");
        QTest::newRow("semi-auto") << QStringLiteral("tavio-semi-auto") << QStringLiteral("tavio-semi-auto");
        // An id the page doesn't know falls back to its default module.
        QTest::newRow("unknown id") << QStringLiteral("grid-9000") << QStringLiteral("dar-udada-ziredo");
    }
    void theFirstBotShownIsTheOneAskedFor()
    {
        QFETCH(QString, initialBot);
        QFETCH(QString, shown);
        open(initialBot);
        QCOMPARE(page->product(), shown);
        // Every tile names its module with an icon; the shown one carries the mark.
        for (const char *id : {"dar-udada-ziredo", "tavio-quick-scalp", "tavio-semi-auto", "tressane"}) {
            auto *tile = page->content()->findChild<QAbstractButton *>(QStringLiteral("bot-tile-") + QLatin1String(id));
            QVERIFY(tile);
            QVERIFY(!tile->icon().isNull());
            // Compares all four tiles, so it also proves that the other three are unmarked.
            QCOMPARE(tile->isChecked(), shown == QLatin1String(id));
        }
    }

    void anEditLocksThePickerTheSelectionAndTheWayBack()
    {
        open();
        QVERIFY(lotField());
        QVERIFY(page->scaffold()->backButton()->isEnabled());
        // The section starts collapsed, so it is opened before the field can be seen and typed in.
        QTest::mouseClick(section(kQuick + QStringLiteral(":Position size"))->header(), Qt::LeftButton);
        QVERIFY(lotField()->isVisible());
        lotField()->setFocus();
        QTest::keyClick(lotField(), Qt::Key_2);
        QVERIFY(page->dirty());
        QVERIFY(!page->scaffold()->backButton()->isEnabled());
        QVERIFY(!page->content()->findChild<QAbstractButton *>(QStringLiteral("bot-tile-tavio-semi-auto"))->isEnabled());
        QVERIFY(!pushButton("bot-suite-select")->isEnabled());
        QVERIFY(lotField()->hasFocus()); // the member keeps typing where they were
        press("bot-suite-discard");
        QVERIFY(!page->dirty());
        QCOMPARE(lotField()->text(), QStringLiteral("0.01"));
    }

    // A section the member opened stays open through the rebuild their own edit makes, and the
    // edit goes on where they made it.
    void anEditKeepsTheSectionOpenAndTheFieldFocused_data()
    {
        QTest::addColumn<bool>("switched");
        QTest::newRow("a switch") << true;
        QTest::newRow("the first keystroke") << false;
    }
    void anEditKeepsTheSectionOpenAndTheFieldFocused()
    {
        QFETCH(bool, switched);
        open();
        const QString exits = kQuick + QStringLiteral(":Basket exits");
        QVERIFY(section(exits) && !section(exits)->isExpanded());
        QTest::mouseClick(section(exits)->header(), Qt::LeftButton);
        QVERIFY(section(exits)->isExpanded());
        if (switched) {
            auto *takeProfit = formField<QCheckBox>(QStringLiteral("EnableBasketTP"));
            QVERIFY(takeProfit && takeProfit->isChecked());
            // Clicks near the left edge, since a check box reacts only over its box and label, and
            // the middle of a wide one may miss both.
            QTest::mouseClick(takeProfit, Qt::LeftButton, {}, QPoint(8, takeProfit->height() / 2));
            QVERIFY(page->dirty());
            QTRY_VERIFY(section(exits)->isExpanded());
            QVERIFY(!formField<QCheckBox>(QStringLiteral("EnableBasketTP"))->isChecked());
            QVERIFY(formField<QCheckBox>(QStringLiteral("EnableBasketTP"))->hasFocus());
            return;
        }
        QLineEdit *target = formField<QLineEdit>(QStringLiteral("TP_Value"));
        QVERIFY(target && target->isVisible());
        target->setFocus();
        // Moves the cursor behind the text first: 15 becomes 155 with the cursor at 3. A rebuild
        // that lost the cursor's place would fail the last check.
        QTest::keyClick(target, Qt::Key_End);
        QTest::keyClick(target, Qt::Key_5);
        QVERIFY(page->dirty());
        QVERIFY(section(exits)->isExpanded());
        // Asks the application for the focused field instead of reusing target, which the rebuild
        // may have replaced.
        auto *typed = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(typed && typed->objectName().startsWith(kQuick + QStringLiteral(":TP_Value:")));
        QVERIFY(typed->isVisible());
        QCOMPARE(typed->text(), QStringLiteral("155"));
        QCOMPARE(typed->cursorPosition(), 3);
    }

    // The picker starts collapsed again whenever the shown Bot changes.
    void thePickerClosesWithAnotherBot()
    {
        open();
        // The name contains the shown product, so each call finds the picker of the Bot shown at
        // that moment.
        const auto picker = [this] { return section(QStringLiteral("bot-picker-") + page->product()); };
        QTest::mouseClick(picker()->header(), Qt::LeftButton);
        // A follow read of the same Bot must leave the picker open; only a change of Bot closes
        // it.
        startDetached(page->load(true));
        QTRY_VERIFY(!page->busy());
        QVERIFY(picker()->isExpanded());
        page->content()->findChild<QAbstractButton *>(QStringLiteral("bot-tile-tavio-semi-auto"))->click();
        QCOMPARE(page->product(), QStringLiteral("tavio-semi-auto"));
        QVERIFY(!picker()->isExpanded());
        // Opened again so the way back is tested too: this Bot's picker was open when it was left,
        // and that must not be remembered.
        QTest::mouseClick(picker()->header(), Qt::LeftButton);
        page->content()->findChild<QAbstractButton *>(QStringLiteral("bot-tile-") + kQuick)->click();
        QCOMPARE(page->product(), kQuick);
        QVERIFY(!picker()->isExpanded());
    }

    // The outcome is read out once when its sentence is new, not at every rebuild after.
    void theNoticeIsHeardOncePerSentence()
    {
        // Listens from before the page exists, so no announcement is missed.
        Announcements heard;
        open();
        press("bot-suite-select");
        QTRY_VERIFY(page->notice());
        const QString notice = *page->notice();
        QTRY_COMPARE(heard.said().count(notice), 1);
        press("bot-suite-refresh");
        startDetached(page->load(true));
        QTRY_VERIFY(!page->busy());
        // Lets queued events run, so that a late repeat would still be counted.
        QCoreApplication::processEvents();
        QCOMPARE(heard.said().count(notice), 1);
    }

    // The connector's identity can be selected and copied.
    void theConnectionDetailsAreSelectable()
    {
        open();
        auto *details = page->content()->findChild<QLabel *>(QStringLiteral("bot-suite-connection"));
        QVERIFY(details);
        QVERIFY(details->textInteractionFlags() & Qt::TextSelectableByMouse);
        // As plain text, the line break checked below is kept and nothing in the details is read
        // as markup.
        QCOMPARE(details->textFormat(), Qt::PlainText);
        QVERIFY(details->text().startsWith(QStringLiteral("Connector ")));
        QVERIFY(details->text().contains(QStringLiteral("\nGeneration ")));
    }

    void aSaveOfABotNotSelectedAsksForItsSelection()
    {
        open();
        lotField()->setText(QStringLiteral("0.02"));
        // setText() doesn't emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand to make this count as an edit.
        Q_EMIT lotField()->textEdited(QStringLiteral("0.02"));
        press("bot-suite-review-save");
        QCOMPARE(reviews, QStringList{QStringLiteral("Save TAVIO Rarur Uzore settings?")});
        QTRY_VERIFY(!page->busy());
        QCOMPARE(f->bots->saves.size(), 1);
        // The module is licensed but not selected, so the save alone doesn't reach MT5; the
        // selection that follows gets settings 2 confirmed.
        QCOMPARE(page->notice().value_or(QString()),
                 QStringLiteral("Settings 2 saved. Select this Bot to send them to MT5."));
        QVERIFY(pushButton("bot-suite-select")->isEnabled());
        press("bot-suite-select");
        QTRY_VERIFY(!page->busy());
        QCOMPARE(reviews.last(), QStringLiteral("Use TAVIO Rarur Uzore?"));
        QCOMPARE(f->bots->selections.size(), 1);
        QCOMPARE(page->notice().value_or(QString()), QStringLiteral("MT5 confirmed TAVIO Rarur Uzore · settings 2 · paused."));
        QCOMPARE(pushButton("bot-suite-select")->text(), QStringLiteral("Selected · settings confirmed"));
    }

    void aDeclinedReviewSendsNothing()
    {
        confirm = false;
        open();
        press("bot-suite-select");
        // The review was asked for, yet no selection arrived and no notice appeared.
        QCOMPARE(reviews.size(), 1);
        QVERIFY(f->bots->selections.isEmpty());
        QCOMPARE(page->notice(), std::nullopt);
    }

    void aFailedChangeLocksUntilTheSuiteSettles()
    {
        open();
        // Fails a single POST, so the requests after it are answered normally.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/bots/suite"), gatewayDown());
        press("bot-suite-select");
        QTRY_VERIFY(!page->busy());
        QVERIFY(page->locked());
        QVERIFY(page->error());
        QVERIFY(!page->scaffold()->backButton()->isEnabled());
        QVERIFY(!pushButton("bot-suite-select")->isEnabled());
        // Refresh has to stay enabled while the page is locked: a fresh read of the suite, not a
        // second attempt at the change, is what unlocks it.
        press("bot-suite-refresh");
        QTRY_VERIFY(!page->busy());
        QVERIFY(!page->locked());
        QVERIFY(page->scaffold()->backButton()->isEnabled());
    }

    void aModuleWithoutSavedSettingsCannotBeSelected()
    {
        // init() licenses only the quick scalp module, so this one has no saved settings.
        open(QStringLiteral("tavio-semi-auto"));
        QVERIFY(page->content()->findChild<DezText *>(QStringLiteral("bot-profile-missing")));
        QVERIFY(!pushButton("bot-suite-select")->isEnabled());
    }

    void tressaneOpensItsSettingsPageInPlace()
    {
        open(QStringLiteral("tressane"));
        press("bot-suite-open-tressane");
        QVERIFY(page->tressanePage());
        // Lets the inner page finish its own read before going back.
        QTRY_VERIFY(!page->tressanePage()->busy());
        page->tressanePage()->back();
        QVERIFY(!page->tressanePage());
        QTRY_VERIFY(!page->busy());
        // Going back from the inner page returns to the suite; the opener isn't called.
        QCOMPARE(backs, 0);
        QVERIFY(page->scaffold()->isVisible());
    }
};

DEZ_TEST_MAIN(BotSuitePageTest)
#include "bot_suite_page_test.moc"
