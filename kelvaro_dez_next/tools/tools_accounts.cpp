// Trading Accounts of the Tools page: the member's submitted accounts with their paid slots and
// set-up progress, and the requests that change them.

#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_dez_next/tools/tools_widgets.h"

#include "kelvaro_dez_next/raduvide/raduvide_action_rules.h"
#include "kelvaro_dez_next/setup/mt5_server_picker.h"
#include "kelvaro_dez_next/tools/mt5_connection.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/accounts/account_removal.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

// Account cards are built from two JSON reads, the billing answer and the slot summary, whose rows
// are matched to an account by its id. The matched rows decide which details and buttons a card
// gets, in one column on mobile or in card grids on the desktop. Clicks either select an account
// in the store and open another page, or start a coroutine that asks for confirmation and then
// sends the change. A coroutine can outlive the page it was started from, so page state has to be
// checked again after a wait before it is used. Form and evidence toggles live in members because
// a rebuild replaces the widgets.
const QColor kAccAccountAccent = QColor::fromRgba(0xFF2864ED);
// Requests to submit, activate and release an account all go to this one path; the "action" field
// of the body tells them apart.
const QString kAccAccountsPath = QStringLiteral("/api/accounts");
// Store key under which the slot summary is kept. Loads pair it with kAccSlotsApi, and slotsData()
// reads the same key back, so a load under another key would leave the cards without summary rows.
const QString kAccSlotsKey = QStringLiteral("account-slots");
const QString kAccSlotsApi = QStringLiteral("/api/accounts/summary");
const QString kAccBillingApi = QStringLiteral("/api/billing");

QString accField(const QJsonObject &o, QStringView key)
{
    return textValue(o.value(key), QString());
}

// Turns a JSON value into a whole number by dropping the fraction, so 2.9 gives 2 and -2.9 gives
// -2. A value that number() cannot read counts as 0. The clamp to one billion either way comes
// before the cast because converting a double outside the range of int is undefined.
int accWhole(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    return n ? int(std::clamp(std::trunc(*n), -1e9, 1e9)) : 0;
}

DezText *accAccountLine(const QString &value, TextRole role, const char *name)
{
    return toolsLine(value, role, QLatin1String(name));
}

QPushButton *accAccountButton(const QString &label, const QString &name, bool filled = false)
{
    return toolsButton(label, name, filled);
}

// The row of `list` whose `idKey` names the account.
std::optional<QJsonObject> accRowOf(const QJsonObject &account, const QJsonValue &list, QStringView idKey)
{
    const QString id = accField(account, u"id");
    for (const QJsonObject &row : objects(list)) {
        // The first matching row wins, so if a list held two rows for one account, the later one
        // would be ignored.
        if (accField(row, idKey) == id)
            return row;
    }
    return std::nullopt;
}

std::optional<QJsonObject> accSummaryRow(const QJsonObject &account, const QJsonObject &slots)
{
    return accRowOf(account, slots.value(u"accounts"), u"id");
}

// Billing slots carry the account's id in "account_id", while summary rows use "id"; that is why
// the lookup takes the key name. An empty result means the account holds no slot in this billing
// answer, and the cards then leave out or disable their connection button.
std::optional<QJsonObject> accSlotOf(const QJsonObject &account, const QJsonObject &billing)
{
    return accRowOf(account, billing.value(u"slots"), u"account_id");
}

bool accApproved(const QJsonObject &account)
{
    // The match is exact and on a JSON string: "Approved", or a missing status, does not count as
    // approved.
    return account.value(u"status") == QJsonValue(QStringLiteral("approved"));
}

// Names the step the card should offer next. An account without a summary row, or with an empty
// "nextAction", falls back to "review", so it shows the waiting note and not an action the server
// never named.
QString accNextAction(const std::optional<QJsonObject> &summary)
{
    const QString next = summary ? accField(*summary, u"nextAction") : QString();
    return next.isEmpty() ? QStringLiteral("review") : next;
}

// Steps 1 to 4 shared by the release and the removal rule.
bool accIncludedAndIdle(const QJsonObject &account, const QJsonObject &billing, const std::optional<QJsonObject> &summary)
{
    // The summary is tested here first, so the last line can dereference it without a further
    // check. Callers rely on this too: they read the summary only after this function has returned
    // true.
    if (!accApproved(account) || !summary)
        return false;
    const std::optional<QJsonObject> slot = accSlotOf(account, billing);
    // A slot of another kind than "included" can be neither released nor removed from this page.
    if (!slot || slot->value(u"kind") != QJsonValue(QStringLiteral("included")))
        return false;
    // Only a literal true blocks the action; a missing "working" field counts as idle.
    return summary->value(u"working") != QJsonValue(true);
}

