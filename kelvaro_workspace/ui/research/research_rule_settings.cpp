/*
 * Turns a strategy's merged settings into label and value rows, builds the card that lists them,
 * and runs the editors that the card's buttons open. Each editor coroutine reads the settings and
 * the preferences revision before it waits for the member, and the save carries that earlier
 * revision, so a change made meanwhile can be detected. The page may go away during the wait, so
 * the coroutines hold it in a QPointer and test it again before they touch its state. The pane
 * itself is a snapshot: its rows and the enabled state of its buttons are read once, while it is
 * built.
 */
#include "kelvaro_workspace/ui/research/research_rule_settings.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/settings_editor.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"
#include "kelvaro_workspace/ui/research/research_overview.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "kelvaro_workspace/ui/research/strategy_rule_editor.h"
#include "kelvaro_workspace/ui/terminal/darevid_exit_editor.h"

#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {
namespace rulesview {

// Travels as a row with an empty label, which the pane draws as a warning instead of a detail
// line.
const QString kTargetsDiffer =
    QStringLiteral("These saved exit levels differ from the indicator. Open the 3 TP editor to align them.");

bool advancedOn(const QJsonObject &settings)
{
    // The comparison is strict: a JSON true turns the advanced rules on, while 1, "true" or a
    // missing key leaves them off.
    return object(settings.value(QStringLiteral("advancedRules"))).value(QStringLiteral("enabled")) == QJsonValue(true);
}

// A real number in its shortest exact form, a whole one with ".0".
QString shortestReal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 34 becomes "34.0" and 74.5 stays as it is. The letter checks keep ".0" off exponent forms
    // such as "1e+20" and off "nan" and "inf".
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

// A missing or null percent prints as "0", which agrees with the value_or(0) used for the
// remainder in the allocation row.
QString storedPercent(const QJsonObject &level)
{
    const QJsonValue value = level.value(QStringLiteral("percent"));
    return value.isUndefined() || value.isNull() ? QStringLiteral("0") : researchRaw(value);
}

// The key names the settings entry to edit and also ends the button's object name; the title
// serves as button text and as editor title.
struct EditorEntry {
    QString key;
    QString title;
};

// The strategy's own entry comes first, then the inputs of the indicators that belong to the page:
// one for Darevid, two otherwise.
QList<EditorEntry> editorEntries(const ResearchPageState &state)
{
    QList<EditorEntry> entries{{state.strategyKey(), QStringLiteral("Risk, targets & exit rules")}};
    if (state.darevid()) {
        entries.append({QStringLiteral("darevid"), QStringLiteral("Kelvaro Darevid 2.0 inputs")});
    } else {
        entries.append({QStringLiteral("kelvaro"), QStringLiteral("Kelvaro Concept inputs")});
        entries.append({QStringLiteral("velmora"), QStringLiteral("Velmora Order Flow inputs")});
    }
    return entries;
}

// To be asked after each wait and at each click. The order matters: the QPointer is tested before
// the state is read, and the state before its disposed flag.
bool pageShown(const QPointer<ResearchPage> &page)
{
    return page && page->state() && !page->state()->disposed();
}

// Takes its arguments by value, so the coroutine frame owns them for as long as the save is
// suspended.
QCoro::Task<> saveAdvanced(QPointer<ResearchPageState> state, QJsonObject doc, qint64 revision, QString owner,
                           QJsonObject strategy, QJsonObject rules)
{
    // Throws instead of returning, because a plain return would look like a finished save to the
    // editor that awaits this task.
    if (!state)
        throw DezApiError(ResearchPageState::kSignInChanged, 0);
    auto saving = state->saveAdvancedRules(std::move(doc), revision, std::move(owner), std::move(strategy), std::move(rules));
    co_await std::move(saving);
}

} // namespace rulesview
} // namespace

