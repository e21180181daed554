/*
 * Builds a panel that lists one instrument's alert rules and edits them by rewriting the rules
 * array of a shared store document. The constructor lays out the widgets; after that the store's
 * changed signal drives refresh(), which filters the rules and rebuilds the rows. create() and
 * remove() hand save() a function from old array to new array, so the same edit can be replayed on
 * reloaded rules. The m_saving flag covers both, so an edit started during a save is dropped.
 */
#include "kelvaro_workspace/ui/native_chart/chart_alert_sheet.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

const QString kWorkspaceDocument = QStringLiteral("workspace");

QString alertStudyTitle(const QString &key)
{
    if (const TerminalIndicatorFamily *family = terminalIndicatorFamily(key))
        return family->title;
    return QStringLiteral("Tressane For Life"); // "strategy"
}

QString ruleId(const QJsonObject &rule)
{
    return textValue(rule.value(u"id"), QString());
}

} // namespace

const QString ChartAlertSheet::kPaused =
    QStringLiteral("Watching is paused. Return to the live chart and resume its feed.");

const QStringList &chartAlertStudies()
{
    // The order here is also the row order of the study box, so the constructor can use an index
    // in this list as a row. "velmora" has to stay in it, as it is the fallback there.
    static const QStringList keys{QStringLiteral("kelvaro"),  QStringLiteral("velmora"),  QStringLiteral("darevid"),
                                  QStringLiteral("oscillator"), QStringLiteral("strategy"), QStringLiteral("sideway")};
    return keys;
}

// m_store is read from m_args because args has already been moved from; this relies on m_args
// being declared before m_store.
ChartAlertSheet::ChartAlertSheet(ChartAlertSheetArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_store(m_args.store)
{
    setObjectName(QStringLiteral("chart-alert-sheet"));
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(10);
    auto *title = new DezText(QStringLiteral("Chart alerts"), TextRole::titleLarge, this);
    column->addWidget(title);
    m_paused = new DezText(kPaused, TextRole::bodySmall, this);
    m_paused->setObjectName(QStringLiteral("chart-alerts-paused"));
    // Set once from the arguments; nothing later in the sheet changes it.
    m_paused->setVisible(!m_args.live);
    column->addWidget(m_paused);

    auto *modes = new QHBoxLayout;
    m_priceMode = new QPushButton(QStringLiteral("Price"), this);
    m_priceMode->setObjectName(QStringLiteral("chart-alerts-price-mode"));
    m_priceMode->setCheckable(true);
    setKitButtonLook(m_priceMode, KitButtonLook::segment);
    m_indicatorMode = new QPushButton(QStringLiteral("Indicator"), this);
    m_indicatorMode->setObjectName(QStringLiteral("chart-alerts-indicator-mode"));
    m_indicatorMode->setCheckable(true);
    setKitButtonLook(m_indicatorMode, KitButtonLook::segment);
    modes->addWidget(m_priceMode);
    modes->addWidget(m_indicatorMode);
    column->addLayout(modes);
    connect(m_priceMode, &QPushButton::clicked, this, [this] { setIndicatorMode(false); });
    connect(m_indicatorMode, &QPushButton::clicked, this, [this] { setIndicatorMode(true); });

    // Prefilled only with a finite price, in plain decimals: with a precision of 2, 1234.5 shows
    // as 1234.50. create() parses this text, so an untouched prefill is saved as rounded here.
    m_price = new QLineEdit(this);
    m_price->setObjectName(QStringLiteral("chart-alerts-price"));
    m_price->setPlaceholderText(QStringLiteral("Alert price"));
    if (m_args.price && std::isfinite(*m_args.price))
        m_price->setText(QString::number(*m_args.price, 'f', terminalPricePrecision(m_args.instrument)));
    column->addWidget(m_price);
    m_study = new QComboBox(this);
    m_study->setObjectName(QStringLiteral("chart-alerts-study"));
    // The key travels as item data, so create() stores the key and not the title shown.
    for (const QString &key : chartAlertStudies())
        m_study->addItem(alertStudyTitle(key), key);
    column->addWidget(m_study);
    // A study outside the catalogue starts on the order-flow alerts.
    const QString study = m_args.study && chartAlertStudies().contains(*m_args.study) ? *m_args.study
                                                                                      : QStringLiteral("velmora");
    m_study->setCurrentIndex(int(chartAlertStudies().indexOf(study)));

    m_create = new QPushButton(QStringLiteral("Create alert"), this);
    m_create->setObjectName(QStringLiteral("chart-alerts-create"));
    setKitButtonLook(m_create, KitButtonLook::filled);
    column->addWidget(m_create);
    connect(m_create, &QPushButton::clicked, this, [this] { startDetached(create()); }); // failures show in the sheet
    m_error = new DezText(QString(), TextRole::bodySmall, this);
    m_error->setObjectName(QStringLiteral("chart-alerts-error"));
    m_error->setColour(QColor::fromRgba(0xFFC3465B));
    m_error->hide();
    column->addWidget(m_error);

    m_rules = new QWidget(this);
    m_ruleRows = new QVBoxLayout(m_rules);
    m_ruleRows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_rules);
    column->addStretch();
    // Needs the buttons and both fields to exist. A given study opens indicator mode even when it
    // is outside the list and the fallback is selected.
    setIndicatorMode(m_args.study.has_value());
    if (m_store)
        connect(m_store, &DezStore::changed, this, &ChartAlertSheet::refresh);
    refresh();
}