// Draws a fraction as a thin bar without text. The range is 1000 steps and not 100 for finer
// movement: 4 of 6 gives 0.667 and so 667. Fractions outside 0 to 1 are clamped, so the value
// stays within the bar's range.
QProgressBar *accProgressBar(double fraction, const char *name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 1000);
    bar->setValue(int(std::round(std::clamp(fraction, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    return bar;
}

QString accHeaderText(const QJsonObject &account)
{
    return accField(account, u"broker") + QStringLiteral(" · #") + accField(account, u"login");
}

} // namespace

// Release needs an approved, idle account on an included slot whose observer is not running. With
// no slot summary loaded there is no row, so the answer is no.
bool NativeTools::canReleaseSlot(const QJsonObject &account, const QJsonObject &billing, const QJsonObject &slots)
{
    const std::optional<QJsonObject> summary = accSummaryRow(account, slots);
    if (!accIncludedAndIdle(account, billing, summary))
        return false;
    const QJsonValue observer = summary->value(u"observer_state");
    // A missing or null state is accepted beside "suspended". Any other text, "active" included,
    // refuses the release.
    return observer.isUndefined() || observer.isNull() || observer == QJsonValue(QStringLiteral("suspended"));
}

// Applies the same shared steps as the release rule but demands the observer state "active", which
// release refuses. The two rules can therefore not both hold for the same data, and a card offers
// at most one of the two buttons.
bool NativeTools::canRemoveAccount(const QJsonObject &account, const QJsonObject &billing, const QJsonObject &slots)
{
    const std::optional<QJsonObject> summary = accSummaryRow(account, slots);
    // The removal's review and request name the account by its id; an id the request gate refuses
    // to pass could never be removed, so such an account is not offered it.
    const QJsonValue id = account.value(u"id");
    return id.isString() && raduvide::gateAccountId(id.toString()) && accIncludedAndIdle(account, billing, summary)
        && summary->value(u"observer_state") == QJsonValue(QStringLiteral("active"));
}

// Free slots are capacity minus occupied: 5 and 3 give 2. If more slots are occupied than the
// capacity allows, say 6 of 5, the result is 0 and not -1, and it is capped at 100. Missing
// numbers count as 0.
int NativeTools::availableSlots(const QJsonObject &slots)
{
    return std::clamp(accWhole(slots.value(u"capacity")) - accWhole(slots.value(u"occupied")), 0, 100);
}

// Gives the loaded slot summary, or an empty object when there is no store or no data yet. Callers
// can search the empty object as usual and find no row, so the missing read needs no separate case
// in them. Code that must tell "not loaded" from "empty" asks the resource itself.
QJsonObject NativeTools::slotsData() const
{
    if (!m_store)
        return {};
    const auto &data = m_store->resource(kAccSlotsKey)->data();
    return data ? *data : QJsonObject();
}

void NativeTools::chooseAccount(const QString &id)
{
    if (m_store)
        m_store->setAccount(id);
}

void NativeTools::showSnack(const QString &text, int ms)
{
    // The notice is created on first use, owned by the page, and reused afterwards, so later
    // messages go through the same widget.
    if (!m_snack) {
        m_snack = new BriefNotice(this);
        m_snack->setObjectName(QStringLiteral("tools-snack"));
    }
    m_snack->showNotice(QStringLiteral("tools"), text, ms);
}

// Builds the whole section anew from the billing answer and the store. Nothing here updates an
// existing card in place, so a change of data or of m_busy shows only once the section is built
// again. The desktop layout takes over at the top, and the remainder is the single-column form.
QWidget *NativeTools::accountsSection(const QJsonObject &billing)
{
    if (nativeDesktop())
        return desktopAccounts(billing);
    // Click handlers hold the page through this guarded pointer and test it before use. The
    // coroutines they start receive the same pointer, which becomes null if the page is destroyed
    // while they wait.
    QPointer self(this);
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("tools-accounts"));
    auto *list = new QVBoxLayout(section);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    list->addWidget(new PageHeading(QStringLiteral("Trading Accounts"), QStringLiteral("One Dez. All your approved accounts.")));
    if (QWidget *checks = accountChecksLink())
        list->addWidget(checks);
    if (QWidget *capacity = capacityCard())
        list->addWidget(capacity);
    const QJsonObject slots = slotsData();
    for (const QJsonObject &account : objects(billing.value(u"accounts"))) {
        const QString id = accField(account, u"id");
        const QString login = accField(account, u"login");
        const std::optional<QJsonObject> slot = accSlotOf(account, billing);
        // "connected" is compared with the number 1. A JSON true is a different type in Qt and
        // would not match.
        const bool connected = account.value(u"connected") == QJsonValue(1);
        QList<QWidget *> rows;
        auto *header = new QWidget;
        auto *h = new QHBoxLayout(header);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(accAccountLine(accHeaderText(account), TextRole::titleMedium, "account-header"), 1);
        h->addWidget(new Pill(textValue(account.value(u"status")), kAccAccountAccent));
        rows << header << accAccountLine(accField(account, u"server"), TextRole::bodySmall, "account-server")
             << accAccountLine(accountSlotDetails(account, billing), TextRole::bodySmall, "account-slot");
        if (QWidget *progress = slotProgress(account))
            rows << progress;
        // A reported connection state wins over the "connected" flag whenever the key is present.
        // Without it the flag decides: 1 reads "Checking connection", since the flag alone does
        // not prove a live connection, and anything else reads "Not connected".
        const QString state = account.contains(u"connection_state") ? connectionStateLabel(account.value(u"connection_state"))
                              : connected                           ? QStringLiteral("Checking connection")
                                                                    : QStringLiteral("Not connected");
        rows << accAccountLine(QStringLiteral("Connection: ") + state, TextRole::bodySmall, "account-connection");
        // The account's note is shown only while it is not connected.
        if (!connected && !accField(account, u"note").isEmpty())
            rows << accAccountLine(accField(account, u"note"), TextRole::bodySmall, "account-note");
        if (accApproved(account)) {
            QList<QWidget *> buttons;
            auto *use = accAccountButton(QStringLiteral("Use account"), QStringLiteral("account-use"));
            use->setEnabled(!m_busy);
            connect(use, &QPushButton::clicked, this, [self, id] {
                if (self)
                    self->chooseAccount(id);
            });
            buttons << use;
            if (!slot) {
                auto *activate = accAccountButton(QStringLiteral("Activate slot"), QStringLiteral("account-activate"));
                activate->setEnabled(!m_busy);
                // The account is captured by value, because the loop variable and the billing
                // answer may be gone by the time of the click. The coroutine takes its own copy
                // again, which keeps the data alive across the confirmation dialog.
                connect(activate, &QPushButton::clicked, this, [self, account] {
                    if (self)
                        startDetached(activateSlot(self, account)); // the runner tells the outcome
                });
                buttons << activate;
            }
            auto *connection = accAccountButton(connected ? QStringLiteral("View connection") : QStringLiteral("Connect / progress"),
                                             QStringLiteral("account-connect"));
            // Without a slot the button stays visible but disabled, so the member sees that
            // connecting comes after activation.
            connection->setEnabled(slot.has_value());
            connect(connection, &QPushButton::clicked, this, [self, id, login] {
                if (!self)
                    return;
                // The account is selected before the page opens, so that the automation page finds
                // it as the store's current account.
                self->chooseAccount(id);
                self->openPath(QStringLiteral("Account #") + login, QStringLiteral("/app/automation"));
            });
            buttons << connection;
            buttons << slotButtons(account, billing, slots);
            rows << kitRow(KitItems(buttons) << kitStretch, 8);
        }
        auto *card = new GlassCard(kitColumn(rows, 8));
        card->setObjectName(QStringLiteral("account-card-") + id);
        list->addWidget(card);
    }
    list->addWidget(new Eyebrow(QStringLiteral("Add an account")));
    list->addWidget(kitColumn(accountFieldList(false), 16));
    // The label reflects m_busy at the time of building. The button is not disabled here; a click
    // during a running request is turned away by submitAccount().
    auto *submit = accAccountButton(m_busy ? QStringLiteral("Submitting…") : QStringLiteral("Submit for approval"),
                                 QStringLiteral("account-submit"), true);
    connect(submit, &QPushButton::clicked, this, [self] {
        if (self)
            self->submitAccount();
    });
    m_submitAccountButton = submit;
    list->addWidget(submit, 0, Qt::AlignLeft);
    return section;
}

// Builds the release and removal buttons for both layouts, so the rules for offering them stay the
// same on mobile and desktop. The list is empty when neither rule holds, and callers can append it
// without a check.
QList<QWidget *> NativeTools::slotButtons(const QJsonObject &account, const QJsonObject &billing, const QJsonObject &slots)
{
    QPointer self(this);
    QList<QWidget *> buttons;
    if (canReleaseSlot(account, billing, slots)) {
        auto *release = accAccountButton(QStringLiteral("Release slot"), QStringLiteral("account-release"));
        release->setEnabled(!m_busy);
        connect(release, &QPushButton::clicked, this, [self, account] {
            if (self)
                startDetached(releaseSlot(self, account)); // the runner tells the outcome
        });
        buttons << release;
    }
    if (canRemoveAccount(account, billing, slots)) {
        auto *remove = accAccountButton(QStringLiteral("Remove account"), QStringLiteral("account-remove"));
        remove->setEnabled(!m_busy);
        connect(remove, &QPushButton::clicked, this, [self, account] {
            if (self)
                startDetached(removeAccount(self, account)); // the dialog shows its own failures
        });
        buttons << remove;
    }
    return buttons;
}

// Returns null until the slot summary has loaded, and the caller then leaves the card out. Showing
// it earlier would read as "0 / 0 paid slots", which looks like a real answer.
QWidget *NativeTools::capacityCard()
{
    if (!m_store || !m_store->resource(kAccSlotsKey)->data())
        return nullptr;
    const QJsonObject slots = slotsData();
    QPointer self(this);
    auto *manage = accAccountButton(QStringLiteral("Manage membership & receipts"), QStringLiteral("account-manage-membership"));
    connect(manage, &QPushButton::clicked, this, [self] {
        if (self)
            self->openPath(QStringLiteral("Plans & Billing"), QStringLiteral("/app/billing"));
    });
    auto *card = new GlassCard(kitColumn(
        {accAccountLine(QString::number(accWhole(slots.value(u"occupied"))) + QStringLiteral(" / ")
                         + QString::number(accWhole(slots.value(u"capacity"))) + QStringLiteral(" paid slots"),
                     TextRole::titleLarge, "accounts-capacity"),
         accAccountLine(QString::number(availableSlots(slots)) + QStringLiteral(" available · Each account has its own connection"),
                     TextRole::bodySmall, "accounts-available"),
         manage},
        8));
    card->setObjectName(QStringLiteral("accounts-capacity-card"));
    return card;
}

// Builds the set-up progress block for one account, used directly on the mobile card and inside
// the evidence section on the desktop. Null means the summary has no row for this account, so
// callers must test the result before adding it to a layout.
QWidget *NativeTools::slotProgress(const QJsonObject &account)
{
    const std::optional<QJsonObject> summary = accSummaryRow(account, slotsData());
    if (!summary)
        return nullptr;
    const int completed = accWhole(object(summary->value(u"progress")).value(u"completed"));
    auto *title = accAccountLine(textValue(summary->value(u"title")), TextRole::titleSmall, "slot-progress-title");
    title->setWeight(700);
    // The divisor matches the six steps named in the text below; changing that list means changing
    // both. It is written as 6.0 because an integer division would give 0 for every count below
    // six.
    QList<QWidget *> rows{title, accProgressBar(completed / 6.0, "slot-progress-bar"),
                          accAccountLine(QString::number(completed)
                                          + QStringLiteral(" of 6 steps · Referral → Membership → Slot → Sign-in → Install → Data"),
                                      TextRole::bodySmall, "slot-progress-steps"),
                          accAccountLine(accField(*summary, u"detail"), TextRole::bodySmall, "slot-progress-detail")};
    if (summary->contains(u"email_status"))
        rows << accAccountLine(QStringLiteral("Setup email: ") + textValue(summary->value(u"email_status")), TextRole::bodySmall,
                            "slot-progress-email");
    auto *block = kitColumn(rows, 6);
    block->setObjectName(QStringLiteral("slot-progress"));
    return block;
}

// Lays the section out for the desktop in one of two states: a waiting view while the slot summary
// has no data, or the full page with figures, form and account cards. The early return keeps the
// cards from being built without a summary, where each account would fall back to the "review"
// step.
QWidget *NativeTools::desktopAccounts(const QJsonObject &billing)
{
    QPointer self(this);
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("tools-accounts"));
    auto *list = new QVBoxLayout(section);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    if (!m_store->resource(kAccSlotsKey)->data()) {
        list->addWidget(new DesktopPageIntro(QStringLiteral("Your trading accounts."),
                                             QStringLiteral("Checking your saved account capacity and setup progress.")));
        auto *resource = new StoreResource(m_store, kAccSlotsKey);
        // The retry handler holds the store through a guarded pointer, as it belongs to the view
        // and could run when the store is already gone.
        QPointer<DezStore> store(m_store);
        // The page builds again as soon as the view has data; the view only waits and retries.
        auto *view = new ResourceView(
            resource,
            [store] {
                if (!store)
                    return;
                DezLoadOptions options;
                options.force = true;
                startDetached(store->load(kAccSlotsKey, kAccSlotsApi, options)); // a failed read lives in the resource
            },
            [](const QJsonObject &) -> QWidget * { return new QWidget; });
        view->setObjectName(QStringLiteral("accounts-slots-view"));
        // The resource has no parent here, so it is tied to the view's end. Qt emits destroyed()
        // from the base destructor, after the view's own parts are gone, so the view cannot touch
        // a deleted resource. Without this connection every build of the waiting page would leave
        // one behind.
        connect(view, &QObject::destroyed, [resource] { delete resource; });
        view->refresh();
        list->addWidget(view);
        return section;
    }
    const QJsonObject slots = slotsData();
    auto *toggle = accAccountButton(m_accountFormOpen ? QStringLiteral("Close account form") : QStringLiteral("Add account"),
                                 QStringLiteral("accounts-form-toggle"), true);
    toggle->setEnabled(!m_busy);
    connect(toggle, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        self->m_accountFormOpen = !self->m_accountFormOpen;
        // The rebuild waits for the next turn of the event loop. It replaces the section's
        // widgets, and doing so inside the click could delete the very button whose signal is
        // still being delivered. The page is checked again because it may be destroyed in between.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild(true);
        });
    });
    list->addWidget(new DesktopPageIntro(QStringLiteral("Your trading accounts."),
                                         QStringLiteral("Each account keeps its own slot, connection, positions and Bot settings."),
                                         toggle));
    if (QWidget *checks = accountChecksLink())
        list->addWidget(checks);
    const QList<QJsonObject> accounts = objects(billing.value(u"accounts"));
    // Approval is counted from the billing accounts, while the paid figure comes from the slot
    // summary. The two can differ: three approved accounts may share one occupied slot and two
    // free ones.
    int approvedCount = 0;
    for (const QJsonObject &account : accounts)
        approvedCount += accApproved(account) ? 1 : 0;
    auto *paid = new DesktopSummary(QStringLiteral("Paid account slots"),
                                    QString::number(accWhole(slots.value(u"occupied"))) + QStringLiteral(" / ")
                                        + QString::number(accWhole(slots.value(u"capacity"))),
                                    QString::number(availableSlots(slots)) + QStringLiteral(" available"));
    paid->setObjectName(QStringLiteral("accounts-paid-slots"));
    auto *approvedCard = new DesktopSummary(QStringLiteral("Approved accounts"), QString::number(approvedCount),
                                            QStringLiteral("Approval is separate from connection"));
    approvedCard->setObjectName(QStringLiteral("accounts-approved"));
    auto *manage = accAccountButton(QStringLiteral("Manage plan & receipts"), QStringLiteral("accounts-manage-plan"));
    connect(manage, &QPushButton::clicked, this, [self] {
        if (self)
            self->setupAction(QStringLiteral("/app/billing"));
    });
    auto *membership = new GlassCard(kitColumn({new Eyebrow(QStringLiteral("Membership")),
                                             accAccountLine(slots.value(u"active") == QJsonValue(true) ? QStringLiteral("Active access")
                                                                                                    : QStringLiteral("Review your access"),
                                                         TextRole::titleMedium, "accounts-membership-access"),
                                             manage},
                                            8));
    list->addWidget(new StudioCardGrid({paid, approvedCard, membership}, 200, 3));
    // The entry fields and the submit button are created only while the form is open, and
    // m_submitAccountButton is then set to the new button.
    if (m_accountFormOpen) {
        auto *submit = accAccountButton(m_busy ? QStringLiteral("Submitting…") : QStringLiteral("Submit for approval"),
                                     QStringLiteral("account-submit"), true);
        connect(submit, &QPushButton::clicked, this, [self] {
            if (self)
                self->submitAccount();
        });
        m_submitAccountButton = submit;
        auto *form = new GlassCard(kitColumn({accAccountLine(QStringLiteral("Add an account for approval"), TextRole::titleMedium,
                                                       "accounts-form-title"),
                                           accAccountLine(QStringLiteral("Use the exact account number and full server. Approval comes first; paid slot activation and secure MT5 sign-in follow separately."),
                                                       TextRole::bodySmall, "accounts-form-text"),
                                           new DesktopFormGrid(accountFieldList(false)), submit},
                                          12));
        form->setObjectName(QStringLiteral("accounts-form"));
        list->addWidget(form);
    }
    list->addWidget(new Eyebrow(QStringLiteral("Account workspace")));
    if (accounts.isEmpty()) {
        list->addWidget(new GlassCard(accAccountLine(QStringLiteral("No accounts yet. Add your broker account to begin referral approval."),
                                                  TextRole::bodyMedium, "accounts-empty")));
    } else {
        QList<QWidget *> cards;
        for (const QJsonObject &account : accounts)
            cards << desktopAccountCard(account, billing);
        list->addWidget(new StudioCardGrid(cards, 340, 2));
    }
    return section;
}

