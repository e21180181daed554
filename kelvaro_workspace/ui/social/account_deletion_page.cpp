/*
 * Reads, validates and files a member's account deletion request and draws the page around it.
 * Answers to the read and to the filing both pass through DeletionRecord::checked() before they
 * reach m_record; a failure clears m_record and puts a fixed sentence in m_error. refresh()
 * derives what is visible, enabled and written from m_record, m_error, m_busy and the two inputs,
 * so it has to run after a change to one of them. setBusy() sees to that at both ends of an
 * operation.
 */
#include "kelvaro_workspace/ui/social/account_deletion_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/read_view_skeleton.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"

#include <QAccessible>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

const QString AccountDeletionPage::kUnavailable = QStringLiteral(
    "Deletion request status is unavailable. Refresh to check saved progress. Your account has not been deleted.");
const QString AccountDeletionPage::kUnconfirmed =
    QStringLiteral("Your deletion request is not confirmed. No automatic retry was sent. Refresh status before "
                   "continuing; the server recovers any existing request.");

namespace {

constexpr char32_t kRefreshGlyph = 0xE5D5; // Material "refresh"
const QString kConfirmWord = QStringLiteral("DELETE");

// Ends checked() at the first field that fails. The message is built from a literal in this file,
// so no value from the answer gets into it.
[[noreturn]] void refuse(const char *what)
{
    throw FormatError(QStringLiteral("The deletion record is not valid: ") + QLatin1String(what) + u'.');
}

// JSON numbers arrive as doubles, so a whole number is recognised by a round trip through qint64:
// 30.0 comes back equal and is accepted, 30.5 comes back as 30 and is refused.
std::optional<qint64> integer(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    if (!n || *n != double(qint64(*n)))
        return std::nullopt;
    return qint64(*n);
}

} // namespace

// The record is built up locally and returned after the last check, so a caller gets a complete
// record or an exception and keeps its old one in the second case.
DeletionRecord DeletionRecord::checked(const QJsonObject &answer, const QString &owner)
{
    DeletionRecord record;
    // The empty owner is refused on its own, because an answer with an empty ownerId would
    // otherwise match it.
    if (owner.isEmpty() || answer.value(u"ownerId") != owner)
        refuse("another member");
    record.ownerId = owner;
    if (!answer.value(u"email").isString())
        refuse("email");
    record.email = answer.value(u"email").toString();
    // Compared as a JSON value, so a missing key, the text "true" and the number 1 are refused
    // along with false.
    if (answer.value(u"manual") != true)
        refuse("manual");
    const std::optional<qint64> days = integer(answer.value(u"targetDays"));
    if (!days)
        refuse("targetDays");
    record.targetDays = *days;
    // An explicit null is what stands for "no request filed". A missing key reads as undefined,
    // for which isNull() is false, so it goes on to the object check and is refused there.
    const QJsonValue request = answer.value(u"request");
    if (request.isNull())
        return record;
    if (!request.isObject())
        refuse("request");
    const QJsonObject filed = request.toObject();
    // Anchored, so the whole id has to be 36 hex digits and hyphens; where the hyphens stand is
    // not checked.
    static const QRegularExpression idForm(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f-]{36}")));
    const QString id = textValue(filed.value(u"id"), QString());
    if (!idForm.match(id).hasMatch())
        refuse("request id");
    // toString() gives an empty string for a value that is not a string, and that fails the
    // comparison below like an unknown status.
    const QString status = filed.value(u"status").toString();
    if (status != u"requested" && status != u"reviewing")
        refuse("request status");
    const std::optional<qint64> reviewBy = integer(filed.value(u"reviewBy"));
    if (!reviewBy)
        refuse("reviewBy");
    record.request = DeletionRequest{id, status, *reviewBy};
    return record;
}

