/*
 * Lets a member set risk and execution limits for one trading account, review them against freshly
 * loaded settings and save them as a paused configuration. The network steps are coroutines:
 * load() fills the page, prepareReview() and refreshReview() turn the fields into a draft, and
 * save() sends that draft. Each of load(), refreshReview() and save() takes a new m_generation
 * and, after its awaits, touches the page only if current() still accepts that number. m_busy
 * keeps the member's actions from overlapping, and state changes are shown by rebuild(), which
 * makes the body anew from the members. The editor and the control panel are moved out of the old
 * body before it goes, because they hold state of their own.
 */
#include "kelvaro_dez_next/tressane/tressane_page.h"

#include "kelvaro_dez_next/accounts/tressane_readiness.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/signal_test_api.h"
#include "kelvaro_dez_next/tressane/signal_test_page.h"
#include "kelvaro_dez_next/tressane/tressane_view_kit.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/research/strategy_rules_review.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

using namespace tressane_view;

// The order here is the order of the fields on screen, of the checks in prepareReview() and of the
// moves on Enter. The names are also looked up as literals in fillFields(), prefillSymbol() and
// prepareReview(), where m_fields.value() gives a null pointer for an unknown key, so a renamed
// key must be changed there too.
const QStringList TressanePage::kFieldKeys{QStringLiteral("symbol"), QStringLiteral("risk"), QStringLiteral("daily"),
                                           QStringLiteral("spread"), QStringLiteral("deviation"), QStringLiteral("drift"),
                                           QStringLiteral("commission")};

namespace {
// These sentences end up in m_message. Most stand in for failures that bring no sentence of their
// own; an AuthFailure supplies its own text, and kChanged is thrown as one so that it takes the
// same route.
const QString kLoadFailed = QStringLiteral("The saved settings could not be verified. Refresh before continuing.");
const QString kCheckDraft = QStringLiteral("Check the broker symbol, risk and execution limits.");
const QString kChanged = QStringLiteral("The account or saved rules changed. Refresh and review the latest settings.");
const QString kRefreshFailed = QStringLiteral("The account could not be refreshed. Your draft was not sent.");
const QString kSaveUnproven = QStringLiteral("Saving has not been confirmed. Refresh to check before saving again.");
// The colours are 0xAARRGGBB with an opaque FF alpha, which is why they are read back through
// QColor::fromRgba.
constexpr QRgb kLavender = 0xFFEDE7FB;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kSavedGreen = 0xFFE3F6EF;

// Both ends are allowed values. With whole set, a fraction between them is refused as well.
struct Range {
    double low;
    double high;
    bool whole;
};

// The two money fields change their range with their unit: a risk of 50 is refused as a
// percentage, where the top is 10, but accepted as an amount. A mode other than "amount" gets the
// percent range. A key with no branch of its own falls through to the commission range, so a new
// field needs its own test here.
Range rangeOf(const QString &key, const QString &riskMode, const QString &dailyMode)
{
    if (key == u"risk")
        return riskMode == u"amount" ? Range{0.01, 100000000, false} : Range{0.01, 10, false};
    if (key == u"daily")
        return dailyMode == u"amount" ? Range{0.01, 100000000, false} : Range{0.01, 100, false};
    if (key == u"spread")
        return {1, 100000, false};
    if (key == u"deviation")
        return {0, 1000, true};
    if (key == u"drift")
        return {0.01, 1, false};
    return {0, 1000, false}; // commission
}

// QJsonValue::toObject() turns a wrong type into an empty object without a word. Throwing instead
// keeps a malformed answer from passing as one that merely has no rules.
QJsonObject strictObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw FormatError(QString());
    return value.toObject();
}

// The rules a first value of the editor comes from: the saved configuration's, else the research rules.
QJsonObject prefillRules(const TressaneSettings &settings)
{
    // A configuration that exists but lacks preferences or strategy throws here; it does not fall
    // back to the research rules, which would show values the account was not saved with.
    if (const auto configuration = settings.configuration())
        return strictObject(strictObject(configuration->value(u"preferences")).value(u"strategy"));
    return settings.rules();
}

// Switches read as On or Off; other values go through plain().
QString ruleValue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("On") : QStringLiteral("Off");
    return plain(value);
}

// Levels are joined in the order they are stored: 50 percent at 1 and 25 percent at 2 read "50% at
// 1R, 25% at 2R". A value that is not an array gives an empty text.
QString levelsText(const QJsonValue &levels)
{
    QStringList shown;
    for (const QJsonValue &level : levels.toArray())
        shown << plain(level.toObject().value(u"percent")) + QStringLiteral("% at ") + plain(level.toObject().value(u"rr"))
                + u'R';
    return shown.join(QStringLiteral(", "));
}

// Runs a check on settings that may throw while reading them and counts a FormatError as "no", so
// a malformed answer disables saving and does not break the drawing of the page. Other exceptions
// pass through.
template<typename F>
bool orFalse(F &&read)
{
    try {
        return read();
    } catch (const FormatError &) {
        return false;
    }
}
} // namespace