// Builds the link to the account checks, or returns null when the page was set up without a
// handler for it. Both layouts then skip the row.
QWidget *NativeTools::accountChecksLink()
{
    if (!m_options.openAccountChecks)
        return nullptr;
    auto *link = accAccountButton(QStringLiteral("Connected accounts"), QStringLiteral("accounts-home-checks"));
    link->setFlat(true);
    // The handler is copied into the click closure, so the link does not depend on m_options
    // staying unchanged.
    const std::function<void()> open = m_options.openAccountChecks;
    connect(link, &QPushButton::clicked, this, [open] { open(); });
    auto *row = kitRow({link, kitStretch}, 8);
    return row;
}

// Builds one desktop card from three sources: the account itself, its summary row and its billing
// slot. The summary's next action steers the buttons, within the limits set by approval and slot.
// A selected account gets the same card inside an outline frame, so the returned widget is not
// always the card itself.
QWidget *NativeTools::desktopAccountCard(const QJsonObject &account, const QJsonObject &billing)
{
    QPointer self(this);
    const QJsonObject slots = slotsData();
    const QString id = accField(account, u"id");
    const std::optional<QJsonObject> summaryFound = accSummaryRow(account, slots);
    // An empty object stands in for a missing row, so the lookups below give undefined values and
    // fall back to the account's own status and note.
    const QJsonObject summary = summaryFound.value_or(QJsonObject());
    const std::optional<QJsonObject> slot = accSlotOf(account, billing);
    const QString next = accNextAction(summaryFound);
    const QString status = textValue(account.value(u"status"));
    // An account id set in the store decides the selection alone. Only when none is set does the
    // card compare itself with the default from selectedTradingAccount(). The test for an empty id
    // keeps an account without one from matching an empty default.
    bool selected = false;
    if (!m_store->accountId().isEmpty())
        selected = id == m_store->accountId();
    else if (!id.isEmpty())
        selected = id == accField(selectedTradingAccount(m_store), u"id");
    const bool isApproved = accApproved(account);

    QList<QWidget *> rows;
    auto *header = new QWidget;
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(accAccountLine(accHeaderText(account), TextRole::titleMedium, "account-header"), 1);
    auto *pill = new Pill(selected ? QStringLiteral("Selected") : status, kAccAccountAccent);
    pill->setObjectName(QStringLiteral("account-pill"));
    h->addWidget(pill);
    rows << header;
    auto *server = new QLabel(accField(account, u"server"));
    server->setTextFormat(Qt::PlainText); // the broker's server name, as written
    server->setObjectName(QStringLiteral("account-server"));
    server->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows << server;
    rows << accAccountLine(textValue(summary.value(u"title"), status), TextRole::titleSmall, "account-title");
    // The summary's detail comes first and the account's own note fills in when it is empty; with
    // neither, the line is left out.
    const QString detail = accField(summary, u"detail").isEmpty() ? accField(account, u"note") : accField(summary, u"detail");
    if (!detail.isEmpty())
        rows << accAccountLine(detail, TextRole::bodySmall, "account-detail");
    const int total = accWhole(object(summary.value(u"progress")).value(u"total"));
    // The upper bound is raised to at least 0 because std::clamp is undefined when its limits are
    // reversed, as a negative total would make them. A count of 7 with a total of 6 shows as 6.
    const int completed = std::clamp(accWhole(object(summary.value(u"progress")).value(u"completed")), 0, std::max(0, total));
    // A missing total reads as 0 and hides the bar, which also keeps the division below from
    // dividing by zero. The cast makes that division a fractional one: 3 of 6 gives 0.5, not 0.
    if (total > 0) {
        rows << accProgressBar(double(completed) / total, "account-progress-bar")
             << accAccountLine(QString::number(completed) + QStringLiteral(" of ") + QString::number(total)
                                + QStringLiteral(" setup steps confirmed"),
                            TextRole::bodySmall, "account-progress");
    }
    rows << accAccountLine(accountSlotDetails(account, billing), TextRole::bodySmall, "account-slot");
    // A date line appears only if "last_seen" is readable as a number, so an account that has sent
    // no data shows no date.
    if (number(summary.value(u"last_seen")))
        rows << accAccountLine(QStringLiteral("Data received ") + membershipDate(summary.value(u"last_seen")), TextRole::bodySmall,
                            "account-last-seen");

    QList<QWidget *> buttons;
    // The selected account gets a disabled marker in place of "Use account", so the row keeps its
    // first button but choosing again is not possible.
    if (isApproved && selected) {
        auto *chosen = accAccountButton(QStringLiteral("Selected"), QStringLiteral("account-selected"));
        chosen->setEnabled(false);
        buttons << chosen;
    } else if (isApproved) {
        auto *use = accAccountButton(QStringLiteral("Use account"), QStringLiteral("account-use"));
        use->setEnabled(!m_busy);
        connect(use, &QPushButton::clicked, this, [self, id] {
            if (self)
                self->chooseAccount(id);
        });
        buttons << use;
    }
    // Having no slot is not enough here: the summary must also name "activate" as the next step.
    // An approved account whose next step is "membership" is sent to billing further down instead.
    if (isApproved && !slot && next == u"activate") {
        auto *activate = accAccountButton(QStringLiteral("Activate slot"), QStringLiteral("account-activate"), true);
        activate->setEnabled(!m_busy);
        connect(activate, &QPushButton::clicked, this, [self, account] {
            if (self)
                startDetached(activateSlot(self, account)); // the runner tells the outcome
        });
        buttons << activate;
    }
    if (isApproved && slot) {
        // The label follows the next step, while the click is the same in every case. A next step
        // of "progress" gives "View setup progress"; a step not listed here gives "Connect
        // account".
        const QString label = next == u"credentials" ? QStringLiteral("Review sign-in")
                              : next == u"progress"  ? QStringLiteral("View setup progress")
                              : next == u"terminal"  ? QStringLiteral("Connection details")
                                                     : QStringLiteral("Connect account");
        auto *connection = accAccountButton(label, QStringLiteral("account-connect"), true);
        connection->setEnabled(!m_busy);
        connect(connection, &QPushButton::clicked, this, [self, id] {
            if (!self)
                return;
            self->chooseAccount(id);
            self->setupAction(QStringLiteral("/app/automation"));
        });
        buttons << connection;
    }
    buttons << slotButtons(account, billing, slots);
    // Approval is not required for this button, unlike the ones above that select, activate or
    // connect.
    if (next == u"membership") {
        auto *review = accAccountButton(QStringLiteral("Review membership"), QStringLiteral("account-review-membership"));
        connect(review, &QPushButton::clicked, this, [self] {
            if (self)
                self->setupAction(QStringLiteral("/app/billing"));
        });
        buttons << review;
    }
    if (!buttons.isEmpty())
        rows << kitRow(KitItems(buttons) << kitStretch, 8);
    if (next == u"review")
        rows << accAccountLine(QStringLiteral("Referral review updates automatically. Your submitted account details stay saved."),
                            TextRole::bodySmall, "account-review-note");
    rows << evidenceSection(account);

    auto *card = new GlassCard(kitColumn(rows, 8));
    card->setObjectName(QStringLiteral("account-card-") + id);
    if (!selected)
        return card;
    auto *outline = new QFrame;
    outline->setObjectName(QStringLiteral("account-selected-outline"));
    // The rule names the frame by its object name. A plain QFrame selector would also reach frames
    // inside the card, QLabel among them, and draw the border around each.
    outline->setStyleSheet(QStringLiteral("QFrame#account-selected-outline { border: 2px solid #2864ED; border-radius: 18px; }"));
    auto *v = new QVBoxLayout(outline);
    // The margin equals the border's width, so the card does not cover the outline.
    v->setContentsMargins(2, 2, 2, 2);
    v->addWidget(card);
    return outline;
}