// The order of the rows is part of the result, and rows that do not apply are left out rather than
// shown blank.
QList<ResearchRuleRow> researchRuleRows(const QJsonObject &settings, bool darevid, const QJsonObject &indicator)
{
    using namespace rulesview;
    const auto v = [&settings](const char *key) { return settings.value(QLatin1String(key)); };
    QList<ResearchRuleRow> rows;
    rows.append({QStringLiteral("Starting balance"), money(number(v("balance")))});
    // Any riskMode other than the exact string "amount", a missing one included, shows the
    // percentage: riskPercent 1 gives "1.0%".
    rows.append({QStringLiteral("Risk per trade"), v("riskMode") == QJsonValue(QStringLiteral("amount"))
                                                       ? money(number(v("riskAmount")))
                                                       : percent(number(v("riskPercent")))});
    rows.append({QStringLiteral("Final take profit"), researchNum(v("rr")) + QStringLiteral(" R")});
    const bool advanced = advancedOn(settings);
    // Advanced rules are tested first, so they name the workflow on the Darevid page too.
    rows.append({QStringLiteral("Entry workflow"), advanced  ? QStringLiteral("Advanced indicator conditions")
                                                   : darevid ? QStringLiteral("Bollinger/RSI confirmed reversal")
                                                             : QStringLiteral("Original Tressane")});
    // These thresholds belong to the original Tressane entries, so they go when advanced
    // conditions or Darevid decide the entries.
    if (!darevid && !advanced) {
        rows.append({QStringLiteral("Buyer / seller threshold"), researchNum(v("pressure")) + u'%'});
        rows.append({QStringLiteral("Signed AX delta"), textValue(v("delta"))});
    }
    const bool partials = v("partialEnabled") == QJsonValue(true);
    const QList<QJsonObject> levels = objects(v("partialLevels"));
    // The switch decides between a count and "Off"; switched on without any stored level, the row
    // reads "0 levels".
    rows.append({QStringLiteral("Partial exits"), partials ? QString::number(levels.size()) + QStringLiteral(" levels")
                                                           : QStringLiteral("Off")});
    // Two stored levels are needed because the third close is not stored: it is whatever share the
    // first two leave.
    if (darevid && partials && levels.size() == 2) {
        // 33 and 33 leave 34, shown as "33% / 33% / 34.0%". With 25.5 and a missing second percent
        // the rest is 74.5.
        const double rest = 100 - number(levels.at(0).value(QStringLiteral("percent"))).value_or(0)
            - number(levels.at(1).value(QStringLiteral("percent"))).value_or(0);
        rows.append({QStringLiteral("TP1 / TP2 / TP3 allocation"),
                     storedPercent(levels.at(0)) + QStringLiteral("% / ") + storedPercent(levels.at(1)) + QStringLiteral("% / ")
                         + shortestReal(rest) + QStringLiteral("% of original size")});
        if (!darevidTargetsMatch(settings, indicator))
            rows.append({QString(), kTargetsDiffer});
    }
    rows.append({QStringLiteral("Move stop to break-even"), v("breakevenEnabled") == QJsonValue(true)
                                                                ? researchNum(v("breakevenRR")) + QStringLiteral(" R")
                                                                : QStringLiteral("Off")});
    return rows;
}

// The result depends on the values as well as the key, so it has to be asked before any key is
// taken out of them.
QStringList researchSetAsideKeys(const QString &key, const QJsonObject &values)
{
    using namespace rulesview;
    // For Darevid the list is fixed, whatever the values hold.
    if (key == u"darevidStrategy")
        return {QStringLiteral("enabled"),         QStringLiteral("delta"),       QStringLiteral("pressure"),
                QStringLiteral("nearATR"),         QStringLiteral("accumulateDelta"), QStringLiteral("deltaWindow"),
                QStringLiteral("confirmationBars"), QStringLiteral("advancedRules")};
    // Here the keys are withheld just while advanced rules are on. nearATR is not among them,
    // since it stays editable in that mode.
    if (key == u"strategy" && advancedOn(values))
        return {QStringLiteral("confirmationBars"), QStringLiteral("pressure"), QStringLiteral("delta"),
                QStringLiteral("accumulateDelta"), QStringLiteral("deltaWindow")};
    return {};
}

