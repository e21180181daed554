/*
 * Runs confirmAction over a real window, finds the dialog's parts by object name and closes it in
 * different ways. The answer is written through a shared optional, so a test can tell an answer of
 * false from none at all.
 */
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dez;
using namespace dez::testing;

namespace {
// An empty label takes the call without the last argument, which is how the default label gets
// tested. The shared pointer is held by value, so the result has a place to go as long as the
// coroutine runs.
QCoro::Task<> ask(QWidget *context, QString button, std::shared_ptr<std::optional<bool>> out)
{
    const QString title = QStringLiteral("Close this position?");
    const QString text = QStringLiteral("Line one\nLine two");
    if (button.isEmpty())
        *out = co_await confirmAction(context, title, text);
    else
        *out = co_await confirmAction(context, title, text, button);
}
} // namespace

class ConfirmActionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row names one way to close the dialog and the answer due; only the filled button gives
    // true.
    void answersByTheWayItCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("the filled button") << "confirm" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("the window goes") << "window" << false;
    }
    void answersByTheWayItCloses()
    {
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        // Held by pointer so that the last row can destroy the window while the dialog is open.
        auto window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
        auto out = std::make_shared<std::optional<bool>>();
        RunningTask running(ask(window.get(), QStringLiteral("Close position"), out));
        // The task runs up to its first suspension when called, so the dialog can be looked up
        // without turning the event loop.
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("confirmAction"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<DezText *>(QStringLiteral("confirmText"))->text(), QStringLiteral("Line one\nLine two"));
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("Close position"));
        if (how == u"confirm")
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (how == u"cancel")
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmCancel")), Qt::LeftButton);
        else if (how == u"escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            window.reset();
        // The task has to finish before the result is read. After the window row, dialog and
        // confirm point to deleted objects and must not be used.
        QVERIFY(running.finish());
        QCOMPARE(*out, std::optional<bool>(confirmed));
    }

    void buttonSaysConfirmByDefault()
    {
        QWidget window;
        window.show();
        auto out = std::make_shared<std::optional<bool>>();
        RunningTask running(ask(&window, QString(), out));
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmAction"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Confirm"));
        dialog->reject();
        QVERIFY(running.finish());
        QCOMPARE(*out, std::optional<bool>(false));
    }
};

DEZ_TEST_MAIN(ConfirmActionTest)
#include "confirm_action_test.moc"