// Builds the folding "Setup evidence" part of a desktop card. Which accounts are unfolded is kept
// in m_evidenceOpen by account id, so a card built again opens in the state the member left it.
// The toggle stays even if there is no summary row; it then has nothing to unfold.
QWidget *NativeTools::evidenceSection(const QJsonObject &account)
{
    const QString id = accField(account, u"id");
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("account-evidence"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("account-evidence-toggle"));
    toggle->setText(QStringLiteral("Setup evidence"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const bool open = m_evidenceOpen.contains(id);
    // The stored state is applied before the signal is connected, so restoring it does not run the
    // handler below.
    toggle->setChecked(open);
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    v->addWidget(toggle);
    QWidget *block = slotProgress(account);
    if (block) {
        block->setVisible(open);
        v->addWidget(block);
    }
    QPointer self(this);
    // The box is the context of this connection, and the toggle and block are its children. The
    // raw pointers are therefore used only while the box exists. The block can be null and is
    // tested; the page is reached through the guarded pointer.
    connect(toggle, &QToolButton::toggled, box, [self, id, toggle, block](bool on) {
        if (!self)
            return;
        if (on)
            self->m_evidenceOpen.insert(id);
        else
            self->m_evidenceOpen.remove(id);
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        if (block)
            block->setVisible(on);
    });
    return box;
}

// Sends the form as a request for approval, without a confirmation dialog. It returns without a
// message if a request is running, the login is blank or no server is selected for the current
// broker. The login is trimmed in both the check and the body, so spaces alone are not accepted.
void NativeTools::submitAccount()
{
    if (m_busy || m_login->text().trimmed().isEmpty() || !hasSelectedServer(m_broker, m_serverPicker->text()))
        return;
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("request")},
                           {QStringLiteral("broker"), m_broker},
                           {QStringLiteral("login"), m_login->text().trimmed()},
                           {QStringLiteral("server"), m_serverPicker->text().trimmed()},
                           {QStringLiteral("note"), m_note->text().trimmed()}};
    startDetached(send(QPointer(this), kAccAccountsPath, body, {})); // the runner tells the outcome
}