// Gives back a card without a parent, so the caller has to place it in a widget tree. The page
// must already have its state.
QWidget *researchSettingsPane(ResearchPage *page)
{
    using namespace rulesview;
    ResearchPageState *state = page->state();
    const QJsonObject settings = state->mergedSettings(state->strategyKey());
    const QJsonObject indicator = state->darevid() ? state->mergedSettings(QStringLiteral("darevid")) : QJsonObject();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new DezText(QStringLiteral("Your research rules"), TextStyle{18, 700});
    column->addWidget(title);
    auto *note = new DezText(QStringLiteral("Settings sync with the website and chart. Run again after changing a rule."),
                             TextStyle{12, 400, 0, 0, true});
    column->addWidget(note);
    for (const ResearchRuleRow &row : researchRuleRows(settings, state->darevid(), indicator)) {
        if (row.label.isEmpty()) {
            auto *warning = new DezText(row.value, TextStyle{12, 500});
            warning->setObjectName(QStringLiteral("research-rules-warning"));
            warning->setColour(argb(tone::orange), true);
            column->addWidget(warning);
        } else {
            column->addWidget(researchDetail(row.label, row.value));
        }
    }

    QPointer<ResearchPage> held(page);
    // The references captured here are used only while the pane is built. What outlives it is the
    // action, moved into the connection, and the button as context object ends that connection
    // when it is destroyed.
    const auto addButton = [&](const QString &text, const QString &name, std::function<void()> action) {
        // QPushButton reads a single "&" as a shortcut mark, and some of these titles contain one,
        // so the text goes through literalLabel.
        auto *button = new QPushButton(literalLabel(text));
        button->setObjectName(name);
        // Read once, so the pane has to be rebuilt when a run starts or ends for the buttons to
        // follow.
        button->setEnabled(!state->running());
        QObject::connect(button, &QPushButton::clicked, button, std::move(action));
        column->addWidget(button);
    };
    if (state->darevid()) {
        addButton(QStringLiteral("TP1 / TP2 / TP3 partial closes"), QStringLiteral("research-rules-exits"), [held] {
            if (pageShown(held))
                startDetached(researchDarevidExits(held)); // its failure shows in the run card
        });
    } else {
        addButton(QStringLiteral("Advanced conditions & retest logic"), QStringLiteral("research-rules-advanced"), [held] {
            if (pageShown(held))
                startDetached(researchAdvancedRules(held)); // the editor shows its own failures
        });
    }
    for (const EditorEntry &entry : editorEntries(*state)) {
        // Copies for the lambda: entry refers into a temporary list that is gone after the loop,
        // while the click comes later.
        const QString key = entry.key;
        const QString text = entry.title;
        addButton(text, QStringLiteral("research-rules-edit:") + key, [held, key, text] {
            if (pageShown(held))
                startDetached(researchEditSettings(held, key, text)); // its failure shows in the run card
        });
    }
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("research-rules"));
    return card;
}