// The control API is kept by address, and running coroutines copy that address, so it must outlive
// the page and the work it started. The other arguments are moved into members.
TressanePage::TressanePage(const DezTressaneControlApi &controlApi, std::shared_ptr<const AuthSession> session,
                           AccountCatalog catalog, DezAccountRef account, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_controlApi(&controlApi)
    , m_session(std::move(session))
    , m_catalog(std::move(catalog))
    , m_account(std::move(account))
    , m_onBack(std::move(onBack))
    , m_expiryTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("tressane-page"));
    m_expiryTimer->setSingleShot(true);
    m_expiryTimer->setInterval(kReviewMs);
    // Expiry sets a flag and keeps the draft. The rebuild then disables Save and offers to recheck
    // the account with the same draft.
    connect(m_expiryTimer, &QTimer::timeout, this, [this] {
        m_expired = true;
        rebuild();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *centre = new QWidget;
    auto *across = new QHBoxLayout(centre);
    across->addStretch();
    auto *holder = new QWidget(centre);
    holder->setMaximumWidth(kMaxWidth);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(16, 16, 16, 24);
    // The stretch of 100 lets the holder take the width first, up to kMaxWidth; what is left
    // beyond that goes to the two side stretches and centres the column.
    across->addWidget(holder, 100);
    across->addStretch();
    scroll->setWidget(centre);
    // setWidget turns the content's background on, which marks it opaque; a content that never paints
    // its ground then leaves the previous page's pixels showing. Off, the ground beneath paints through.
    centre->setAutoFillBackground(false);

    m_refreshAction = button(QString(), kRefreshGlyph, QStringLiteral("tressane-refresh-action"), nullptr);
    m_refreshAction->setToolTip(QStringLiteral("Refresh saved settings"));
    m_refreshAction->setFlat(true);
    connect(m_refreshAction, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            startDetached(load());
    });
    DezWorkspaceScaffold::Fields fields;
    fields.title = QStringLiteral("Tressane For Life");
    fields.section = DezSection::trade;
    fields.body = scroll;
    if (m_account)
        fields.accountLabel = QStringList{m_account->broker, m_account->login, m_account->server}.join(QStringLiteral(" · "));
    // The scaffold holds this callback, so it goes through a QPointer and does nothing once the
    // page is gone.
    QPointer self(this);
    fields.onBack = [self] {
        if (self)
            self->back();
    };
    // Home leaves by the same path as Back, so it too is refused while the page is busy. The copy
    // has to be taken before fields is moved into the scaffold below.
    fields.onHome = fields.onBack;
    fields.actions = {m_refreshAction};
    fields.useWorkspaceNavigation = true;
    // The first load starts at the end of this constructor, so the page opens in its busy state.
    fields.busy = true;
    m_scaffold = new DezWorkspaceScaffold(std::move(fields), this);
    // m_frame is what openSignalTest() hides and closeSignalTest() shows again, while the page
    // itself stays visible.
    m_frame = m_scaffold;
    outer->addWidget(m_scaffold);

    // The editor must exist before the first rebuild() and load(): buildBody() hands it around,
    // and fillFields() writes straight into its widgets without a null check.
    m_editor = buildEditor();
    m_editor->hide();
    rebuild();
    // Its failures end inside load(); nothing is left for anyone.
    startDetached(load());
}

TressanePage::~TressanePage()
{
    // A coroutine that resumes while the page is being taken down now fails current(), even if its
    // QPointer has not been cleared yet.
    ++m_generation;
}

// An answer counts only if no later operation has taken a number since and the session it ran
// under is still valid. For example, a load that took 4 is ignored once a second load has raised
// m_generation to 5.
bool TressanePage::current(quint64 generation) const
{
    return generation == m_generation && m_session && m_session->valid();
}

void TressanePage::reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account)
{
    m_catalog = std::move(catalog);
    m_account = std::move(account);
    if (session == m_session)
        return;
    // The new session has to be in place before the signal test is closed, because closing an open
    // test starts a load() that reads m_session. The load(true) at the end then takes a higher
    // generation, so the answer to that first load is dropped.
    m_session = std::move(session);
    closeSignalTest();
    // A draft and its consent were given under the earlier session and may not be saved under the
    // new one.
    m_draft.reset();
    m_consent = false;
    m_busy = false;
    // Passing true skips fillFields(), so text the member has typed stays in the fields while the
    // settings themselves are fetched again.
    startDetached(load(true));
}

// Leaving is refused while an operation runs. An empty callback is allowed and makes Back do
// nothing.
void TressanePage::back()
{
    if (!m_busy && m_onBack)
        m_onBack();
}

void TressanePage::keyPressEvent(QKeyEvent *event)
{
    // While the signal test is open, Escape is passed to QWidget and does not leave the whole
    // page. The Back key is not held back in this way.
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && !m_signalTestPage)) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TressanePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing kWideFrom changes the layout, so other resizes cost no rebuild. buildBody()
    // stores the new m_wide, which keeps the next resize on the same side from triggering again.
    if ((width() >= kWideFrom) != m_wide)
        rebuild();
}

// --- loading

QCoro::Task<> TressanePage::load(bool preserveDraft)
{
    const quint64 generation = ++m_generation;
    m_expiryTimer->stop();
    m_busy = true;
    m_message.reset();
    m_draft.reset();
    m_saved = false;
    m_consent = false;
    // With the settings gone, the rebuild below removes the control panel, the editor and the
    // review until the answer arrives, so nothing old can be acted on meanwhile.
    m_settings.reset();
    m_expired = false;
    rebuild();
    QPointer self(this);
    // These copies live in the coroutine's frame. The page may be destroyed or given another
    // account during an await, so after one the page is reached only through self, and both
    // requests use the same account.
    const DezTressaneControlApi *api = m_controlApi;
    const auto session = m_session;
    const AccountCatalog catalog = m_catalog;
    const DezAccountRef account = m_account;
    try {
        TressaneSettings settings = co_await api->load(session, catalog, account);
        if (!self || !self->current(generation))
            co_return;
        // Called only for its exception; the result is dropped. It must come before fillFields(),
        // so that a broken answer changes no field and is never stored in m_settings.
        prefillRules(settings); // a configuration without its rules is a broken answer
        if (!preserveDraft)
            self->fillFields(settings);
        // The list of broker contracts is wanted only for a first setup; a saved configuration
        // already names its symbol. The inner try keeps a failure here from failing the load,
        // since the symbol can still be typed.
        if (!settings.configuration()) {
            try {
                const QString instrument = settings.strategy().value(u"instrument").toString();
                QJsonObject symbols = co_await api->brokerSymbols(session, catalog, account, instrument);
                if (self && self->current(generation)) {
                    self->m_symbols = std::move(symbols);
                    // This has to follow fillFields(), which empties the symbol field of an
                    // account without a configuration; prefillSymbol() writes only into an empty
                    // field.
                    self->prefillSymbol();
                }
            } catch (const std::exception &) {
                // Without a list the drop-down and the prefill are simply absent.
                if (self && self->current(generation))
                    self->m_symbols.reset();
            }
        }
        // The settings are stored after the symbol request has ended either way, so the editor
        // first appears with its list already decided.
        if (self && self->current(generation))
            self->m_settings = std::move(settings);
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation))
            self->m_message = failure.sentence();
    } catch (const std::exception &) {
        if (self && self->current(generation))
            self->m_message = kLoadFailed;
    }
    // A coroutine that has been overtaken leaves m_busy alone, because the flag now belongs to the
    // newer operation, which clears it itself.
    if (!self || !self->current(generation))
        co_return;
    self->m_busy = false;
    self->rebuild();
}

