// The sections of the Tools page: My account and the MT5 connection.

#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_dez_next/tools/tools_widgets.h"

#include "kelvaro_dez_next/setup/account_setup_card.h"
#include "kelvaro_dez_next/setup/mt5_server_picker.h"
#include "kelvaro_dez_next/tools/mt5_connection.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/accounts/account_settings_card.h"
#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/shell/membership_cards.h"
#include "kelvaro_workspace/ui/shop/broker_referral_card.h"
#include "kelvaro_workspace/ui/social/account_deletion_page.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "kelvaro_workspace/ui/tools/own_account_view.h"
#include "kelvaro_workspace/ui/social/creator_profile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

// The value is read as 0xAARRGGBB: the leading FF is the alpha channel, so the colour is fully
// opaque. fromRgba keeps that alpha, whereas the plain QColor constructor for such a value ignores
// it.
const QColor kAccent = QColor::fromRgba(0xFF2864ED);
// The MT5 requests of these sections share this path and differ by the "action" in the body:
// connect, reconnect, change_server, retry_login or disconnect.
const QString kMt5Path = QStringLiteral("/api/mt5");
// Saving a name sends a patch here, while requestAccess sends its body with default options. The
// patch flag is thus what tells the two apart on this path.
const QString kAccountPath = QStringLiteral("/api/account");

// Passes an empty string as the fallback, so callers can compare a status directly or use
// isEmpty() without first asking whether the key exists.
QString text(const QJsonObject &o, QStringView key)
{
    return textValue(o.value(key), QString());
}

DezText *line(const QString &value, TextRole role, const char *name)
{
    return toolsLine(value, role, QLatin1String(name));
}

QPushButton *button(const QString &label, const char *name, bool filled = true)
{
    return toolsButton(label, QLatin1String(name), filled);
}

// The field may be a fresh widget or a long-lived one such as m_name or m_password, which is
// placed again in each new section. Don't assume that the column made the field.
QWidget *labelled(const QString &label, QWidget *field)
{
    return kitColumn({line(label, TextRole::labelSmall, "field-label"), field}, 4);
}

// The own profile page's pull: the page's view read again, then the account slots, both forced.
QCoro::Task<> ownPageRefresh(std::optional<QCoro::Task<>> view, QPointer<DezStore> store)
{
    // An empty view means that the page was already gone when the pull began, so there is nothing
    // to wait for and the slots are left alone too. Both parameters are taken by value because a
    // coroutine keeps its own copies across each wait, while a reference could outlive its target.
    if (!view)
        co_return;
    co_await std::move(*view);
    // The store can be destroyed while the view is being read. The QPointer then turns null, so it
    // must be tested after the wait and not before it.
    if (!store)
        co_return;
    DezLoadOptions options;
    options.force = true;
    auto slots = store->load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary"), options);
    co_await std::move(slots);
}

} // namespace

QWidget *NativeTools::setupCard()
{
    // The callbacks can run long after this call, so they hold a guarded pointer and do nothing
    // once the page is destroyed.
    QPointer self(this);
    AccountSetupCard::Settings settings;
    settings.compact = true;
    settings.onOpen = [self](const QString &path) {
        if (self)
            self->setupAction(path);
    };
    // Shown until its journey is complete.
    auto held = std::make_shared<QPointer<QWidget>>();
    // The callback has to exist before the card does, because it is part of the card's settings.
    // It therefore looks the card up through the shared holder, which is filled after
    // construction. The holder keeps only a weak pointer, so the card and its own callback don't
    // keep each other alive.
    settings.onComplete = [held] {
        if (*held)
            (*held)->hide();
    };
    auto *card = new AccountSetupCard(m_store, std::move(settings));
    card->setObjectName(QStringLiteral("tools-setup-card"));
    *held = card;
    // Covers a journey that is already complete when the card is built: the card may have its data
    // by now, and a completion told before the holder was filled would have found no card to hide.
    if (card->data() && SetupJourney::read(*card->data()).complete)
        card->hide();
    return card;
}

// --- My account ---