// Asks for confirmation and then sends the activation. Pointer and account are taken by value
// because the coroutine's frame must own them: references to the caller's variables would dangle
// once it first suspends.
QCoro::Task<> NativeTools::activateSlot(QPointer<NativeTools> self, QJsonObject account)
{
    auto asking = confirmAction(self, QStringLiteral("Activate slot?"),
                                QStringLiteral("Use an available membership slot for account #") + accField(account, u"login")
                                    + QStringLiteral(". This does not take another payment or start Bots."),
                                QStringLiteral("Confirm"));
    const bool confirmed = co_await std::move(asking);
    // The dialog can stay open for any length of time. The page may by then be destroyed, which
    // makes self null, or no longer be the one shown; in both cases nothing is sent, even after a
    // "Confirm". Testing self first is what makes the other calls possible.
    if (!self || !confirmed || !self->isShownPage())
        co_return;
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("activate")}, {QStringLiteral("id"), accField(account, u"id")}};
    auto sending = run(self, kAccAccountsPath, body, {});
    // The answer is dropped because, unlike the release, this change adds no message of its own.
    co_await std::move(sending);
}

// Confirms and sends the release, then adds its own success message. The login is read before the
// first wait and used in both the question and the notice, so the two name the same account.
QCoro::Task<> NativeTools::releaseSlot(QPointer<NativeTools> self, QJsonObject account)
{
    const QString login = accField(account, u"login");
    auto asking = confirmAction(self, QStringLiteral("Release this slot?"),
                                QStringLiteral("Account #") + login
                                    + QStringLiteral(" stays approved and its saved history is kept. The slot becomes available for another approved account. Trades at your broker are not closed."),
                                QStringLiteral("Release slot"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !self->isShownPage())
        co_return;
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("release")}, {QStringLiteral("id"), accField(account, u"id")}};
    auto sending = run(self, kAccAccountsPath, body, {});
    const std::optional<QJsonObject> answer = co_await std::move(sending);
    // The request is a second wait, so the page has to be checked again; the earlier test says
    // nothing about the state after it.
    if (!self || !self->isShownPage())
        co_return;
    // An answer is present only if the request gave a result. The success notice is set before the
    // rebuild, so the page built from it can already include the text.
    if (answer) {
        self->m_notice = QStringLiteral("Slot released. Account #") + login + QStringLiteral(" stays approved.");
        self->rebuild(true);
    }
    // This runs with or without an answer, and shows whatever notice the page holds at that point;
    // with none set, no snack appears.
    if (self->m_notice)
        self->showSnack(*self->m_notice);
}