// Sets both units and the texts of the fields, and hides old errors. Without a configuration,
// symbol and daily are not in the map, so they come out empty and the member has to enter them
// before a review can pass.
void TressanePage::fillFields(const TressaneSettings &settings)
{
    const QJsonObject rules = prefillRules(settings);
    const auto configuration = settings.configuration();
    // The two units have opposite fallbacks: risk is a percentage unless the rules say "amount",
    // while the daily limit is an amount unless a saved configuration says "percent".
    m_riskMode = rules.value(u"riskMode").toString() == u"amount" ? QStringLiteral("amount") : QStringLiteral("percent");
    m_dailyLossMode = configuration && configuration->value(u"dailyLossMode").toString() == u"percent" ? QStringLiteral("percent")
                                                                                           : QStringLiteral("amount");
    // The rules keep the amount and the percentage under separate keys, so the unit must be
    // settled before the number is read.
    const QString riskKey = m_riskMode == u"amount" ? QStringLiteral("riskAmount") : QStringLiteral("riskPercent");
    QHash<QString, QString> values;
    values.insert(QStringLiteral("risk"), plain(rules.value(riskKey)));
    if (configuration) {
        values.insert(QStringLiteral("symbol"), plain(configuration->value(u"symbol")));
        values.insert(QStringLiteral("daily"), plain(configuration->value(u"dailyLoss")));
        values.insert(QStringLiteral("spread"), plain(configuration->value(u"maxSpreadPoints")));
        values.insert(QStringLiteral("deviation"), plain(configuration->value(u"deviationPoints")));
        values.insert(QStringLiteral("drift"), plain(configuration->value(u"maxDriftR")));
        values.insert(QStringLiteral("commission"), plain(configuration->value(u"commissionPerLot")));
    } else {
        // Starting values for an account that has never been configured. They are ordinary field
        // texts and pass through the same checks as typed ones.
        values.insert(QStringLiteral("spread"), QStringLiteral("500"));
        values.insert(QStringLiteral("deviation"), QStringLiteral("20"));
        values.insert(QStringLiteral("drift"), QStringLiteral("0.25"));
        values.insert(QStringLiteral("commission"), QStringLiteral("0"));
    }
    for (const QString &key : kFieldKeys) {
        m_fields.value(key)->setText(values.value(key));
        m_fieldErrors.value(key)->hide();
    }
}

// Suggests a symbol only when the field is empty, so typed text wins. The broker's own mapping
// comes first; otherwise a name must be both among the candidates and among the selected symbols.
void TressanePage::prefillSymbol()
{
    QLineEdit *symbol = m_fields.value(QStringLiteral("symbol"));
    if (!m_symbols || !symbol->text().isEmpty())
        return;
    const QJsonValue mapped = m_symbols->value(u"mapped");
    if (mapped.isString()) {
        symbol->setText(mapped.toString().left(40));
        return;
    }
    const QJsonArray candidates = m_symbols->value(u"candidates").toArray();
    const QJsonArray selected = m_symbols->value(u"selectedSymbols").toArray();
    // Only a single listed contract is a safe guess; two or more are the member's choice.
    QStringList listed;
    for (const QJsonValue &candidate : candidates) {
        const QJsonValue name = candidate.toObject().value(u"name");
        // With candidates A, B and C and only B selected, the list holds B and the field gets it.
        // With B and C selected it holds two names, and the field stays empty.
        if (name.isString() && selected.contains(name))
            listed << name.toString();
    }
    // A name longer than 40 characters is left out and not shortened, since a cut name would be a
    // different symbol.
    if (listed.size() == 1 && listed.first().size() <= 40)
        symbol->setText(listed.first());
}

// --- the review

QString TressanePage::fieldError(const QString &key, const QString &text) const
{
    if (key == u"symbol") {
        // The anchored pattern makes the whole text match. Without it "EUR USD" would pass on its
        // first three letters; with it the space is refused, and so is a single character.
        static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[-A-Za-z0-9._#]{2,40}")));
        return pattern.match(text.trimmed()).hasMatch() ? QString() : QStringLiteral("Enter the exact broker symbol.");
    }
    const Range range = rangeOf(key, m_riskMode, m_dailyLossMode);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(value) && value >= range.low && value <= range.high
        && (!range.whole || value == std::floor(value)))
        return QString();
    return QStringLiteral("Enter ") + (range.whole ? QStringLiteral("a whole number") : QStringLiteral("a number"))
        + QStringLiteral(" from ") + real(range.low) + QStringLiteral(" to ") + real(range.high) + u'.';
}

// Checks the fields and collects them into a draft; the account itself is checked in
// refreshReview(). Without loaded settings there is nothing to compare with, so it returns at
// once.
QCoro::Task<> TressanePage::prepareReview()
{
    if (m_busy || !m_settings)
        co_return;
    bool passed = true;
    // The loop goes through all the fields even after one has failed, so the member sees every
    // problem at once and the errors of corrected fields disappear.
    for (const QString &key : kFieldKeys) {
        const QString problem = fieldError(key, m_fields.value(key)->text());
        m_fieldErrors.value(key)->setText(problem);
        m_fieldErrors.value(key)->setVisible(!problem.isEmpty());
        passed = passed && problem.isEmpty();
    }
    if (!passed)
        co_return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // The result of the conversion is not tested here because fieldError() has just accepted the
    // same text.
    const auto number = [this](const char *key) { return m_fields.value(QLatin1String(key))->text().trimmed().toDouble(); };
    TressaneDraft draft;
    draft.symbol = m_fields.value(QStringLiteral("symbol"))->text().trimmed();
    draft.liveRiskMode = m_riskMode;
    draft.dailyLossMode = m_dailyLossMode;
    draft.liveRiskValue = number("risk");
    draft.dailyLoss = number("daily");
    draft.maxSpreadPoints = number("spread");
    draft.maxDriftR = number("drift");
    draft.commissionPerLot = number("commission");
    // The field was checked to be a whole number from 0 to 1000, so the conversion to an integer
    // loses nothing.
    draft.deviationPoints = qint64(number("deviation"));
    // Nothing of the page may be used after this await, since the page can be gone by the time it
    // returns.
    co_await refreshReview(std::move(draft));
}