QWidget *NativeTools::profileSection(const QJsonObject &data)
{
    // Chooses between two layouts. A member whose status is exactly "approved" gets the creator
    // profile; a missing member, an empty status or another value goes to privateProfile.
    // m_ownView is made once and then moved from holder to holder, so what it keeps survives a
    // rebuild of the section.
    const QJsonObject member = object(data.value(u"member"));
    if (text(member, u"status") != u"approved")
        return privateProfile(data);
    QPointer self(this);
    // The kept view in this build's holder, which stands in the section's view from the start: a
    // holder built apart would restyle the whole profile once more when placed. A profile made
    // now is made in the holder.
    QWidget *holder = nullptr;
    // This lambda and holdOwnView capture locals by reference. That holds only because both are
    // called before profileSection returns, so neither may be stored or handed to a signal.
    const auto newHolder = [this] {
        auto *box = new QWidget(m_view);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        return box;
    };
    // On the first build the holder must exist before the profile, since it is passed to the
    // profile's constructor. On later builds holdOwnView makes it, just before the kept view moves
    // in.
    if (!m_ownView)
        holder = newHolder();
    const auto holdOwnView = [this, &holder, &newHolder] {
        if (!holder)
            holder = newHolder();
        // Adding the view to the new layout also changes its parent, which takes it out of the
        // holder of the previous build. Qt hides a widget when its parent changes, hence the
        // explicit show() that follows.
        holder->layout()->addWidget(m_ownView);
        m_ownView->show();
        return holder;
    };
    // The private section is built anew on each pass. The first pass gives it to the new profile,
    // and later ones swap it into the kept profile through setPrivateSections.
    if (m_options.registration) {
        // Approved while enrolling: the own creator page, with the private section as its settings.
        QWidget *section = privateProfile(data);
        if (!m_ownView)
            m_ownView = new NativeCreatorProfile(m_store, QList<QWidget *>{section}, [self](const QString &path) {
                if (self)
                    self->openFromAccount(path);
            }, holder);
        else
            m_ownView->setPrivateSections({section});
        return holdOwnView();
    }
    // The member's own creator profile, with the account settings card in its account tab.
    if (!m_ownView) {
        // Handed over as a function and not as ready values, so each call reads the current busy
        // state and store. It must cope with being called late: once the page or the store is gone
        // it returns default fields.
        auto settings = [self]() {
            if (!self || !self->m_store)
                return AccountSettingsFields();
            AccountSettingsFields fields = toolsAccountSettings(
                self->m_store, self, [self] { if (self) self->signOut(); },
                [self](const QString &typed) {
                    if (!self)
                        return;
                    // The name is trimmed before sending, so "  Ana " goes out as "Ana".
                    QJsonObject body{{QStringLiteral("name"), typed.trimmed()}};
                    ActionOptions options;
                    options.patch = true;
                    startDetached(self->send(self, kAccountPath, body, options)); // the runner tells the outcome
                },
                [self](const QString &sentence) {
                    if (self) {
                        // The sentence must be stored before the rebuild, because profileSection
                        // reads the notice while it builds.
                        self->m_notice = sentence;
                        self->rebuild(true);
                    }
                });
            // Without a save handler the card offers no way to send the name. That applies while a
            // request runs and when the field holds only spaces, as "   " trims to nothing. The
            // m_ownView test is needed because this function can run before the profile has been
            // assigned, while its constructor is still at work.
            if (self->m_busy || (self->m_ownView && self->m_ownView->settings()->nameField()->text().trimmed().isEmpty()))
                fields.onSaveName = nullptr;
            return fields;
        };
        m_ownView = new NativeCreatorProfile(m_store, settings, [self](const QString &path) {
            if (self)
                self->openFromAccount(path);
        }, holder);
    }
    // The phone's own profile page: the overview fills the page with its own Back and refresh.
    const bool ownPage = ownProfilePage();
    // Stays empty when there is nowhere to go back to, and setPage receives it in that state.
    std::function<void()> back;
    if (ownPage) {
        // The shell's own Back is preferred. The page stack is used only when more than one page
        // is on it and its top page contains this widget, so pop() removes this page and not one
        // that covers it. With a depth of 1 this is the root page and no Back is set.
        DezPageStack *stack = DezPageStack::of(this);
        if (QPointer<WorkspacePageBack> shell = WorkspacePageBack::maybeOf(this))
            back = [shell] {
                if (shell)
                    shell->back();
            };
        else if (stack && stack->depth() > 1 && stack->topPage() && stack->topPage()->isAncestorOf(this))
            back = [held = QPointer<DezPageStack>(stack)] {
                if (held)
                    held->pop();
            };
    }
    // This lambda is not a coroutine itself. It starts the read and returns the task of
    // ownPageRefresh, which owns its arguments. Were the lambda to wait, its captures would be
    // reached through the closure, which might be gone by the time it resumed.
    m_ownView->setPage(ownPage, back, [self]() -> QCoro::Task<> {
        std::optional<QCoro::Task<>> view;
        // reloadView needs a live page, so without one the optional stays empty and ownPageRefresh
        // returns at once.
        if (self)
            view.emplace(self->reloadView());
        return ownPageRefresh(std::move(view), self ? self->m_store : nullptr);
    });
    // The notice is shown on the own profile page only; elsewhere an empty text clears one left
    // from an earlier build. In preview the sample-data label takes the place of the current
    // notice.
    m_ownView->setNotice(!ownPage ? QString() : m_store->preview() ? QStringLiteral("Preview · Sample data") : notice());
    m_ownView->refresh();
    return holdOwnView();
}