void ChartAlertSheet::setIndicatorMode(bool indicator)
{
    m_indicator = indicator;
    // A click toggles a checkable button by itself. Setting both here keeps exactly one checked,
    // also when the active mode is clicked again.
    m_priceMode->setChecked(!indicator);
    m_indicatorMode->setChecked(indicator);
    m_price->setVisible(!indicator);
    m_study->setVisible(indicator);
}

QString ChartAlertSheet::pausedText() const
{
    // isHidden() follows the explicit show and hide calls, so the text is reported even before the
    // sheet itself is on screen, when isVisible() would be false.
    return m_paused->isHidden() ? QString() : m_paused->text();
}

QString ChartAlertSheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QStringList ChartAlertSheet::ruleLines() const
{
    return m_ruleLines;
}

QStringList ChartAlertSheet::blockedRules() const
{
    return m_blockedRules;
}

void ChartAlertSheet::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ChartAlertSheet::refresh()
{
    // The first pass only collects texts and ids, so the existing rows stay untouched until
    // something is known to differ.
    QStringList lines;
    QStringList blocked;
    const QList<QJsonObject> rules =
        m_store ? objects(m_store->document(kWorkspaceDocument).value(u"rules")) : QList<QJsonObject>();
    for (const QJsonObject &rule : rules) {
        if (textValue(rule.value(u"instrument"), QString()) != m_args.instrument)
            continue;
        QString what;
        if (rule.value(u"kind").toString() == u"price") {
            what = QStringLiteral("Price ") + textValue(rule.value(u"price"));
        } else {
            what = alertStudyTitle(textValue(rule.value(u"study"), QStringLiteral("velmora")));
            // An indicator alert is watched on its own timeframe only: the title names it.
            const QString timeframe = textValue(rule.value(u"timeframe"), QString());
            if (!timeframe.isEmpty())
                what += QStringLiteral(" \u00B7 ") + chartAlertFrame(timeframe);
        }
        lines.append(what + QStringLiteral(" \u00B7 ") + m_args.status.describe(rule, m_args.live));
        if (m_args.status.blocked(rule, m_args.live))
            blocked.append(ruleId(rule));
    }
    // Unchanged content keeps its rows. With no rules the first call ends here too, since both
    // lists and the layout start out empty.
    if (lines == m_ruleLines && blocked == m_blockedRules && m_ruleRows->count() == lines.size())
        return;
    m_ruleLines = lines;
    m_blockedRules = blocked;
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The row goes through deleteLater() because a refresh can be reached from the click of that
    // row's own Remove button.
    while (QLayoutItem *item = m_ruleRows->takeAt(0)) {
        if (QWidget *row = item->widget())
            row->deleteLater();
        delete item;
    }
    int index = 0;
    for (const QJsonObject &rule : rules) {
        if (textValue(rule.value(u"instrument"), QString()) != m_args.instrument)
            continue;
        auto *row = new QWidget(m_rules);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *text = new DezText(lines.value(index++), TextRole::bodyMedium, row);
        // Copied into the click handler, which runs long after this loop's rule is gone.
        const QString id = ruleId(rule);
        // A rule that is switched on but not watched is marked, so the member sees it will not fire.
        if (blocked.contains(id)) {
            text->setObjectName(QStringLiteral("chart-alerts-blocked"));
            text->setColour(QColor::fromRgba(0xFFC3465B));
        }
        line->addWidget(text, 1);
        auto *remove = new QPushButton(QStringLiteral("Remove"), row);
        remove->setObjectName(QStringLiteral("chart-alerts-remove"));
        remove->setFlat(true);
        setKitButtonLook(remove, KitButtonLook::text);
        connect(remove, &QPushButton::clicked, this, [this, id] { startDetached(this->remove(id)); });
        line->addWidget(remove);
        m_ruleRows->addWidget(row);
    }
}