// Owner, session and request id are taken once here and not changed afterwards: current() compares
// the store with the first two, and submissions from this page share the third. A null store
// leaves the owner empty and the session null, and current() is then false.
AccountDeletionPage::AccountDeletionPage(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_owner(store ? store->owner() : QString())
    , m_session(store ? store->api()->session() : nullptr)
    , m_requestId(controlRequestId())
{
    setObjectName(QStringLiteral("account-deletion"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(personalDataTopBar(QStringLiteral("Request account deletion"), this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(24, 16, 24, 32);
    body->setSpacing(14);
    body->addWidget(new PageHeading(QStringLiteral("Delete your Dez account"),
                                    QStringLiteral("A request for your entire account and personal data."), nullptr,
                                    content));
    body->addWidget(new DezText(
        QStringLiteral("Deletion is manually processed, with a target of 30 days. We confirm completion through your "
                       "registered email and explain any required or genuinely unresolved records that must remain."),
        TextRole::bodyMedium, content));
    body->addWidget(new DezText(QStringLiteral("Submitting this request does not close positions, cancel orders, "
                                               "change Bot state, refund a payment or delete your broker account."),
                                TextRole::bodyMedium, content));
    m_account = new DezText(QString(), TextRole::titleSmall, content);
    m_account->setObjectName(QStringLiteral("deletion-account"));
    body->addWidget(m_account);
    m_errorText = new DezText(QString(), TextRole::bodyMedium, content);
    m_errorText->setObjectName(QStringLiteral("deletion-error"));
    m_errorText->setColour(argb(tone::lossRed), true);
    body->addWidget(m_errorText);
    m_skeleton = new ReadViewSkeleton(true, content);
    body->addWidget(m_skeleton);

    // Has no parent yet; it is filled first and then handed to the GlassCard below.
    auto *receipt = new QWidget;
    auto *receiptColumn = new QVBoxLayout(receipt);
    receiptColumn->setContentsMargins(0, 0, 0, 0);
    receiptColumn->setSpacing(8);
    m_receiptTitle = new DezText(QString(), TextRole::titleMedium, receipt);
    m_receiptTitle->setObjectName(QStringLiteral("deletion-receipt-title"));
    receiptColumn->addWidget(m_receiptTitle);
    m_reference = new QLabel(receipt);
    m_reference->setTextFormat(Qt::PlainText); // the server's reference
    m_reference->setObjectName(QStringLiteral("deletion-reference"));
    m_reference->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    receiptColumn->addWidget(m_reference);
    m_target = new DezText(QString(), TextRole::bodyMedium, receipt);
    m_target->setObjectName(QStringLiteral("deletion-target"));
    receiptColumn->addWidget(m_target);
    receiptColumn->addWidget(new DezText(QStringLiteral("Your account has not been deleted yet. The request is in the "
                                                        "private review queue. Completion will be confirmed through "
                                                        "your registered email."),
                                         TextRole::bodyMedium, receipt));
    m_receipt = new GlassCard(receipt, content);
    m_receipt->setObjectName(QStringLiteral("deletion-receipt"));
    body->addWidget(m_receipt);

    m_form = new QWidget(content);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    m_confirm = new QLineEdit(m_form);
    m_confirm->setObjectName(QStringLiteral("deletion-confirm"));
    m_confirm->setPlaceholderText(QStringLiteral("Type DELETE to request account deletion"));
    m_confirm->setAccessibleName(m_confirm->placeholderText());
    // Six is the length of DELETE, so the limit has to change together with kConfirmWord. Longer
    // text is cut: " DELETE" becomes " DELET" and does not match.
    m_confirm->setMaxLength(6);
    // No prediction or suggestions for a confirmation word.
    m_confirm->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    form->addWidget(m_confirm);
    m_box = new QCheckBox(QStringLiteral("I request full account/personal-data deletion through manual review and "
                                         "understand that no trading or payment action is sent now."),
                          m_form);
    m_box->setObjectName(QStringLiteral("deletion-box"));
    form->addWidget(m_box);
    m_submit = new QPushButton(m_form);
    m_submit->setObjectName(QStringLiteral("deletion-submit"));
    setKitButtonLook(m_submit, KitButtonLook::filled);
    form->addWidget(m_submit, 0, Qt::AlignLeft);
    body->addWidget(m_form);

    m_refresh = new QPushButton(QStringLiteral("Refresh request status"), content);
    m_refresh->setObjectName(QStringLiteral("deletion-refresh"));
    setKitButtonLook(m_refresh, KitButtonLook::text);
    m_refresh->setIcon(glyphIcon(kRefreshGlyph, 18, argb(tone::accentBlue), IconFont::material));
    body->addWidget(m_refresh, 0, Qt::AlignLeft);
    auto *policy = new QPushButton(QStringLiteral("Privacy policy"), content);
    policy->setObjectName(QStringLiteral("deletion-policy"));
    setKitButtonLook(policy, KitButtonLook::text);
    body->addWidget(policy, 0, Qt::AlignLeft);
    body->addWidget(new DezText(QStringLiteral("Privacy contact: ") + PrivacyPolicyPage::kContact,
                                TextRole::bodySmall, content));
    body->addStretch(1);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    // refresh() uses the widgets built above, so these connections and the first call come after
    // them.
    connect(m_confirm, &QLineEdit::textChanged, this, &AccountDeletionPage::refresh);
    connect(m_box, &QCheckBox::toggled, this, &AccountDeletionPage::refresh);
    // Each outcome shows on the page itself.
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { startDetached(load()); });
    connect(policy, &QPushButton::clicked, this, &AccountDeletionPage::openPolicy);
    // Gives the page a defined look before the first answer: without a record, the account line,
    // the form and the receipt are hidden. This also serves a page whose load() returns at once,
    // such as one over the preview store.
    refresh();
    startDetached(load());
}

// True while the store still has the member and the session the page was opened with. It is asked
// before an operation and again after its await, since sign-out or a change of member can happen
// in between. Sessions are compared by pointer, so a new session of the same member counts as a
// change; holding the old one in m_session keeps its address from being reused.
bool AccountDeletionPage::current() const
{
    return m_store && !m_store->disposed() && m_store->signedIn() && m_store->owner() == m_owner
           && m_store->api()->session() == m_session;
}

// Needs a record that was read and has no request, so nothing can be filed before the first
// successful read or after a failed one. The word has to match exactly, case included. The
// button's state and runSubmit() both rest on this test.
bool AccountDeletionPage::canSubmit() const
{
    return !m_busy && m_record && !m_record->request && m_box->isChecked() && m_confirm->text() == kConfirmWord;
}

// Passes a QPointer to a static coroutine instead of awaiting in the member function: the page may
// be destroyed while the request is pending, and the coroutine then finds a null pointer where
// `this` would dangle.
QCoro::Task<> AccountDeletionPage::load()
{
    return runLoad(QPointer(this));
}

QCoro::Task<> AccountDeletionPage::submit()
{
    return runSubmit(QPointer(this));
}

QCoro::Task<> AccountDeletionPage::runLoad(QPointer<AccountDeletionPage> self)
{
    // The order matters: current() confirms that the store exists before preview() is called on
    // it. The m_busy test keeps a read from starting during another read or a filing.
    if (!self || !self->current() || self->m_busy || self->m_store->preview())
        co_return;
    self->setBusy(true);
    DezApi *api = self->m_store->api();
    try {
        // Named before the await: g++ 12 destroys temporaries of an await expression twice.
        const QString path = QStringLiteral("/api/account/deletion");
        auto reading = api->get(path);
        const QJsonObject answer = co_await std::move(reading);
        // The page may have been destroyed or the member changed during the await, so both are
        // tested again before a member is touched.
        if (self && self->current()) {
            // When checked() throws, the assignment does not take place and the catch below clears
            // the record.
            self->m_record = DeletionRecord::checked(answer, self->m_owner);
            self->m_error.clear();
        }
    } catch (const Failure &) {
        // The server's own sentence is not shown: the page's sentence says what is safe to assume.
        if (self && self->current()) {
            // Dropping the earlier record hides the form and the receipt, so a failed refresh
            // leaves no details on the page that may be out of date.
            self->m_record.reset();
            self->m_error = kUnavailable;
        }
    }
    // Reached after success and failure alike. The redraw in setBusy() is what brings the new
    // record or error to the screen.
    if (self && self->current())
        self->setBusy(false);
}

QCoro::Task<> AccountDeletionPage::runSubmit(QPointer<AccountDeletionPage> self)
{
    // canSubmit() includes the m_busy test, so a second click during a filing ends here.
    if (!self || !self->current() || !self->canSubmit() || self->m_store->preview())
        co_return;
    self->setBusy(true);
    DezApi *api = self->m_store->api();
    QJsonObject body;
    body.insert(QStringLiteral("action"), QStringLiteral("request"));
    body.insert(QStringLiteral("ownerId"), self->m_owner);
    body.insert(QStringLiteral("requestId"), self->m_requestId);
    // canSubmit() has already required the tick and the exact word, so both can be sent as
    // constants.
    body.insert(QStringLiteral("confirm"), true);
    body.insert(QStringLiteral("acknowledgement"), kConfirmWord);
    try {
        const QString path = QStringLiteral("/api/account/deletion");
        auto filing = api->post(path, body);
        const QJsonObject answer = co_await std::move(filing);
        if (self && self->current()) {
            DeletionRecord record = DeletionRecord::checked(answer, self->m_owner);
            // checked() accepts a record without a request, which is right for a read. As the
            // answer to a filing it means that nothing was filed, so it is thrown into the same
            // catch as a failed call.
            if (!record.request)
                throw FormatError(QStringLiteral("The deletion request was not filed."));

            // Set before the inputs are cleared, because clear() and setChecked() call refresh()
            // through their signals, and those refreshes should already see the filed request.
            self->m_record = std::move(record);
            self->m_confirm->clear();
            self->m_box->setChecked(false);
            self->m_error.clear();
        }
    } catch (const Failure &) {
        // Never sent again by the page: the member refreshes and the server recovers a held request.
        if (self && self->current()) {
            // Without a record the form is hidden and canSubmit() is false, so another attempt
            // needs a successful load() first. That read also reveals a request the server took
            // although its answer was lost. The typed word and the tick stay as they were.
            self->m_record.reset();
            self->m_error = kUnconfirmed;
        }
    }
    if (self && self->current())
        self->setBusy(false);
}

void AccountDeletionPage::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// Can be called at any time and repeatedly, as it only turns the state into widget properties. It
// must not change the text of m_confirm or the tick of m_box, whose signals call it.
void AccountDeletionPage::refresh()
{
    m_account->setVisible(bool(m_record));
    if (m_record)
        m_account->setText(QStringLiteral("Account: ") + m_record->email);
    // Taken before setText() overwrites the old text. Without the comparison, each refresh while
    // an error stands would announce it again.
    const bool errorChanged = m_errorText->text() != m_error;
    m_errorText->setText(m_error);
    m_errorText->setVisible(!m_error.isEmpty());
    m_errorText->setAccessibleName(m_error);
    if (errorChanged && !m_error.isEmpty()) {
        // Sent once the label is visible and has its new name, so a screen reader that asks for it
        // gets the current sentence.
        QAccessibleEvent announce(m_errorText, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
    // Shown while there is nothing else to show; a refresh over a held record leaves that record
    // in view.
    m_skeleton->setVisible(m_busy && !m_record);
    const bool filed = m_record && m_record->request;
    m_receipt->setVisible(filed);
    if (filed) {
        const DeletionRequest &request = *m_record->request;
        m_receiptTitle->setText(request.status == u"reviewing" ? QStringLiteral("Deletion request under review")
                                                               : QStringLiteral("Deletion request saved"));
        m_reference->setText(QStringLiteral("Reference: ") + request.id);
        // The date follows Cambodia's clock, UTC+7, so it can be a day later than in UTC: 18:00
        // UTC is already 01:00 of the next day there.
        m_target->setText(QStringLiteral("Target: ") + cambodiaDate(cambodiaFromMillis(double(request.reviewBy))));
    }
    // Form and receipt exclude each other: no record hides both, a record without a request shows
    // the form, and one with a request shows the receipt.
    m_form->setVisible(m_record && !filed);
    m_confirm->setEnabled(!m_busy);
    m_box->setEnabled(!m_busy);
    m_submit->setText(m_busy ? QStringLiteral("Submitting request…") : QStringLiteral("Request account deletion"));
    m_submit->setEnabled(canSubmit());
    m_refresh->setEnabled(!m_busy);
}

void AccountDeletionPage::openPolicy()
{
    openWorkspacePage(this, [] { return new PrivacyPolicyPage; });
}

} // namespace dez

#include "moc_account_deletion_page.cpp"