// Builds the whole account section from the view's "member", "profile" and "review" objects. The
// member status decides the top card, whether the name field appears and which button follows; the
// settings and account buttons below depend on the platform, the registration flag and the store.
// The section has no parent yet, so the caller must place it.
QWidget *NativeTools::privateProfile(const QJsonObject &data)
{
    const QJsonObject member = object(data.value(u"member"));
    const QJsonObject profile = object(data.value(u"profile"));
    const QJsonObject review = object(data.value(u"review"));
    const QString status = text(member, u"status");
    const bool registration = m_options.registration;
    QPointer self(this);

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("tools-account"));
    auto *list = new QVBoxLayout(section);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    if (status == u"pending") {
        // While a request is running the function stays empty, so the card is given no check to
        // start and a second read can't overlap the first from here.
        std::function<void()> check;
        if (!m_busy)
            check = [self] {
                if (self)
                    startDetached(checkReferral(self)); // the read's failure lives in the resource
            };
        auto *card = new ReferralReviewCard(member, profile, check);
        card->setMaximumWidth(760);
        list->addWidget(card, 0, Qt::AlignHCenter);
    } else {
        list->addWidget(new PageHeading(QStringLiteral("Your account"), QStringLiteral("A workspace that belongs to you.")));
        // The member record wins over the profile for both name and email; the profile fills in
        // only where the member has no value.
        auto *name = line(textValue(member.value(u"name"), textValue(profile.value(u"name"))), TextRole::headlineSmall,
                          "account-card-name");
        auto *email = line(textValue(member.value(u"email"), textValue(profile.value(u"email"))), TextRole::bodyMedium,
                           "account-card-email");
        auto *pill = new Pill(status.isEmpty() ? QStringLiteral("Complete setup") : status, kAccent);
        pill->setObjectName(QStringLiteral("account-card-status"));
        auto *card = new GlassCard(kitColumn({name, email, pill}, 8));
        list->addWidget(card);
    }
    list->addSpacing(20);
    // For a member who exists but is not approved, outside registration. Without a member record
    // the request form below takes the lead instead.
    if (!registration && !member.isEmpty() && status != u"approved") {
        list->addWidget(setupCard());
        list->addSpacing(16);
    }

    // The name field and what follows it, by the member record.
    bool nameShown = true;
    // Together with nameShown this gives five outcomes. No member: name and request form.
    // Approved: name and save button. Rejected: name and form, unless registration forbids
    // resubmitting, in which case neither. Pending, or an unknown status during registration:
    // neither. An unknown status outside registration: the name alone.
    enum class Step { form, save, none } step = Step::none;
    if (member.isEmpty()) {
        step = Step::form;
    } else if (status == u"approved") {
        step = Step::save;
    } else if (status == u"rejected") {
        // Compared with a real JSON true, so a missing value, 1 or the text "true" does not open
        // the form again during registration.
        if (!registration || review.value(u"canResubmit") == QJsonValue(true))
            step = Step::form;
        else
            nameShown = false;
    } else if (status == u"pending" || registration) {
        nameShown = false;
    }
    if (nameShown) {
        // m_name outlives the section, so its enabled state may be left over from an earlier build
        // and has to be set each time it is placed. show() is needed for the same reason: a kept
        // field can arrive hidden.
        m_name->setEnabled(!m_busy);
        list->addWidget(labelled(QStringLiteral("Your name"), m_name));
        m_name->show();
        list->addSpacing(16);
    }
    if (step == Step::save) {
        auto *save = button(QStringLiteral("Save name"), "account-save-name");
        connect(save, &QPushButton::clicked, this, [self] {
            if (!self)
                return;
            // The name is read at the moment of the click, not when the button was built, so what
            // was typed in between is included.
            QJsonObject body{{QStringLiteral("name"), self->m_name->text().trimmed()}};
            ActionOptions options;
            options.patch = true;
            startDetached(self->send(self, kAccountPath, body, options)); // the runner tells the outcome
        });
        // Each build makes a new button, so the member must be pointed at the latest one. The
        // request button below is treated the same way.
        m_saveButton = save;
        list->addWidget(save, 0, Qt::AlignLeft);
    } else if (step == Step::form) {
        list->addWidget(new Eyebrow(QStringLiteral("Account approval")));
        list->addWidget(line(QStringLiteral("Submit your referral account for review. You can connect it after approval and plan activation."),
                             TextRole::bodyMedium, "account-form-text"));
        list->addSpacing(12);
        list->addWidget(accountFields(true));
        list->addSpacing(16);
        auto *request = button(QStringLiteral("Request access"), "account-request");
        connect(request, &QPushButton::clicked, this, [self] {
            if (self)
                self->requestAccess();
        });
        m_requestButton = request;
        list->addWidget(request, 0, Qt::AlignLeft);
    }
    // This offer stays until checkSubmission has read the view without an error, which clears the
    // flag and rebuilds the section.
    if (registration && m_submissionUnconfirmed) {
        list->addSpacing(12);
        auto *check = button(QStringLiteral("Check submission status"), "account-check-submission");
        check->setEnabled(!m_busy);
        connect(check, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(checkSubmission(self)); // the read's failure lives in the resource
        });
        list->addWidget(check, 0, Qt::AlignLeft);
    }
    // Leaves rejected and unknown statuses, the ones that need an explanation during enrolment. A
    // reason from the review is preferred, with the administrator text as the fallback.
    if (registration && !member.isEmpty() && status != u"approved" && status != u"pending") {
        list->addSpacing(12);
        list->addWidget(line(textValue(review.value(u"reason"), QStringLiteral("Contact your administrator for a referral access review.")),
                             TextRole::bodyMedium, "account-review-reason"));
    }
    if (nativeDesktop() && m_store) {
        AccountSettingsFields fields;
        fields.dark = m_store->dark();
        fields.sounds = m_store->sounds();
        fields.voice = m_store->soundVoice();
        // The switches below act on the store alone, so they guard the store and don't need the
        // page pointer.
        QPointer<DezStore> store(m_store);
        auto *dark = new QCheckBox(QStringLiteral("Dark appearance"));
        dark->setObjectName(QStringLiteral("account-dark"));
        dark->setToolTip(QStringLiteral("Applies to your native workspace"));
        // The state is set before the signal is connected. toggleTheme flips the theme and takes
        // no value, so a signal raised by this initial setting would turn the appearance around on
        // every build of a dark workspace.
        dark->setChecked(m_store->dark());
        connect(dark, &QCheckBox::toggled, this, [store] {
            if (store)
                store->toggleTheme();
        });
        auto *sounds = new QCheckBox(QStringLiteral("Sounds"));
        sounds->setObjectName(QStringLiteral("account-sounds"));
        sounds->setToolTip(QStringLiteral("A voice says when an order is filled or a trade is closed, and when a message or a notification arrives"));
        sounds->setChecked(m_store->sounds());
        connect(sounds, &QCheckBox::toggled, this, [store](bool on) {
            if (store)
                store->setSounds(on);
        });
        list->addSpacing(16);
        list->addWidget(dark);
        list->addWidget(line(QStringLiteral("Applies to your native workspace"), TextRole::bodySmall, "account-dark-note"));
        list->addWidget(sounds);
        list->addWidget(line(QStringLiteral("A voice says when an order is filled or a trade is closed, and when a message or a notification arrives"),
                             TextRole::bodySmall, "account-sounds-note"));
        // Read once while building: the voice choice belongs to a section built with sounds on,
        // and the switch above doesn't add or remove it by itself.
        if (m_store->sounds()) {
            // Two segments, the chosen one checked.
            auto *voice = new QWidget;
            voice->setObjectName(QStringLiteral("account-voice"));
            voice->setAccessibleName(QStringLiteral("Voice"));
            auto *row = new QHBoxLayout(voice);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto *group = new QButtonGroup(voice);
            group->setExclusive(true);
            const QList<QPair<QString, QString>> parts{{QStringLiteral("English"), QStringLiteral("en")},
                                                       {QStringLiteral("ខ្មែរ"), QStringLiteral("km")}};
            for (const auto &[label, value] : parts) {
                auto *segment = new QPushButton(label);
                segment->setObjectName(QStringLiteral("account-voice-") + value);
                segment->setCheckable(true);
                // If the stored voice is neither "en" nor "km", no segment starts out checked.
                segment->setChecked(m_store->soundVoice() == value);
                group->addButton(segment);
                // A named copy, because C++17 does not let a lambda capture a structured binding.
                // The copy also outlives the local list, which is gone when the click comes.
                const QString chosen = value;
                // clicked and not toggled: in an exclusive group a choice also unchecks the other
                // segment, and toggled would report that change as well.
                connect(segment, &QPushButton::clicked, this, [store, chosen] {
                    if (store)
                        store->setSoundVoice(chosen);
                });
                row->addWidget(segment, 1);
            }
            list->addWidget(labelled(QStringLiteral("Voice"), voice));
        }
    }
    list->addSpacing(16);
    if (!registration) {
        auto *manage = button(QStringLiteral("Manage trading accounts"), "account-manage", false);
        connect(manage, &QPushButton::clicked, this, [self] {
            if (self)
                self->openPath(QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts"));
        });
        list->addWidget(manage, 0, Qt::AlignLeft);
    }
    auto *privacy = button(QStringLiteral("Privacy policy"), "account-privacy", false);
    connect(privacy, &QPushButton::clicked, this, [self] {
        if (self)
            openWorkspacePage(self, [] { return new PrivacyPolicyPage; });
    });
    list->addWidget(privacy, 0, Qt::AlignLeft);
    // Deletion needs a real signed-in account, so preview and signed-out states don't get the
    // button.
    if (m_store && m_store->signedIn() && !m_store->preview()) {
        QPointer<DezStore> store(m_store);
        auto *deletion = button(QStringLiteral("Request account deletion"), "account-deletion", false);
        connect(deletion, &QPushButton::clicked, this, [self, store] {
            // The page is created inside the function passed on, so building this section costs
            // nothing for it. Both pointers are checked at the click, since either object may have
            // gone by then.
            if (self && store)
                openWorkspacePage(self, [store] { return new AccountDeletionPage(store); });
        });
        list->addWidget(deletion, 0, Qt::AlignLeft);
    }
    // Preview changes only the wording; both labels lead to the same signOut().
    auto *leave = button(m_store && m_store->preview() ? QStringLiteral("Leave preview") : QStringLiteral("Sign out"),
                         "account-sign-out", false);
    connect(leave, &QPushButton::clicked, this, [self] {
        if (self)
            self->signOut();
    });
    list->addWidget(leave, 0, Qt::AlignLeft);
    return section;
}