// Runs the removal dialog and then reads billing and slots again. The request itself is not sent
// from here but is left to the dialog; this coroutine makes sure the refreshed data still belongs
// to the member who opened it.
QCoro::Task<> NativeTools::removeAccount(QPointer<NativeTools> self, QJsonObject account)
{
    QPointer<DezStore> store = self->m_store;
    if (!store)
        co_return;
    // Owner and session are noted before the dialog opens, to be compared afterwards. Holding the
    // session by shared pointer keeps the old object alive, so a new session cannot get the same
    // address and pass for the old one.
    const QString owner = store->owner();
    const std::shared_ptr<const DezSession> session = store->api()->session();
    // Stays an empty function when the page has no OriginalFlowActions, so the dialog receives no
    // Bot review to offer.
    std::function<QCoro::Task<>()> botReview;
    if (OriginalFlowActions *flows = OriginalFlowActions::of(self)) {
        QPointer<OriginalFlowActions> held(flows);
        const QString id = accField(account, u"id");
        // An ordinary function that returns a task, not a coroutine itself: it uses return, not
        // co_return. The StateError is therefore thrown at the moment of the call and not stored
        // in a task to surface on co_await.
        botReview = [held, id]() -> QCoro::Task<> {
            if (!held)
                throw StateError(QStringLiteral("Reopen this account’s current Bot review."));
            return held->reviewReplacementBot(id);
        };
    }
    auto dialog = showAccountRemoval(self, store, account, std::move(botReview));
    co_await std::move(dialog);
    // A sign-out or a change of member during the dialog would make the reads below load one
    // member's data for another. If the page, store, owner or session is no longer the same, the
    // refresh is dropped.
    if (!self || !store || !self->isShownPage() || store->owner() != owner || store->api()->session() != session)
        co_return;
    DezLoadOptions options;
    options.force = true;
    // Both loads are started before either is awaited. QCoro tasks begin running when they are
    // created, so the reads overlap and the wait is about as long as the slower one. They run
    // however the dialog ended, since its outcome is not examined. Nothing touches the page after
    // these waits, so no further check follows.
    auto billing = store->load(self->viewKey(), kAccBillingApi, options);
    auto slots = store->load(kAccSlotsKey, kAccSlotsApi, options);
    co_await std::move(billing);
    co_await std::move(slots);
}

} // namespace dez
