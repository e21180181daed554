/*
 * Opens the prompt from a running coroutine, types "90" and closes it by accept or reject. Only
 * accepting may return the text.
 */
#include "kelvaro_workspace/ui/kit/text_prompt.h"

#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

class TextPromptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itGivesTheTextOrNothing_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("answer"); // "none" for no answer
        QTest::newRow("OK") << true << "90";
        QTest::newRow("Cancel") << false << "none";
    }
    void itGivesTheTextOrNothing()
    {
        QFETCH(bool, accept);
        QFETCH(QString, answer);
        QWidget window;
        window.show();
        // The result is shared with the coroutine, so it outlives a check that leaves the test
        // early. The lambda takes parameters and captures nothing, because a coroutine keeps
        // copies of its parameters but not of the lambda's captures.
        auto result = std::make_shared<std::optional<QString>>();
        auto ask = [](QWidget *context, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
            *out = co_await promptText(context, QStringLiteral("Custom timeframe"), QStringLiteral("Minutes · 1 to 1440"),
                                       PromptKeyboard::number);
        };
        RunningTask running(ask(&window, result));
        QDialog *dialog = nullptr;
        // Retries until the dialog turns up as a child of the window.
        QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("text-prompt"))));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("text-prompt-field"));
        QCOMPARE(field->inputMethodHints() & Qt::ImhDigitsOnly, Qt::ImhDigitsOnly);
        // Typed in both cases, so Cancel has a real text to throw away.
        field->setText(QStringLiteral("90"));
        accept ? dialog->accept() : dialog->reject();
        QVERIFY(running.finish());
        QCOMPARE(result->value_or(QStringLiteral("none")), answer);
    }
};

DEZ_TEST_MAIN(TextPromptTest)
#include "text_prompt_test.moc"