// Returns the fields in the order they are shown, without a column, so a caller can lay them out
// itself. The broker box is new each time, while the referral card, login, server picker and note
// are kept members that carry their contents from one build to the next.
QList<QWidget *> NativeTools::accountFieldList(bool showReferral)
{
    QPointer self(this);
    auto *brokers = new QComboBox;
    brokers->setObjectName(QStringLiteral("account-broker"));
    brokers->setAccessibleName(QStringLiteral("Broker"));
    for (const auto &[name, servers] : mt5Servers())
        brokers->addItem(name);
    // findText gives -1 for a broker that is not in the list, and the max turns that into 0, the
    // first entry. The display falls back this way while m_broker itself keeps its value.
    brokers->setCurrentIndex(std::max(0, brokers->findText(m_broker)));
    brokers->setEnabled(!m_busy);
    // activated is sent only for a choice by the user, so the setCurrentIndex above doesn't call
    // chooseBroker during the build.
    connect(brokers, &QComboBox::activated, this, [self, brokers](int index) {
        if (self)
            self->chooseBroker(brokers->itemText(index));
    });
    QList<QWidget *> fields{labelled(QStringLiteral("Broker"), brokers)};
    if (showReferral) {
        // Created on first need and reused afterwards. A reused card still has the broker and
        // enabled state of its last build, which is why both are set again below even for a new
        // one.
        if (!m_referral)
            m_referral = new BrokerReferralCard(m_broker, !m_busy);
        m_referral->setBroker(m_broker);
        m_referral->setCardEnabled(!m_busy);
        m_referral->show();
        fields << m_referral;
    }
    m_login->show();
    fields << labelled(QStringLiteral("MT5 account number"), m_login);
    // The picker must follow the broker shown in the box above, so it receives m_broker on every
    // build before it is displayed.
    m_serverPicker->setBroker(m_broker);
    m_serverPicker->setEnabled(!m_busy);
    m_serverPicker->show();
    fields << m_serverPicker;
    m_note->show();
    fields << labelled(QStringLiteral("Referral details · optional"), m_note);
    return fields;
}