// The raw page pointer is used only up to the first wait; after that everything goes through held.
QCoro::Task<> researchEditSettings(ResearchPage *page, QString key, QString title)
{
    using namespace rulesview;
    QPointer<ResearchPage> held(page);
    ResearchPageState *state = page->state();
    DezStore *store = state->store();
    if (!store)
        co_return;
    // Values and revision are read together, before the editor opens, so the save is tied to the
    // rules the member actually saw.
    QJsonObject values = state->mergedSettings(key);
    const qint64 revision = state->preferencesRevision();
    const QStringList asideKeys = researchSetAsideKeys(key, values);
    QJsonObject aside;
    // Each set-aside key goes back as it was found, null when it was absent.
    for (const QString &name : asideKeys)
        aside.insert(name, values.contains(name) ? values.take(name) : QJsonValue(QJsonValue::Null));
    std::optional<QJsonObject> edited;
    // "darevid" is the indicator's inputs and needs the store for its own editor.
    // "darevidStrategy" is a different entry and takes the general editor below.
    if (key == u"darevid") {
        auto editing = editCompanyIndicator(page, *store, key, title, values);
        edited = co_await std::move(editing);
    } else {
        SettingsEditorOptions options;
        // For "strategy" the list is non-empty only with advanced rules on, so this text explains
        // why the entry thresholds are absent.
        if (key == u"strategy" && !asideKeys.isEmpty())
            options.description = QStringLiteral(
                "Advanced conditions control entries. Edit near-block ATR tolerance, risk, targets and exits here. Original entry "
                "thresholds are preserved for switching back to original mode.");
        auto editing = editSettings(page, title, values, options);
        edited = co_await std::move(editing);
    }
    // No result means the member left without applying, and nothing is written.
    if (!edited || !pageShown(held))
        co_return;
    // Starts from the set-aside keys and lays the edited ones over them, so an edited value would
    // win if a key occurred in both.
    QJsonObject entry = aside;
    for (auto it = edited->constBegin(); it != edited->constEnd(); ++it)
        entry.insert(it.key(), it.value());
    auto saving = held->state()->saveRuleEntry(key, entry, revision);
    co_await std::move(saving);
}

// Differs from the other editors in that the save runs inside the editor, through the callback, so
// a failure can be shown while the editor is still open.
QCoro::Task<> researchAdvancedRules(ResearchPage *page)
{
    using namespace rulesview;
    QPointer<ResearchPage> held(page);
    ResearchPageState *state = page->state();
    DezStore *store = state->store();
    if (!store)
        co_return;
    const QJsonObject doc = store->document(QStringLiteral("preferences"));
    const qint64 revision = state->preferencesRevision();
    const QString owner = store->owner();
    const QJsonObject strategy = state->mergedSettings(QStringLiteral("strategy"));
    QPointer<ResearchPageState> heldState(state);
    // The lambda is no coroutine itself. It hands copies to saveAdvanced, so a save under way does
    // not depend on the captures staying alive.
    StrategyRuleEditor::Save save = [heldState, doc, revision, owner, strategy](QJsonObject rules) {
        return saveAdvanced(heldState, doc, revision, owner, strategy, std::move(rules));
    };
    auto editing = showStrategyRuleEditor(page, cloneStrategyRules(strategy.value(QStringLiteral("advancedRules"))),
                                          state->timeframe(), std::move(save));
    const bool saved = co_await std::move(editing);
    // The store is tested again too, as it is read below and the earlier test was made before the
    // wait.
    if (!saved || !pageShown(held) || !held->state()->store())
        co_return;
    // The callback has already saved, so all that remains is to put the store's present document
    // into the page's inputs.
    const QJsonObject current = held->state()->store()->document(QStringLiteral("preferences"));
    held->state()->_changed([current](ResearchInputs &inputs) { inputs.preferences = current; });
}

// The indicator's inputs go to the editor beside the strategy, but only the strategy entry is
// saved.
QCoro::Task<> researchDarevidExits(ResearchPage *page)
{
    using namespace rulesview;
    QPointer<ResearchPage> held(page);
    ResearchPageState *state = page->state();
    const QJsonObject strategy = state->mergedSettings(QStringLiteral("darevidStrategy"));
    const QJsonObject indicator = state->mergedSettings(QStringLiteral("darevid"));
    const qint64 revision = state->preferencesRevision();
    auto editing = editDarevidExits(page, strategy, indicator);
    const std::optional<QJsonObject> edited = co_await std::move(editing);
    if (!edited || !pageShown(held))
        co_return;
    // The edited object is passed on without a merge, so the editor has to give back the whole
    // entry, not just the exit levels.
    auto saving = held->state()->saveRuleEntry(QStringLiteral("darevidStrategy"), *edited, revision);
    co_await std::move(saving);
}

} // namespace dez