// Loads the account again and lets the draft into review only if nothing it rests on has changed.
// The draft is taken by value, so the coroutine holds its own copy while m_draft may be reset or
// replaced.
QCoro::Task<> TressanePage::refreshReview(TressaneDraft draft)
{
    if (m_busy || !m_settings || !m_account)
        co_return;
    const quint64 generation = ++m_generation;
    try {
        // The payload is built only to see whether the draft can be expressed for this account and
        // currency; a FormatError stops here, before any request is made.
        draft.payload(*m_account, m_settings->answer().value(u"currency").toString());
    } catch (const FormatError &) {
        m_message = kCheckDraft;
        rebuild();
        co_return;
    }
    m_busy = true;
    m_message.reset();
    rebuild();
    QPointer self(this);
    const DezTressaneControlApi *api = m_controlApi;
    // This is what the member has been looking at. It is copied because m_settings can change
    // while the request runs.
    const TressaneSettings reviewed = *m_settings;
    try {
        TressaneSettings latest = co_await api->load(m_session, m_catalog, m_account);
        if (self && self->current(generation)) {
            const QJsonObject a = reviewed.answer();
            const QJsonObject b = latest.answer();
            // Key order is how a map was stored, not what it says: compare the content.
            const bool same = latest.canConfigure() && a.value(u"revision") == b.value(u"revision")
                && a.value(u"strategyRevision") == b.value(u"strategyRevision")
                && a.value(u"currency") == b.value(u"currency")
                && stableJson(a.value(u"savedStrategy")) == stableJson(b.value(u"savedStrategy"))
                && stableJson(a.value(u"configuration")) == stableJson(b.value(u"configuration"));
            if (!same)
                throw AuthFailure(kChanged);
            self->m_settings = std::move(latest);
            // A review that passes always starts over: consent is withdrawn, so the member has to
            // tick the box again, and the timer runs its full interval from here, even if it was
            // already running.
            self->m_draft = std::move(draft);
            self->m_expired = false;
            self->m_consent = false;
            self->m_message.reset();
            self->m_expiryTimer->start();
        }
    } catch (const FormatError &) {
        if (self && self->current(generation))
            self->m_message = kCheckDraft;
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation)) {
            self->m_message = failure.sentence();
            // A draft from an earlier review stays in m_draft, but Save is blocked until a recheck
            // succeeds.
            self->m_expired = true;
        }
    } catch (const std::exception &) {
        if (self && self->current(generation)) {
            self->m_message = kRefreshFailed;
            self->m_expired = true;
        }
    }
    if (!self || !self->current(generation))
        co_return;
    self->m_busy = false;
    self->rebuild();
}

QCoro::Task<> TressanePage::save()
{
    // These are the conditions of the Save button, tested again because the button shows the state
    // of the last rebuild. fresh() and the session can lapse afterwards without anything being
    // redrawn.
    if (m_busy || !m_consent || !m_draft || !m_settings || !m_settings->fresh() || !orFalse([&] { return m_settings->editable(); })
        || m_expired || !m_session || !m_session->valid())
        co_return;
    const quint64 generation = ++m_generation;
    m_busy = true;
    m_message.reset();
    rebuild();
    QPointer self(this);
    const DezTressaneControlApi *api = m_controlApi;
    // Settings and draft are copied so that the request sends exactly what was reviewed, whatever
    // happens to the members during the await.
    const TressaneSettings settings = *m_settings;
    const TressaneDraft draft = *m_draft;
    // The member's consent in the review is what allows a first save to create the shared research defaults.
    const bool createDefaults = settings.needsResearchDefaults();
    try {
        TressaneSettings proven = co_await api->savePaused(m_session, m_catalog, settings, draft, createDefaults);
        if (self && self->current(generation)) {
            // Without the stop, the timer of the finished review would still fire and mark the
            // page expired after the save.
            self->m_expiryTimer->stop();
            self->m_settings = std::move(proven);
            self->m_expired = false;
            self->m_draft.reset();
            // Leaving edit mode and dropping the draft lets buildBody() show the control panel
            // again, with the saved card beneath it.
            self->m_editing = false;
            self->m_saved = true;
        }
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation)) {
            self->m_message = failure.sentence();
            self->m_expired = true;
            self->m_consent = false;
        }
    } catch (const std::exception &) {
        if (self && self->current(generation)) {
            self->m_message = kSaveUnproven;
            // A failure does not prove that nothing was stored. Marking the review expired and
            // withdrawing consent blocks a second save of the same draft; the message offers a
            // fresh load, which shows what the account now holds.
            self->m_expired = true;
            self->m_consent = false;
        }
    }
    if (!self || !self->current(generation))
        co_return;
    self->m_busy = false;
    self->rebuild();
}

// Only the unit changes; the typed number is not converted, so 1 read as a percentage becomes 1
// unit of the account currency. The range is applied at the next review.
void TressanePage::setRiskMode(const QString &mode)
{
    // Only these two words may get in. Elsewhere the editor treats anything but "amount" as a
    // percentage, while the review treats anything but "percent" as cash, so a third value would
    // be shown in two different units.
    if (m_busy || (mode != u"percent" && mode != u"amount"))
        return;
    m_riskMode = mode;
    rebuild();
}

void TressanePage::setDailyLossMode(const QString &mode)
{
    if (m_busy || (mode != u"percent" && mode != u"amount"))
        return;
    m_dailyLossMode = mode;
    rebuild();
}

// Consent belongs to a draft under review, so without one it is ignored. The rebuild is what
// enables or disables Save.
void TressanePage::setConsent(bool consent)
{
    if (m_busy || !m_draft)
        return;
    m_consent = consent;
    rebuild();
}

void TressanePage::edit()
{
    if (m_busy)
        return;
    // load() does not clear this flag, so a refresh from the editor comes back to the editor. A
    // confirmed save or backToControls() ends it.
    m_editing = true;
    // buildBody() tests m_saved before the editor, so the flag must go or the saved card would
    // take the editor's place.
    m_saved = false;
    rebuild();
}

void TressanePage::backToControls()
{
    if (m_busy)
        return;
    m_editing = false;
    m_draft.reset();
    m_consent = false;
    rebuild();
}

// Drops the review but not the typed values: they live in the fields of m_editor, which is kept
// between rebuilds. The timer is stopped because there is no review left to expire.
void TressanePage::backToEdit()
{
    if (m_busy)
        return;
    m_draft.reset();
    m_consent = false;
    m_expiryTimer->stop();
    rebuild();
}