QWidget *NativeTools::accountFields(bool showReferral)
{
    return kitColumn(accountFieldList(showReferral), 16);
}

// Sends the form either as a first request or as a resubmission. The only difference is the
// existing member record: if there is one, "action" and, where known, its time of change are added
// to the same five fields.
void NativeTools::requestAccess()
{
    const QJsonObject member = viewMember();
    QJsonObject body{{QStringLiteral("name"), m_name->text().trimmed()},
                     {QStringLiteral("broker"), m_broker},
                     {QStringLiteral("tradingAccount"), m_login->text().trimmed()},
                     {QStringLiteral("server"), m_serverPicker->text().trimmed()},
                     {QStringLiteral("note"), m_note->text().trimmed()}};
    if (!member.isEmpty()) {
        body.insert(QStringLiteral("action"), QStringLiteral("resubmit"));
        // The value is passed back exactly as it was received, and the key is left out altogether
        // when the record has none, so no null is sent in its place.
        if (member.contains(u"updated_at"))
            body.insert(QStringLiteral("updatedAt"), member.value(u"updated_at"));
    }
    startDetached(send(QPointer(this), kAccountPath, body, {})); // the runner tells the outcome
}

// Called with a live page, because self is used before the first wait. Afterwards only the store
// is needed, so the answer is still recorded if the page closes during the read.
QCoro::Task<> NativeTools::checkReferral(QPointer<NativeTools> self)
{
    QPointer<DezStore> store = self->m_store;
    // The key is taken before the wait, while the page that knows it is certain to exist.
    const QString key = self->viewKey();
    auto reading = self->reloadView();
    co_await std::move(reading);
    if (!store)
        co_return;
    const auto &data = store->resource(key)->data();
    if (data) {
        // The fresh member record goes to the store and the whole answer is copied to the
        // "account" resource, so readers of either see the result of the check. Without data
        // neither is touched.
        store->setMemberRecord(object(data->value(u"member")));
        store->updateResource(QStringLiteral("account"), *data);
    }
}

QCoro::Task<> NativeTools::checkSubmission(QPointer<NativeTools> self)
{
    QPointer<DezStore> store = self->m_store;
    // Leaves a running request undisturbed: checking now could clear the unconfirmed state that
    // belongs to it.
    if (!store || self->m_busy)
        co_return;
    const QString key = self->viewKey();
    auto reading = self->reloadView();
    co_await std::move(reading);
    if (!self || !store)
        co_return;
    const auto resource = store->resource(key);
    // Data alone is not enough, as a resource is asked for its data and its error separately. Only
    // data without an error settles the question; otherwise the flag and the notice stay and the
    // check can be repeated.
    if (resource->data() && !resource->error()) {
        self->m_submissionUnconfirmed = false;
        self->m_notice.reset();
        self->rebuild(true);
    }
}

// --- MT5 connection ---

