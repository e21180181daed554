/*
 * Drives the settings dialog through its own controls in a real panel and checks the previews, the
 * final answer and the templates. Opened shows a window, starts showNativeChartSettings without
 * waiting for it and collects every previewed appearance. The tests find controls by object name,
 * click or type, and compare previews at once, because those are sent within the edit itself.
 * Closing and template loading go through coroutines, so for these the tests spin the event loop
 * until the result is there.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_settings.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dez;
using dez::testing::spinUntil;

namespace {

// qFatal ends the run with the missing name, so a renamed control shows up at the lookup and not
// as a null pointer later on.
template<typename T>
T *child(QWidget *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Selecting first makes the keys replace the old text. Key clicks raise textEdited, which setText
// would not, and each key is an edit of its own: "24" passes through "2".
void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The two optionals tell three states apart: the outer is empty while the dialog is open, the
// inner is empty after closing without applying, and the inner is filled after Apply.
QCoro::Task<> answerInto(QCoro::Task<std::optional<NativeChartAppearance>> task,
                         std::shared_ptr<std::optional<std::optional<NativeChartAppearance>>> answer)
{
    *answer = co_await std::move(task);
}

struct Opened {
    QWidget window;
    QList<NativeChartAppearance> previews;
    std::shared_ptr<std::optional<std::optional<NativeChartAppearance>>> answer =
        std::make_shared<std::optional<std::optional<NativeChartAppearance>>>();
    QWidget *dialog = nullptr;

    explicit Opened(NativeChartSettingsRequest request = {})
    {
        window.resize(900, 760);
        window.show();
        // Replaces any preview callback the caller set. It captures this, so the fixture has to
        // stay where it was built while the dialog is open.
        request.preview = [this](const NativeChartAppearance &a) { previews.append(a); };
        if (request.defaultSymbolLineColor.isEmpty())
            request.defaultSymbolLineColor = QStringLiteral("#089981");
        // The request is moved away here, so its changes come before this line. The task runs up
        // to its first wait inside the call, which is why the panel can be looked up straight
        // afterwards.
        startDetached(answerInto(showNativeChartSettings(&window, std::move(request)), answer));
        DezPanelOverlay *overlay = openDezPanel(&window);
        QVERIFY(overlay);
        dialog = overlay->findChild<QWidget *>(QStringLiteral("native-chart-settings"));
        QVERIFY(dialog);
    }
    void click(const char *name) { child<QPushButton>(dialog, name)->click(); }
    bool closed() const { return answer->has_value(); }
};

QCoro::Task<NativeChartSettingsDocument> someTemplates()
{
    // Starts from the default appearance and changes the scale mode alone, so a test can recognise
    // the template by "log".
    const NativeChartAppearance log = NativeChartAppearance::read([] {
        QJsonObject json = NativeChartAppearance().toJson();
        json.insert(QStringLiteral("priceScaleMode"), QStringLiteral("log"));
        return json;
    }());
    const NativeChartSettingsTemplate entry(QStringLiteral("Log look"), 1700000000000,
                                            nativeChartTemplateContentForAppearance(log, false, std::nullopt));
    co_return NativeChartSettingsDocument::read(
        QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("templates"), QJsonArray{entry.toJson().object()}}});
}

} // namespace

class NativeChartSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyChangeIsPreviewedAndApplyAnswersTheDraft()
    {
        Opened opened;
        auto *scale = child<QComboBox>(opened.dialog, "chart-settings-scale");
        scale->setCurrentIndex(scale->findData(QStringLiteral("percentage")));
        child<QCheckBox>(opened.dialog, "chart-settings-invert")->click();
        typeInto(child<QLineEdit>(opened.dialog, "chart-settings-margin"), QStringLiteral("24"));
        // One preview comes from the scale, one from the check box and at least one from typing,
        // where each key that leaves an accepted number previews again.
        QVERIFY(opened.previews.size() >= 3);
        QCOMPARE(opened.previews.constLast().priceScaleMode(), QStringLiteral("percentage"));
        QVERIFY(opened.previews.constLast().invertScale());
        QCOMPARE(opened.previews.constLast().rightMargin(), 24.0);
        opened.click("chart-settings-apply");
        QVERIFY(spinUntil([&] { return opened.closed(); }));
        // The first star opens the shared pointer, the second the outer optional; what remains is
        // compared as an optional appearance.
        QCOMPARE(**opened.answer, std::optional(opened.previews.constLast()));
    }

    // The wheel's choice shows the stored one and writes the other through the appearance.
    void theWheelChoiceIsWrittenThroughTheAppearance_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("storedLabel");
        QTest::addColumn<QString>("chosenLabel");
        QTest::addColumn<QString>("chosen");
        // Each row picks the mode that is not stored, since choosing the row already shown raises
        // no change signal and so no preview.
        QTest::newRow("to scrolling") << "zoom" << "Zoom around pointer" << "Scroll through time" << "scroll";
        QTest::newRow("to zooming") << "scroll" << "Scroll through time" << "Zoom around pointer" << "zoom";
    }
    void theWheelChoiceIsWrittenThroughTheAppearance()
    {
        QFETCH(QString, stored);
        QFETCH(QString, storedLabel);
        QFETCH(QString, chosenLabel);
        QFETCH(QString, chosen);
        QJsonObject json = NativeChartAppearance().toJson();
        json.insert(QStringLiteral("wheel"), stored);
        NativeChartSettingsRequest request;
        request.appearance = NativeChartAppearance::read(json);
        Opened opened(request);
        auto *wheel = opened.dialog->findChild<QComboBox *>(QStringLiteral("chart-settings-wheel"));
        QVERIFY(wheel);
        QCOMPARE(wheel->currentText(), storedLabel);
        QCOMPARE(wheel->accessibleName(), QStringLiteral("Mouse wheel"));
        wheel->setCurrentIndex(wheel->findText(chosenLabel));
        QCOMPARE(opened.previews.constLast().wheel(), chosen);
        opened.click("chart-settings-apply");
        QVERIFY(spinUntil([&] { return opened.closed(); }));
        // value() throws if the dialog closed without an answer, so a lost Apply cannot pass here.
        QCOMPARE((*opened.answer)->value().wheel(), chosen);
    }

    void anInvalidNumberHoldsApply_data()
    {
        QTest::addColumn<QString>("margin");
        // The two rows fail at different steps: "ten" is not parsed by numberOf, while "9000" is
        // parsed and then refused by NativeChartAppearance::read. Both end in m_invalidNumbers.
        QTest::newRow("not a number") << "ten";
        QTest::newRow("past what the appearance accepts") << "9000";
    }
    void anInvalidNumberHoldsApply()
    {
        QFETCH(QString, margin);
        Opened opened;
        typeInto(child<QLineEdit>(opened.dialog, "chart-settings-margin"), margin);
        opened.click("chart-settings-apply");
        // No spinning is needed, because apply writes the status line during the click.
        QCOMPARE(child<QLabel>(opened.dialog, "chart-settings-status")->text(), NativeChartSettings::kInvalidNumbers);
        QVERIFY(!opened.closed());
        opened.click("chart-settings-close");
        QVERIFY(spinUntil([&] { return opened.closed(); }));
        QVERIFY(!opened.answer->value());
    }

    void lockingTheRatioKeepsTheChartsCurrentRatio()
    {
        NativeChartSettingsRequest request;
        request.priceToBarRatio = 0.25;
        Opened opened(request);
        QCOMPARE(child<QLineEdit>(opened.dialog, "chart-settings-line-colour")->placeholderText(),
                 QStringLiteral("#089981"));
        // The default appearance leaves the ratio field empty, so ticking the lock fills in the
        // request's 0.25 and previews it together with the lock.
        child<QCheckBox>(opened.dialog, "chart-settings-lock-ratio")->click();
        QVERIFY(opened.previews.constLast().lockPriceToBarRatio());
        QCOMPARE(opened.previews.constLast().priceToBarRatio(), std::optional(0.25));
    }

    void templatesOnlyWithALoadCallback()
    {
        {
            // The inner scope destroys this window and its dialog before the second one opens.
            Opened without;
            QVERIFY(!without.dialog->findChild<QComboBox *>(QStringLiteral("chart-settings-templates")));
        }
        NativeChartSettingsRequest request;
        request.loadTemplates = someTemplates;
        Opened opened(request);
        auto *list = child<QComboBox>(opened.dialog, "chart-settings-templates");
        // The template list is filled only after the load coroutine has delivered its document.
        QVERIFY(spinUntil([&] { return list->count() == 1; }));
        QCOMPARE(list->itemText(0), QStringLiteral("Log look"));
        opened.click("chart-settings-apply-template");
        QCOMPARE(opened.previews.constLast().priceScaleMode(), QStringLiteral("log"));
        // The box must follow the template too, as the next edit rebuilds the draft from what the
        // controls show.
        QCOMPARE(child<QComboBox>(opened.dialog, "chart-settings-scale")->currentData().toString(),
                 QStringLiteral("log"));
    }

    void theDraftIsSavedAsATemplate()
    {
        auto saved = std::make_shared<QList<NativeChartSettingsDocument>>();
        NativeChartSettingsRequest request;
        request.loadTemplates = someTemplates;
        request.saveTemplates = [saved](NativeChartSettingsDocument document) -> QCoro::Task<> {
            // The document is recorded before the task is made, and that inner task has no
            // captures that could outlive their lambda.
            saved->append(std::move(document));
            return []() -> QCoro::Task<> { co_return; }();
        };
        Opened opened(request);
        auto *list = child<QComboBox>(opened.dialog, "chart-settings-templates");
        QVERIFY(spinUntil([&] { return list->count() == 1; }));
        typeInto(child<QLineEdit>(opened.dialog, "chart-settings-margin"), QStringLiteral("31"));
        typeInto(child<QLineEdit>(opened.dialog, "chart-settings-template-name"), QStringLiteral("Wide margin"));
        opened.click("chart-settings-save-template");
        // The second row appears only after the save has succeeded, because the list is refilled
        // from the new document at that point.
        QVERIFY(spinUntil([&] { return list->count() == 2; }));
        QCOMPARE(saved->size(), 1);
        const NativeChartSettingsTemplate &entry = saved->constFirst().templates().constLast();
        QCOMPARE(entry.name(), QStringLiteral("Wide margin"));
        // Reading the content onto a default appearance shows that the margin of 31 comes from the
        // template itself.
        QCOMPARE(nativeChartAppearanceFromTemplate(entry.content(), false, NativeChartAppearance()).rightMargin(), 31.0);
    }
};

DEZ_TEST_MAIN(NativeChartSettingsTest)
#include "native_chart_settings_test.moc"
