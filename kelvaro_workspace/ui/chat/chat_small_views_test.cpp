/*
 * Checks the row times and the profile dialog against a fixed clock and a fake chat server. The
 * time rows are built from local dates, so they hold in whatever zone the tests run. The dialog
 * test starts the coroutine, finds the dialog among the application's top-level windows, presses
 * its button and then expects the task to finish.
 */
#include "kelvaro_workspace/ui/chat/chat_small_views.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/fake_clock.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Milliseconds for a wall-clock time in the machine's own zone, the same zone chatListTime
// converts back to.
qint64 local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// The dialog is not handed out by the coroutine, so it is found by its object name. Hidden ones
// are skipped: a closed dialog may still exist until its deletion runs.
QDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->objectName() == u"chat-profile" && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class ChatSmallViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The clock stands at 22:00 on March 15. The rows cover both ends of the 12-hour clock (0:05
    // is 12:05 AM, 12:30 is 12:30 PM), the last minute of the day before, and a past year, which
    // shows no year.
    void rowTimesShowTheHourTodayAndTheDayBefore_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("today in the evening") << local(2026, 3, 15, 21, 7) << QStringLiteral("9:07 PM");
        QTest::newRow("just after midnight") << local(2026, 3, 15, 0, 5) << QStringLiteral("12:05 AM");
        QTest::newRow("noon") << local(2026, 3, 15, 12, 30) << QStringLiteral("12:30 PM");
        QTest::newRow("yesterday late") << local(2026, 3, 14, 23, 59) << QStringLiteral("Mar 14");
        QTest::newRow("last year") << local(2025, 3, 3, 10, 0) << QStringLiteral("Mar 3");
        QTest::newRow("early in the month") << local(2026, 1, 5, 8, 0) << QStringLiteral("Jan 5");
    }
    void rowTimesShowTheHourTodayAndTheDayBefore()
    {
        QFETCH(qint64, at);
        QFETCH(QString, text);
        // Must exist before chatListTime is called, which compares with the device's current date.
        FakeClock clock(QDateTime(QDate(2026, 3, 15), QTime(22, 0), Qt::LocalTime));
        QCOMPARE(chatListTime(at), text);
    }

    // Runs the dialog with and without the chat home, since the name and avatar depend on
    // controller->me().
    void theProfileDialogShowsHowTheMemberAppears_data()
    {
        QTest::addColumn<bool>("homeRead");
        QTest::newRow("before the home is read") << false;
        QTest::newRow("after the home is read") << true;
    }
    void theProfileDialogShowsHowTheMemberAppears()
    {
        QFETCH(bool, homeRead);
        StoreFixture f;
        addChatRoutes(f.server, demoChat(QStringLiteral("m1"), QStringLiteral("Mara Quinn"), 1000000000));
        f.signIn();
        ChatController chat(f.store.get());
        // Only start() reads the home. Without it the controller exists but knows no member yet.
        if (homeRead)
            runTask(chat.start());
        QWidget page;
        page.resize(800, 600);
        page.show();
        // Runs beside the test rather than to its end, because the task waits for a close that the
        // test itself has to cause.
        RunningTask shown(showChatProfileDialog(&page, &chat));
        QTRY_VERIFY(shownDialog());
        QDialog *dialog = shownDialog();
        QCOMPARE(dialog->width(), 360);
        auto *name = dialog->findChild<DezText *>(QStringLiteral("chat-profile-name"));
        // Both the name and the avatar must be absent before the home is read, not merely empty.
        QCOMPARE(bool(name), homeRead);
        QCOMPARE(bool(dialog->findChild<ChatAvatar *>()), homeRead);
        if (homeRead)
            QCOMPARE(name->text(), QStringLiteral("Mara Quinn"));
        // The task must still be waiting while the dialog is open, otherwise finishing below would
        // prove nothing.
        QVERIFY(!shown.done());
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("chat-profile-close"));
        QCOMPARE(close->text(), QStringLiteral("Got it"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(shown.finish());
        QTRY_VERIFY(!shownDialog());
    }
};

DEZ_TEST_MAIN(ChatSmallViewsTest)

#include "chat_small_views_test.moc"