QWidget *NativeTools::connectionSection(const QJsonObject &data)
{
    QPointer self(this);
    const QJsonObject slot = slotEntry(m_store);
    const QJsonObject connectionView = object(data.value(u"connection"));
    const auto resource = m_store->resource(viewKey());
    // Tells whether the view was loaded again since the connect snapshot was taken. With a
    // snapshot of 10:00:00, a load time of 10:00:00 gives false and 10:00:05 gives true. No
    // snapshot counts as new, and a resource that was never loaded is compared as an invalid date.
    const bool newAnswer = !m_connectSnapshot || resource->loadedAt().value_or(QDateTime()) != *m_connectSnapshot;
    // The one place where view, slot, selected account and sent state are combined. The rest of
    // the section mostly asks c what to show, so a change of rule there affects several blocks
    // here at once.
    const Mt5Connection c = Mt5Connection::read(data, slot, selectedTradingAccount(m_store), m_connectSent, newAnswer);
    const bool desktop = nativeDesktop();

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("tools-connection"));
    auto *list = new QVBoxLayout(section);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    if (desktop)
        list->addWidget(new DesktopPageIntro(QStringLiteral("Your broker connection."),
                                             QStringLiteral("Saved sign-in, verified account data and the next setup action.")));
    else
        list->addWidget(new PageHeading(QStringLiteral("Connect your account"),
                                        QStringLiteral("Your approved MT5 account, securely connected to Dez.")));
    list->addSpacing(12);
    list->addWidget(setupCard());
    list->addSpacing(12);

    auto *pill = new Pill(c.stateLabel, kAccent);
    pill->setObjectName(QStringLiteral("mt5-state"));
    auto *status = new GlassCard(kitColumn({pill, line(c.title, TextRole::headlineSmall, "mt5-title"),
                                            line(c.serverLine, TextRole::bodyMedium, "mt5-server"),
                                            line(c.note, TextRole::bodySmall, "mt5-note")},
                                           8));
    status->setObjectName(QStringLiteral("mt5-status-card"));
    if (desktop)
        list->addWidget(new DesktopFullWidth(new DesktopSplitPane(status, connectionReadiness(connectionView, slot), 340)));
    else
        list->addWidget(status);
    list->addSpacing(20);

    // Once a connect was sent and the sign-in is saved, the status card tells the outcome, so an
    // older notice is dropped from the page.
    if (m_notice && !(m_connectSent && c.savedLogin)) {
        auto *notice = new GlassCard(line(*m_notice, TextRole::bodyMedium, "mt5-notice"));
        list->addWidget(notice);
        list->addSpacing(12);
    }
    // Progress takes the place of the password form and never stands beside it. While busy there
    // is just the progress line; afterwards the refresh button appears until the setup state is
    // "ready", with a hint to check first if no sign-in has been saved.
    if ((m_connectSent || c.savedLogin) && !c.formShown) {
        if (m_busy) {
            list->addWidget(line(QStringLiteral("Submitting secure sign-in…"), TextRole::bodyMedium, "mt5-progress"));
        } else {
            if (!c.savedLogin)
                list->addWidget(line(QStringLiteral("Check saved setup progress before trying again."), TextRole::bodyMedium,
                                     "mt5-progress"));
            if (text(data, u"setupState") != u"ready") {
                auto *refresh = button(QStringLiteral("Refresh setup status"), "mt5-refresh", false);
                connect(refresh, &QPushButton::clicked, this, [self] {
                    if (self)
                        self->loadView(true);
                });
                list->addWidget(refresh, 0, Qt::AlignLeft);
            }
        }
        list->addSpacing(12);
    }
    const QString problem = text(data, u"loginProblem");
    if (!problem.isEmpty()) {
        list->addWidget(new GlassCard(line(problem, TextRole::bodyMedium, "mt5-login-problem")));
        list->addSpacing(12);
    }
    if (data.value(u"canChangeServer") == QJsonValue(true)) {
        auto *servers = new QComboBox;
        servers->setObjectName(QStringLiteral("mt5-trading-server"));
        servers->setAccessibleName(QStringLiteral("Full MT5 trading server"));
        // A choice made earlier wins over the server line of the view, so it is still selected
        // after the rebuild it caused.
        const QString shown = m_serverChoice->text().isEmpty() ? c.serverLine : m_serverChoice->text();
        for (const QJsonValue &v : data.value(u"tradingServers").toArray()) {
            const QString name = textValue(v, QString());
            if (!name.isEmpty())
                servers->addItem(name);
        }
        // Guarantees that the shown server is in the box, so findText below can't return -1. With
        // "A" and "B" listed and "X" shown, the box holds X, A, B and selects index 0.
        if (servers->findText(shown) < 0)
            servers->insertItem(0, shown);
        servers->setCurrentIndex(servers->findText(shown));
        servers->setEnabled(!m_busy);
        connect(servers, &QComboBox::activated, this, [self, servers](int index) {
            if (!self)
                return;
            // The text is copied into m_serverChoice before the rebuild, which replaces this box.
            // The rebuild is what updates the label of the button below.
            self->m_serverChoice->setText(servers->itemText(index));
            self->rebuild(true);
        });
        list->addWidget(labelled(QStringLiteral("Full MT5 trading server"), servers));
        list->addWidget(line(QStringLiteral("Copy the exact server from your MT5 account or broker’s account card. Your account number, referral, payment and slot stay saved."),
                             TextRole::bodySmall, "mt5-server-help"));
        // This decides the label only. correctServer compares the choice with the view again when
        // clicked; an empty choice means a retry with the same server.
        const bool change = !m_serverChoice->text().isEmpty() && m_serverChoice->text() != c.server;
        auto *correct = button(change ? QStringLiteral("Use selected trading server") : QStringLiteral("Retry sign-in setup"),
                               "mt5-correct");
        correct->setEnabled(!m_busy);
        connect(correct, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(correctServer(self)); // the runner tells the outcome
        });
        list->addWidget(correct, 0, Qt::AlignLeft);
        list->addSpacing(16);
    }
    if (c.formShown) {
        m_password->setEnabled(true);
        m_password->show();
        list->addWidget(labelled(QStringLiteral("MT5 trading password"), m_password));
        list->addWidget(line(QStringLiteral("Sent securely to Dez. Never saved on this device."), TextRole::bodySmall,
                             "mt5-password-help"));
        auto *consent = new QCheckBox(QStringLiteral("I authorize Dez’s secure broker connection service for this approved account."));
        consent->setObjectName(QStringLiteral("mt5-consent"));
        // Set before connecting toggled. The handler below schedules a rebuild, so a signal from
        // this line would make each build cause the next one.
        consent->setChecked(m_consent);
        connect(consent, &QCheckBox::toggled, this, [self](bool on) {
            if (!self)
                return;
            self->m_consent = on;
            self->followTyping();
            // The rebuild replaces the very checkbox whose signal is being handled, so it waits
            // until control is back in the event loop. Passing self as the context cancels the
            // call if the page is destroyed first.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild(); // the reconnect button follows the consent
            });
        });
        list->addSpacing(8);
        list->addWidget(consent);
        auto *connectButton = button(QStringLiteral("Connect securely"), "mt5-connect");
        // Copied out because c is a local of this build, while the click comes later.
        const QString retryId = c.retrySetupId;
        const bool again = c.credentialsAgain;
        connect(connectButton, &QPushButton::clicked, this, [self, retryId, again] {
            if (self)
                self->connectSecurely(retryId, again);
        });
        m_connectButton = connectButton;
        list->addSpacing(8);
        list->addWidget(connectButton, 0, Qt::AlignLeft);
        list->addSpacing(12);
    }
    if (!c.ownProvider && c.savedLogin) {
        auto *reconnect = button(QStringLiteral("Reconnect saved account"), "mt5-reconnect", false);
        // Consent is required here although no password is asked for. The body below always says
        // "consent": true, so this enabled state is what keeps it truthful, and the rebuild after
        // a consent change keeps it current.
        reconnect->setEnabled(!m_busy && m_consent);
        // Fixed while building, so the button sends the account that was displayed with it.
        const QJsonObject body{{QStringLiteral("action"), QStringLiteral("reconnect")},
                               {QStringLiteral("broker"), c.broker},
                               {QStringLiteral("login"), c.login},
                               {QStringLiteral("server"), c.server},
                               {QStringLiteral("consent"), true}};
        connect(reconnect, &QPushButton::clicked, this, [self, body] {
            if (self)
                startDetached(self->send(self, kMt5Path, body, {})); // the runner tells the outcome
        });
        list->addWidget(reconnect, 0, Qt::AlignLeft);
        list->addSpacing(12);
    }
    if (c.canDisconnect) {
        auto *disconnectButton = button(QStringLiteral("Disconnect account"), "mt5-disconnect", false);
        disconnectButton->setEnabled(!m_busy);
        connect(disconnectButton, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(disconnect(self)); // the runner tells the outcome
        });
        list->addWidget(disconnectButton, 0, Qt::AlignLeft);
    }
    return section;
}