// --- the signal test

void TressanePage::openSignalTest()
{
    if (m_busy || !m_session || !m_account)
        return;
    m_signalTest = std::make_shared<const DezSignalTestApi>(*m_controlApi, m_session, m_catalog, m_account);
    QPointer self(this);
    auto *page = new SignalTestPage(m_signalTest, [self] {
        if (self)
            self->closeSignalTest();
    });
    page->setParent(this);
    m_signalTestPage = page;
    layout()->addWidget(page);
    m_frame->hide();
    page->show();
}

void TressanePage::closeSignalTest()
{
    // Remembered before the pointer is cleared. Only a test that was really open calls for a
    // reload; reopen() also comes through here with none open.
    const bool open = m_signalTestPage != nullptr;
    if (m_signalTestPage) {
        // Closed from inside its own back button: it goes later.
        m_signalTestPage->hide();
        m_signalTestPage->deleteLater();
        m_signalTestPage = nullptr;
    }
    m_signalTest.reset();
    m_frame->show();
    if (open)
        startDetached(load());
}

// --- what the page shows

QWidget *TressanePage::buildEditor()
{
    auto *editor = card(QColor::fromRgba(kWhite), this, QStringLiteral("tressane-editor"));
    // The cast is unchecked and relies on card() giving its frame a QVBoxLayout; the other cards
    // on this page do the same.
    auto *column = static_cast<QVBoxLayout *>(editor->layout());
    column->addWidget(text(QStringLiteral("Risk & daily limit"), TextRole::titleMedium, editor));
    auto *units = text(QStringLiteral("Cash values use the exact MT5 account units shown alongside each field."),
                       TextRole::bodySmall, editor);
    units->setMuted(true);
    column->addWidget(units);

    m_symbolChoice = new QComboBox(editor);
    m_symbolChoice->setObjectName(QStringLiteral("tressane-symbol-choice"));
    m_symbolChoice->setAccessibleName(QStringLiteral("Available broker contracts"));
    m_symbolChoice->setPlaceholderText(QStringLiteral("Available broker contracts"));
    // textActivated comes only from a choice made by the member, so refilling the list in
    // updateEditor() cannot overwrite a typed symbol.
    connect(m_symbolChoice, &QComboBox::textActivated, this, [this](const QString &name) {
        m_fields.value(QStringLiteral("symbol"))->setText(name);
    });
    column->addWidget(m_symbolChoice);

    // The position of the two items matters: updateEditor() selects and renames them by index, 0
    // for percent and 1 for amount. Their data are the words that setRiskMode() and
    // setDailyLossMode() accept.
    const auto unitChoice = [editor](const QString &label, const QString &name) {
        auto *choice = new QComboBox(editor);
        choice->setObjectName(name);
        choice->setAccessibleName(label);
        choice->addItem(QStringLiteral("% of balance"), QStringLiteral("percent"));
        choice->addItem(QStringLiteral("Amount"), QStringLiteral("amount"));
        return choice;
    };
    for (const QString &key : kFieldKeys) {
        if (key == u"risk") {
            column->addWidget(text(QStringLiteral("Risk per setup"), TextRole::labelLarge, editor));
            m_riskChoice = unitChoice(QStringLiteral("Risk per setup"), QStringLiteral("tressane-risk-mode"));
            connect(m_riskChoice, &QComboBox::activated, this,
                    [this](int index) { setRiskMode(m_riskChoice->itemData(index).toString()); });
            column->addWidget(m_riskChoice);
        } else if (key == u"daily") {
            column->addWidget(text(QStringLiteral("Daily loss limit"), TextRole::labelLarge, editor));
            m_dailyChoice = unitChoice(QStringLiteral("Daily loss limit"), QStringLiteral("tressane-daily-mode"));
            connect(m_dailyChoice, &QComboBox::activated, this,
                    [this](int index) { setDailyLossMode(m_dailyChoice->itemData(index).toString()); });
            column->addWidget(m_dailyChoice);
        } else if (key == u"spread") {
            column->addWidget(text(QStringLiteral("Execution limits"), TextRole::titleSmall, editor));
        }
        auto *label = text(QString(), TextRole::labelLarge, editor, QStringLiteral("tressane-label-") + key);
        m_fieldLabels.insert(key, label);
        column->addWidget(label);
        auto *input = new QLineEdit(editor);
        input->setObjectName(QStringLiteral("tressane.") + key);
        input->setInputMethodHints(key == u"symbol" ? Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText
                                                    : Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
        m_fields.insert(key, input);
        column->addWidget(input);
        if (key == u"symbol") {
            auto *hint = text(QStringLiteral("Use the symbol from this broker’s Market Watch, including any suffix."),
                              TextRole::bodySmall, editor);
            hint->setMuted(true);
            column->addWidget(hint);
        }
        auto *error = text(QString(), TextRole::bodySmall, editor, QStringLiteral("tressane-error-") + key);
        error->setColour(QColor::fromRgba(kErrorColour), true);
        error->hide();
        m_fieldErrors.insert(key, error);
        column->addWidget(error);
    }
    // Submitting a field moves on to the next one.
    for (qsizetype i = 0; i + 1 < kFieldKeys.size(); ++i) {
        QLineEdit *next = m_fields.value(kFieldKeys.at(i + 1));
        connect(m_fields.value(kFieldKeys.at(i)), &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
    m_notEditable = text(QStringLiteral("Refresh and keep Tressane paused with a verified engine before saving."),
                         TextRole::bodySmall, editor, QStringLiteral("tressane-not-editable"));
    column->addWidget(m_notEditable);
    m_reviewButton = button(QStringLiteral("Review settings"), kForwardGlyph, QStringLiteral("tressane-review"), editor);
    m_reviewButton->setLayoutDirection(Qt::RightToLeft);
    connect(m_reviewButton, &QPushButton::clicked, this, [this] { startDetached(prepareReview()); });
    column->addWidget(m_reviewButton, 0, Qt::AlignLeft);
    return editor;
}

// Brings the lasting editor in line with the page's state without touching the typed texts. With
// no settings the currency is empty and the review button is off.
void TressanePage::updateEditor()
{
    const QString currency = m_settings ? m_settings->answer().value(u"currency").toString() : QString();
    const bool editable = m_settings && orFalse([&] { return m_settings->editable(); });
    const QJsonArray candidates = m_symbols ? m_symbols->value(u"candidates").toArray() : QJsonArray();
    // A list is useful only when there is something to choose between, so it is hidden for one
    // contract or none.
    m_symbolChoice->setVisible(candidates.size() >= 2);
    m_symbolChoice->setEnabled(!m_busy);
    if (m_symbolChoice->count() != candidates.size()) {
        m_symbolChoice->clear();
        for (const QJsonValue &candidate : candidates)
            m_symbolChoice->addItem(candidate.toObject().value(u"name").toString().left(40));
        // No entry is left selected, so the placeholder shows and the list does not suggest a
        // contract that the symbol field does not hold.
        m_symbolChoice->setCurrentIndex(-1);
    }
    for (QComboBox *choice : {m_riskChoice, m_dailyChoice}) {
        choice->setItemText(1, QStringLiteral("Amount · ") + currency);
        choice->setEnabled(!m_busy);
    }
    // Setting the index from code does not emit activated, so this does not call setRiskMode() and
    // start another rebuild.
    m_riskChoice->setCurrentIndex(m_riskMode == u"amount" ? 1 : 0);
    m_dailyChoice->setCurrentIndex(m_dailyLossMode == u"amount" ? 1 : 0);
    const QHash<QString, QString> labels{
        {QStringLiteral("symbol"), QStringLiteral("Exact broker symbol")},
        {QStringLiteral("risk"), m_riskMode == u"amount" ? QStringLiteral("Risk · ") + currency
                                                         : QStringLiteral("Risk · % of balance")},
        {QStringLiteral("daily"), m_dailyLossMode == u"amount" ? QStringLiteral("Daily limit · ") + currency
                                                               : QStringLiteral("Daily limit · % of balance")},
        {QStringLiteral("spread"), QStringLiteral("Maximum spread · broker points")},
        {QStringLiteral("deviation"), QStringLiteral("Maximum deviation · broker points")},
        {QStringLiteral("drift"), QStringLiteral("Maximum entry drift · R")},
        {QStringLiteral("commission"), QStringLiteral("Commission per lot · ") + currency},
    };
    for (const QString &key : kFieldKeys) {
        m_fieldLabels.value(key)->setText(labels.value(key));
        m_fields.value(key)->setEnabled(!m_busy);
    }
    m_notEditable->setVisible(!editable);
    m_reviewButton->setEnabled(!m_busy && editable);
}

// Moves a lasting widget out of the old body and under the page itself. Left where it was, it
// would be destroyed together with that body. A null is accepted because the panel exists only
// part of the time.
void TressanePage::keep(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(this);
}

void TressanePage::rebuild()
{
    // Made again on the member's own choices too: what they opened, focused and scrolled comes back.
    kitRebuild(this, [this] { buildBody(); });
}

void TressanePage::buildBody()
{
    m_scaffold->setBusy(m_busy);
    m_refreshAction->setEnabled(!m_busy);
    // The editor and the control panel keep their own state across the page's changes.
    keep(m_editor);
    keep(m_panel);
    if (m_body) {
        m_body->hide();
        // Deleted later because a rebuild is often started by a signal from a widget inside this
        // very body, such as the consent box. Hiding it first takes it out of the layout until
        // then.
        m_body->deleteLater();
    }
    m_wide = width() >= kWideFrom;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("tressane-content"));
    m_body = body;
    m_column->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (m_busy) {
        column->addWidget(progressLine(body));
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    column->addLayout(row);
    auto *main = new QVBoxLayout;
    main->setSpacing(14);
    if (m_wide) {
        auto *summary = summaryCard(true, body);
        summary->setFixedWidth(300);
        row->addWidget(summary, 0, Qt::AlignTop);
    } else {
        main->addWidget(summaryCard(false, body));
    }
    row->addLayout(main, 1);

    KitLiveRegion *messageSaid = kitLiveRegion(this, QStringLiteral("live:tressane-message"));
    if (!m_message)
        messageSaid->clear();
    if (m_message) {
        auto *box = card(QColor::fromRgba(kWhite), body, QStringLiteral("tressane-message-card"));
        auto *line = text(*m_message, TextRole::bodyMedium, box, QStringLiteral("tressane-message"));
        line->setAccessibleDescription(QStringLiteral("live"));
        messageSaid->place(line, *m_message);
        box->layout()->addWidget(line);
        auto *again = button(QStringLiteral("Refresh saved settings"), kRefreshGlyph, QStringLiteral("tressane-refresh"), box);
        again->setEnabled(!m_busy);
        connect(again, &QPushButton::clicked, this, [this] { startDetached(load()); });
        box->layout()->addWidget(again);
        main->addWidget(box);
    }
    const auto configuration = m_settings ? m_settings->configuration() : std::nullopt;
    // The panel is shown for a configured account that is neither under review nor being edited.
    if (m_settings && configuration && !m_draft && !m_editing) {
        if (!m_panel) {
            QPointer self(this);
            m_panel = new TressaneControlPanel(*m_controlApi, m_session, m_catalog, *m_settings,
                                               [self](const TressaneSettings &latest) {
                                                   if (!self)
                                                       return;
                                                   // The panel's newer settings replace the page's, and
                                                   // the saved card goes because it described the
                                                   // earlier answer. The QPointer covers a report that
                                                   // arrives after the page has gone.
                                                   self->m_settings = latest;
                                                   self->m_saved = false;
                                                   self->rebuild();
                                               },
                                               false);
        } else {
            m_panel->setInputs(m_session, m_catalog, *m_settings);
        }
        m_panel->setParent(body);
        // setParent() leaves a widget hidden, so show() has to follow. The same holds for the
        // editor further down.
        m_panel->show();
        main->addWidget(m_panel);
        auto *test = button(QStringLiteral("Test one signal · 0.01 lots"), 0, QStringLiteral("tressane-signal-test"), body);
        test->setEnabled(!m_busy);
        connect(test, &QPushButton::clicked, this, &TressanePage::openSignalTest);
        main->addWidget(test, 0, Qt::AlignLeft);
        const QJsonObject answer = m_settings->answer();
        // Comparing with an explicit false is stricter than toBool(): if either key is missing,
        // the value is undefined, the comparison fails and no edit button is offered.
        if (answer.value(u"enabled") == QJsonValue(false) && answer.value(u"pending") == QJsonValue(false)) {
            auto *change = button(QStringLiteral("Edit risk & daily limit"), 0, QStringLiteral("tressane-edit"), body);
            change->setEnabled(!m_busy);
            connect(change, &QPushButton::clicked, this, &TressanePage::edit);
            main->addWidget(change, 0, Qt::AlignLeft);
        }
    } else if (m_panel) {
        // Not shown: it stops polling with it.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_saved) {
        main->addWidget(savedCard(body));
    } else if (m_settings && (!configuration || m_editing)) {
        // The way back is offered only when a configuration exists, since during a first setup
        // there are no controls to return to.
        if (m_editing && configuration) {
            auto *toControls = button(QStringLiteral("Back to Bot controls"), 0, QStringLiteral("tressane-back-controls"), body);
            toControls->setFlat(true);
            toControls->setEnabled(!m_busy);
            connect(toControls, &QPushButton::clicked, this, &TressanePage::backToControls);
            main->addWidget(toControls, 0, Qt::AlignLeft);
        }
        // The draft decides between the two steps: without one the member edits, with one the
        // member reviews it.
        if (!m_draft) {
            updateEditor();
            m_editor->setParent(body);
            m_editor->show();
            main->addWidget(m_editor);
        } else {
            main->addWidget(reviewCard(body));
        }
        // A message takes precedence over this note, since it already gives the reason and its own
        // refresh button.
        if (m_expired && m_draft && !m_message)
            main->addWidget(text(QStringLiteral("This review expired. Refresh the review to recheck the account while "
                                                "keeping your draft."),
                                 TextRole::bodyMedium, body, QStringLiteral("tressane-expired")));
    } else if (!m_settings && !m_busy && !m_message) {
        main->addWidget(text(QStringLiteral("Refresh to load the account settings."), TextRole::bodyMedium, body,
                             QStringLiteral("tressane-empty")));
    }
    main->addStretch();
}

// The wide form stands beside the main column with one fact per row; the narrow form goes on top
// of it and puts currency, timeframe and target on one line.
QWidget *TressanePage::summaryCard(bool wide, QWidget *parent)
{
    auto *box = card(QColor::fromRgba(kLavender), parent, QStringLiteral("tressane-summary"));
    auto *column = static_cast<QVBoxLayout *>(box->layout());
    auto *top = new QHBoxLayout;
    top->addWidget(new DezIcon(kChartGlyph, 22, IconFont::material, box));
    const QString title = m_account ? m_account->broker + QStringLiteral(" · ") + m_account->login : QString();
    top->addWidget(text(title, TextRole::titleMedium, box, QStringLiteral("tressane-summary-title")), 1);
    column->addLayout(top);
    auto *server = text(m_account ? m_account->server : QString(), TextRole::bodySmall, box);
    server->setMuted(true);
    column->addWidget(server);
    if (wide) {
        column->addWidget(text(QStringLiteral("Your account. Your limits."), TextRole::titleSmall, box));
        column->addWidget(text(QStringLiteral("Set live risk and a daily loss limit for this account. Saving keeps "
                                              "automatic entries paused."),
                               TextRole::bodySmall, box));
    }
    // While loading or after a failed load, the card still says which account is open; that comes
    // from m_account and needs no answer.
    if (!m_settings)
        return box;
    const QJsonObject answer = m_settings->answer();
    const QJsonObject saved = answer.value(u"savedStrategy").toObject();
    const QJsonObject rules = saved.value(u"strategy").toObject();
    if (wide) {
        column->addWidget(fact(QStringLiteral("Account units"), answer.value(u"currency").toString(), box));
        column->addWidget(fact(QStringLiteral("Strategy"), plain(saved.value(u"instrument")) + QStringLiteral(" · ")
                                                               + plain(saved.value(u"timeframe")),
                               box));
        column->addWidget(fact(QStringLiteral("Final target"), plain(rules.value(u"rr")) + u'R', box));
        column->addWidget(fact(QStringLiteral("Saved revision"), plain(answer.value(u"revision")), box));
    } else {
        column->addWidget(text(QStringList{answer.value(u"currency").toString(), plain(saved.value(u"timeframe")),
                                           plain(rules.value(u"rr")) + QStringLiteral("R target")}
                                   .join(QStringLiteral(" · ")),
                               TextRole::bodySmall, box, QStringLiteral("tressane-summary-line")));
    }
    return box;
}

// Shows the stored draft and not the editor's fields, so the member consents to exactly what
// save() sends. The caller must have a draft and settings; the account is present as well, because
// refreshReview() makes no draft without one.
QWidget *TressanePage::reviewCard(QWidget *parent)
{
    auto *box = card(QColor::fromRgba(kWhite), parent, QStringLiteral("tressane-review-card"));
    auto *column = static_cast<QVBoxLayout *>(box->layout());
    const TressaneDraft &draft = *m_draft;
    const QJsonObject answer = m_settings->answer();
    const QString currency = answer.value(u"currency").toString();
    const QJsonObject saved = answer.value(u"savedStrategy").toObject();
    const QJsonObject rules = saved.value(u"strategy").toObject();
    const auto unit = [&](const QString &mode) { return mode == u"percent" ? QStringLiteral("% of balance") : currency; };

    column->addWidget(text(QStringLiteral("Review before saving"), TextRole::titleMedium, box));
    column->addWidget(text(QStringLiteral("This saves a paused configuration. It does not start trading or place an order."),
                           TextRole::bodySmall, box));
    column->addWidget(fact(QStringLiteral("Account"), m_account->login + QStringLiteral(" · ") + m_account->server, box));
    column->addWidget(fact(QStringLiteral("Symbol"), draft.symbol, box));
    column->addWidget(fact(QStringLiteral("Risk per setup"), real(draft.liveRiskValue) + u' ' + unit(draft.liveRiskMode), box));
    column->addWidget(fact(QStringLiteral("Daily loss limit"), real(draft.dailyLoss) + u' ' + unit(draft.dailyLossMode), box));
    column->addWidget(fact(QStringLiteral("Maximum spread"), real(draft.maxSpreadPoints) + QStringLiteral(" broker points"), box));
    column->addWidget(fact(QStringLiteral("Maximum deviation"),
                           QString::number(draft.deviationPoints) + QStringLiteral(" broker points"), box));
    column->addWidget(fact(QStringLiteral("Entry drift"), real(draft.maxDriftR) + u'R', box));
    column->addWidget(fact(QStringLiteral("Commission / lot"), real(draft.commissionPerLot) + u' ' + currency, box));
    column->addWidget(new KitDivider(KitInk::text, 3, box));

    QList<QWidget *> researchLines;
    const QList<std::pair<const char *, QString>> researchRules{
        {"nearATR", QStringLiteral("Near-block distance · ATR")},
        {"confirmationBars", QStringLiteral("Confirmation bars")},
        {"pressure", QStringLiteral("Required pressure · %")},
        {"delta", QStringLiteral("Required delta")},
        {"accumulateDelta", QStringLiteral("Accumulate delta")},
        {"deltaWindow", QStringLiteral("Delta window")},
        {"partialEnabled", QStringLiteral("Partial closes")},
        {"breakevenEnabled", QStringLiteral("Break-even")},
    };
    for (const auto &rule : researchRules) {
        const QJsonValue value = rules.value(QLatin1String(rule.first));
        // Rules the strategy does not have are skipped, but a false one is kept and shown as Off,
        // so the member can tell "switched off" from "not there".
        if (!value.isUndefined() && !value.isNull())
            researchLines << fact(rule.second, ruleValue(value), nullptr);
    }
    auto *tile = new DezExpansionTile(text(QStringLiteral("Review research rules"), TextRole::titleSmall, nullptr), nullptr,
                                      researchLines, DezExpansionTile::keyed(this, QStringLiteral("tressane-research-rules")),
                                      box);
    tile->setObjectName(QStringLiteral("tressane-research-rules"));
    column->addWidget(tile);
    // The details appear only when the rule is explicitly true, so stored levels that are switched
    // off are not shown as if they applied.
    if (rules.value(u"partialEnabled") == QJsonValue(true))
        column->addWidget(fact(QStringLiteral("Partial closes"), levelsText(rules.value(u"partialLevels")), box));
    if (rules.value(u"breakevenEnabled") == QJsonValue(true))
        column->addWidget(fact(QStringLiteral("Break-even trigger"), plain(rules.value(u"breakevenRR")) + u'R', box));
    column->addWidget(text(QStringLiteral("Research rules · ") + plain(saved.value(u"instrument")) + u' '
                               + plain(saved.value(u"timeframe")) + QStringLiteral(" · ") + plain(rules.value(u"rr"))
                               + QStringLiteral("R target"),
                           TextRole::bodySmall, box));
    const QJsonValue advanced = rules.value(u"advancedRules");
    if (!advanced.isUndefined() && !advanced.isNull())
        column->addWidget(new StrategyRulesReview(advanced, box));
    // This choice reads the same needsResearchDefaults() that save() passes on as the permission
    // to create the defaults. The two must stay in step, as this text is what the member agrees
    // to.
    column->addWidget(text(m_settings->needsResearchDefaults()
                               ? QStringLiteral("Your research workspace is empty. This first save also creates the "
                                                "displayed company research defaults, shared by both accounts. Each "
                                                "account keeps its own live risk and daily limit.")
                               : QStringLiteral("The saved research rules are reused. Existing research, manual-trading "
                                                "preferences and the other account’s live limits are preserved."),
                           TextRole::bodySmall, box, QStringLiteral("tressane-research-note")));
    auto *accept = checkBox(QStringLiteral("I reviewed this account, its units and the paused settings."),
                            QStringLiteral("tressane-consent"), box);
    // Set before the signal is connected; in the other order, restoring a ticked box would call
    // setConsent() and start a rebuild in the middle of this one.
    accept->setChecked(m_consent);
    accept->setEnabled(!m_busy);
    connect(accept, &QCheckBox::toggled, this, [this](bool on) { setConsent(on); });
    column->addWidget(accept);
    // Rechecks the account with the same draft after a plain expiry. When there is a message the
    // button is left out, because the message card's refresh loads the settings anew and drops the
    // draft.
    if (m_expired && !m_message) {
        auto *again = button(QStringLiteral("Refresh review · keep draft"), kRefreshGlyph,
                             QStringLiteral("tressane-refresh-review"), box);
        again->setEnabled(!m_busy);
        connect(again, &QPushButton::clicked, this, [this] {
            if (m_draft)
                startDetached(refreshReview(*m_draft));
        });
        column->addWidget(again, 0, Qt::AlignLeft);
    }
    auto *store = button(QStringLiteral("Save settings · keep paused"), kSaveGlyph, QStringLiteral("tressane-save"), box);
    // The button reflects these conditions as they are now; save() tests them again at the click.
    store->setEnabled(!m_busy && m_consent && !m_expired && m_settings->fresh()
                      && orFalse([&] { return m_settings->editable(); }));
    connect(store, &QPushButton::clicked, this, [this] { startDetached(save()); });
    column->addWidget(store, 0, Qt::AlignLeft);
    auto *toEdit = button(QStringLiteral("Back to edit"), 0, QStringLiteral("tressane-back-edit"), box);
    toEdit->setEnabled(!m_busy);
    connect(toEdit, &QPushButton::clicked, this, &TressanePage::backToEdit);
    column->addWidget(toEdit, 0, Qt::AlignLeft);
    return box;
}

// Needs m_settings to be present. That holds because save() sets m_saved together with the proven
// settings, and load() clears both.
QWidget *TressanePage::savedCard(QWidget *parent)
{
    auto *box = card(QColor::fromRgba(kSavedGreen), parent, QStringLiteral("tressane-saved"));
    auto *column = static_cast<QVBoxLayout *>(box->layout());
    auto *top = new QHBoxLayout;
    auto *mark = new DezIcon(kCheckGlyph, 22, IconFont::material, box);
    mark->setColour(QColor::fromRgba(kGreen));
    top->addWidget(mark);
    top->addWidget(text(QStringLiteral("Settings saved · entries paused"), TextRole::titleMedium, box), 1);
    column->addLayout(top);
    try {
        column->addWidget(text(TressaneReadiness::parse(m_settings->answer()).detail, TextRole::bodyMedium, box));
    } catch (const FormatError &) {
        // Without the readiness keys the card leaves its explanation out.
    }
    column->addWidget(text(QStringLiteral("Wait for the exact engine confirmation, select this Bot paused, then review "
                                          "live Start separately."),
                           TextRole::bodySmall, box));
    return box;
}

} // namespace dez

#include "moc_tressane_page.cpp"