QCoro::Task<> ChartAlertSheet::create()
{
    // Built once, before save(), so a second round appends the same id and not a new one.
    QJsonObject rule{{QStringLiteral("id"), controlRequestId()},
                     {QStringLiteral("instrument"), m_args.instrument},
                     {QStringLiteral("enabled"), true},
                     {QStringLiteral("repeat"), false}};
    if (m_indicator) {
        rule.insert(QStringLiteral("kind"), QStringLiteral("indicator"));
        rule.insert(QStringLiteral("timeframe"), m_args.timeframe);
        rule.insert(QStringLiteral("study"), m_study->currentData().toString());
    } else {
        bool ok = false;
        const double price = m_price->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(price) || price <= 0) {
            setError(QStringLiteral("Enter an alert price above 0. No alert was saved."));
            co_return;
        }
        rule.insert(QStringLiteral("kind"), QStringLiteral("price"));
        rule.insert(QStringLiteral("price"), price);
    }
    co_await save(QPointer<ChartAlertSheet>(this), [rule](QJsonArray rules) {
        rules.append(rule);
        return rules;
    });
}

QCoro::Task<> ChartAlertSheet::remove(QString id)
{
    // Filters by id and not by position, because the array may have been reloaded with other
    // entries before the edit runs. An id that is already gone leaves the rules as they were.
    co_await save(QPointer<ChartAlertSheet>(this), [id](QJsonArray rules) {
        QJsonArray kept;
        for (const QJsonValue &rule : rules) {
            if (ruleId(rule.toObject()) != id)
                kept.append(rule);
        }
        return kept;
    });
}

// Static with a guarded pointer, since the sheet can be destroyed while a save is awaited. edit is
// taken by value so that it lives in the coroutine across both rounds.
QCoro::Task<> ChartAlertSheet::save(QPointer<ChartAlertSheet> self, std::function<QJsonArray(QJsonArray)> edit)
{
    if (!self || !self->m_store || self->m_saving)
        co_return;
    QPointer<DezStore> store = self->m_store;
    // Set before the first await. The Remove buttons stay enabled during a save, so this flag is
    // what turns their clicks away.
    self->m_saving = true;
    self->m_create->setEnabled(false);
    self->setError(QString());
    std::optional<QString> failure;
    // A clash with another session's save reloads the rules and applies the edit once more.
    for (int round = 0; round < 2; ++round) {
        // Read afresh each round, so the second one edits the reloaded rules. Only "rules" is
        // replaced and the other keys are written back; a missing list reads as an empty array,
        // which lets the first alert create it.
        QJsonObject document = store->document(kWorkspaceDocument);
        document.insert(QStringLiteral("rules"), edit(document.value(u"rules").toArray()));
        bool clash = false;
        try {
            co_await store->saveDocument(kWorkspaceDocument, document);
            failure.reset();
        } catch (const DezApiError &error) {
            // A 409 in round 0 leads to a reload and round 1. A 409 in round 1 is no longer a
            // clash, so the loop ends and its message is shown, as with any other status.
            clash = error.status() == 409 && round == 0;
            failure = error.message();
        }
        // Either object may have gone during the await, so both are checked before any member is
        // used.
        if (!self || !store)
            co_return;
        if (!clash)
            break;
        co_await store->loadDocument(kWorkspaceDocument, true);
        if (!self || !store)
            co_return;
    }
    // Released before the callback and the signal below, so that a listener can start another
    // edit.
    self->m_saving = false;
    self->m_create->setEnabled(true);
    if (failure) {
        self->setError(*failure);
        co_return;
    }
    // The rows are brought up to date first, so listeners to onChanged and saved() find the new
    // rules in ruleLines().
    self->refresh();
    if (self->m_args.onChanged)
        self->m_args.onChanged();
    Q_EMIT self->saved();
}

QCoro::Task<> alertSheet(QWidget *context, ChartAlertSheetArgs args)
{
    // The sheet is created without a parent, which leaves placing it to the panel.
    PanelBuilder builder = [args]() -> QWidget * { return new ChartAlertSheet(args); };
    // Built before the await: gcc 12 destroys a braced value inside a co_await expression twice.
    const DezPanelOptions options{true, true, true};
    co_await showDezPanel(std::move(builder), context, options);
}

} // namespace dez

#include "moc_chart_alert_sheet.cpp"