// Starts a connection with the typed password. It returns silently when busy, without consent or
// with an empty password, so it can be called without checking these first.
void NativeTools::connectSecurely(const QString &retrySetupId, bool credentialsAgain)
{
    if (m_busy || !m_consent || m_password->text().isEmpty())
        return;
    // A request id is kept across repeated attempts and renewed only for a new start. If "a" was
    // retried last, another "a" keeps the id, while "b" gets a new one and is remembered. An empty
    // setup id keeps it as well, unless the credentials have to be entered again, which always
    // renews it.
    if (credentialsAgain || (!retrySetupId.isEmpty() && retrySetupId != m_retriedSetupId.value_or(QString()))) {
        m_requestId = controlRequestId();
        m_retriedSetupId = retrySetupId;
    }
    const QJsonObject data = viewData();
    // Read again at the click, as the view may have changed since the button was built. Here the
    // answer is passed as new without looking at the snapshot.
    const Mt5Connection c = Mt5Connection::read(data, slotEntry(m_store), selectedTradingAccount(m_store), m_connectSent, true);
    // Must be filled before the password field is cleared, since it takes the text from there.
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("connect")},
                     {QStringLiteral("broker"), c.broker},
                     {QStringLiteral("login"), c.login},
                     {QStringLiteral("server"), c.server},
                     {QStringLiteral("password"), m_password->text()},
                     {QStringLiteral("requestId"), m_requestId},
                     {QStringLiteral("instrument"), QStringLiteral("XAUUSD")},
                     {QStringLiteral("consent"), true}};
    // The typed password lives in the request alone: never in the page, a view or a retry.
    m_password->clear();
    startDetached(send(QPointer(this), kMt5Path, std::move(body), {})); // the runner tells the outcome
}

// Asks first, then sends either a new server or a retry of the same one. It reads self before the
// first wait, so the caller must pass a live page.
QCoro::Task<> NativeTools::correctServer(QPointer<NativeTools> self)
{
    // View and choice are taken before the question is shown. The request then matches what was on
    // the page at the click, even if the view is reloaded while the dialog is open.
    const QJsonObject data = self->viewData();
    const QString viewServer = text(data, u"server");
    const QString chosen = self->m_serverChoice->text();
    auto asking = confirmAction(self, QStringLiteral("Correct MT5 sign-in?"),
                                QStringLiteral("Dez will remove only this unfinished setup before reconnecting. Enter the correct MT5 password afterwards. Broker trades stay untouched."),
                                QStringLiteral("Continue"));
    const bool confirmed = co_await std::move(asking);
    // The page may be closed while the dialog waits, so self is tested together with the answer.
    if (!self || !confirmed)
        co_return;
    // With "A" in the view and "B" chosen, change_server goes out with previousServer "A" and
    // server "B". With no choice, or "A" chosen again, it is retry_login and both fields hold "A".
    const bool change = !chosen.isEmpty() && chosen != viewServer;
    QJsonObject body{{QStringLiteral("action"), change ? QStringLiteral("change_server") : QStringLiteral("retry_login")},
                     {QStringLiteral("login"), text(data, u"login")},
                     {QStringLiteral("previousServer"), viewServer},
                     {QStringLiteral("server"), change ? chosen : viewServer},
                     {QStringLiteral("confirm"), true}};
    auto sending = run(self, kMt5Path, std::move(body), {});
    co_await std::move(sending);
    if (!self)
        co_return;
    // The choice has served its purpose once the request has ended. Clearing it before the rebuild
    // makes the box show the view's server line again.
    self->m_serverChoice->clear();
    self->rebuild(true);
}

// In this class the name hides QObject::disconnect, so code here that wants to cut a signal
// connection has to write QObject::disconnect in full.
QCoro::Task<> NativeTools::disconnect(QPointer<NativeTools> self)
{
    auto asking = confirmAction(self, QStringLiteral("Disconnect account?"),
                                QStringLiteral("This affects the hosted connection and bots. Dez checks existing broker exposure before allowing disconnection."),
                                QStringLiteral("Disconnect"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // Nothing touches the page after this request, so there is no further check of self behind the
    // wait.
    auto sending = run(self, kMt5Path, QJsonObject{{QStringLiteral("action"), QStringLiteral("disconnect")}}, {});
    co_await std::move(sending);
}

// Shows four facts from the connection and slot data, then two buttons. It only reads what it is
// given and sends nothing; both buttons go through setupAction, like the links of the setup card.
QWidget *NativeTools::connectionReadiness(const QJsonObject &connection, const QJsonObject &slot)
{
    const auto row = [](const QString &label, const QString &value, const char *name) {
        auto *valueText = line(value, TextRole::titleSmall, name);
        valueText->setWeight(700);
        return kitColumn({line(label, TextRole::labelSmall, "evidence-label"), valueText}, 2);
    };
    // Both numbers are optional, so a missing value stays distinct from 0. Without a check time
    // the row says "Awaiting verification" instead of showing a date.
    const std::optional<double> checked = number(connection.value(u"checkedAt"));
    // A missing count and 0 lead to the same text, "Review Trading Bots"; from 1 upwards the
    // engine counts as installed.
    const std::optional<double> engines = number(slot.value(u"engines"));
    QList<QWidget *> rows{
        row(QStringLiteral("Saved sign-in"),
            connection.value(u"savedLogin") == QJsonValue(true) ? QStringLiteral("Saved securely") : QStringLiteral("Not submitted"),
            "evidence-saved"),
        row(QStringLiteral("Account data"), connectionStateLabel(connection.value(u"state")), "evidence-data"),
        row(QStringLiteral("Last verified snapshot"),
            checked ? membershipDate(connection.value(u"checkedAt")) : QStringLiteral("Awaiting verification"),
            "evidence-snapshot"),
        row(QStringLiteral("Hosted engine"),
            engines && *engines > 0 ? QStringLiteral("Installation confirmed") : QStringLiteral("Review Trading Bots"),
            "evidence-engine"),
    };
    rows << new Hairline
         << line(QStringLiteral("Account connection does not enable automatic trading. Each strategy needs its own connector checks and risk review."),
                 TextRole::bodySmall, "evidence-note");
    QPointer self(this);
    auto *details = button(QStringLiteral("Account details & progress"), "evidence-accounts", false);
    connect(details, &QPushButton::clicked, this, [self] {
        if (self)
            self->setupAction(QStringLiteral("/app/accounts"));
    });
    auto *bots = button(QStringLiteral("Review Bot readiness"), "evidence-bots", false);
    connect(bots, &QPushButton::clicked, this, [self] {
        if (self)
            self->setupAction(QStringLiteral("/app/bots"));
    });
    rows << details << bots;
    auto *card = new GlassCard(kitColumn(rows, 10));
    card->setObjectName(QStringLiteral("mt5-evidence"));
    return card;
}

} // namespace dez
