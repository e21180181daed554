/*
 * Builds the page for sign-in, sign-up and password recovery and opens it on a page stack.
 * Handlers change the flags m_sent, m_recovery and m_signUp and then call refresh(), which writes
 * the matching words and visibility into the widgets. submit() checks the fields and needs the
 * settings from readSettings() and, where these ask for it, a token from the challenge widget,
 * which renewChallenge() replaces after a request. A successful sign-in pops the page with true,
 * which pushSignIn() turns into its answer; installTicketSignIn() offers this to the ticket and
 * the shell.
 */
#include "kelvaro_dez_next/signin/workspace_auth_page.h"

#include "kelvaro_dez_next/signin/auth_field.h"
#include "kelvaro_dez_next/signin/busy_circle.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/workspace_sign_in.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "kelvaro_workspace/ui/shell/welcome_scene.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez::workspace {

namespace {
constexpr char32_t kPersonIcon = 0xE7FD;
constexpr char32_t kMailIcon = 0xE158;
constexpr char32_t kLockIcon = 0xE897;
constexpr char32_t kShownIcon = 0xE8F4;
constexpr char32_t kHiddenIcon = 0xE8F5;
constexpr char32_t kArrowIcon = 0xE5C8;
constexpr char32_t kShieldIcon = 0xE32A;
constexpr char32_t kLightIcon = 0xE518;
constexpr char32_t kDarkIcon = 0xE51C;
constexpr char32_t kBackIcon = 0xE5C4;

const QString kSignIn = QStringLiteral("/api/auth/sign-in/email");
const QString kSignUp = QStringLiteral("/api/auth/sign-up/email");
const QString kReset = QStringLiteral("/api/auth/request-password-reset");

QPushButton *button(const QString &text, KitButtonLook look, QWidget *parent)
{
    auto *created = new QPushButton(text, parent);
    setKitButtonLook(created, look);
    created->setCursor(Qt::PointingHandCursor);
    return created;
}

bool validEmailText(const QString &email)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[^\\s@]+")));
    return pattern.match(email).hasMatch();
}
} // namespace

bool AuthPage::wideArrangement(QSize available, int keyboardInset)
{
    // Adding the inset back gives the height as it is without an on-screen keyboard, so that
    // opening one does not change the arrangement: 1000 by 400 with an inset of 250 counts as 650
    // high and stays wide. A negative inset counts as zero.
    return available.width() >= 980 && available.height() + qMax(0, keyboardInset) >= 600;
}

AuthPage::AuthPage(DezStore *store, AuthPageOptions options, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("workspace-auth-page"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *backdrop = new Aurora(nullptr, this);
    page->addWidget(backdrop);
    auto *screen = new QVBoxLayout(backdrop);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);

    // App bar: back, the title, and the appearance toggle.
    auto *bar = new QWidget(backdrop);
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    auto *back = button(QString(), KitButtonLook::text, bar);
    back->setObjectName(QStringLiteral("auth-back"));
    back->setIcon(glyphIcon(kBackIcon, 22, dezThemeOf(this).textColour(), IconFont::material));
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [this] {
        // On a page outside any page stack the button does nothing.
        if (DezPageStack *stack = DezPageStack::of(this))
            stack->pop();
    });
    barRow->addWidget(back);
    auto *title = new DezText(QStringLiteral("Kelvaro Dez"), TextStyle{18, 600}, bar);
    title->setFit(DezText::Fit::elide);
    barRow->addWidget(title, 1);
    m_theme = button(QString(), KitButtonLook::text, bar);
    m_theme->setObjectName(QStringLiteral("auth-theme"));
    connect(m_theme, &QPushButton::clicked, this, [this] {
        // The button's icon and tooltip depend on the store's theme, so refresh() has to come
        // after the change.
        m_store->toggleTheme();
        refresh();
    });
    barRow->addWidget(m_theme);
    screen->addWidget(bar);

    auto *body = new QWidget(backdrop);
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(18, 12, 18, 12);
    auto *inner = new QWidget(body);
    inner->setMaximumWidth(1120);
    centre->addWidget(inner, 1, Qt::AlignHCenter);
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(40);
    screen->addWidget(body, 1);

    // The welcome column of the wide arrangement.
    auto *welcome = new QWidget;
    auto *welcomeColumn = new QVBoxLayout(welcome);
    welcomeColumn->setContentsMargins(0, 24, 0, 24);
    welcomeColumn->setSpacing(14);
    welcomeColumn->addWidget(new Eyebrow(QStringLiteral("YOUR PRIVATE WORKSPACE"), welcome));
    welcomeColumn->addWidget(new DezText(QStringLiteral("A place for your\nnext move."), TextStyle{40, 700, -0.8, 1.1}, welcome));
    welcomeColumn->addWidget(new DezText(QStringLiteral("Your accounts, charts and trading tools.\nConnected wherever you work."),
                                         TextStyle{16, 400, 0, 1.45, true}, welcome));
    welcomeColumn->addWidget(new OnboardingScene(0, welcome));
    welcomeColumn->addStretch();
    m_welcome = transparentScrollArea(welcome, inner);
    m_welcome->setObjectName(QStringLiteral("auth-welcome-column"));
    m_row->addWidget(m_welcome, 1);

    // The content: logo, steps, headings and the form.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("auth-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(14);
    auto *logo = new QLabel(content);
    logo->setFixedSize(40, 40);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png"))));
    logo->setAccessibleName(QStringLiteral("Kelvaro Dez"));
    column->addWidget(logo, 0, Qt::AlignLeft);
    m_pills = new QWidget(content);
    auto *pillRow = new QHBoxLayout(m_pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    pillRow->addWidget(new Pill(QStringLiteral("1 · Create"), argb(0xFF2864ED), 0, m_pills));
    pillRow->addWidget(new Pill(QStringLiteral("2 · Verify"), argb(0xFF8157C8), 0, m_pills));
    pillRow->addWidget(new Pill(QStringLiteral("3 · Set up"), argb(0xFF087D74), 0, m_pills));
    pillRow->addStretch();
    column->addWidget(m_pills);
    m_eyebrow = new DezText(QString(), TextStyle{12, 700, 1.2}, content);
    m_eyebrow->setObjectName(QStringLiteral("auth-eyebrow"));
    m_eyebrow->setColour(argb(0xFF2864ED), true);
    column->addWidget(m_eyebrow);
    m_heading = new DezText(QString(), TextStyle{30, 700, -0.5, 1.15}, content);
    m_heading->setObjectName(QStringLiteral("auth-heading"));
    column->addWidget(m_heading);
    m_lead = new DezText(QString(), TextStyle{15, 400, 0, 1.45, true}, content);
    m_lead->setObjectName(QStringLiteral("auth-lead"));
    column->addWidget(m_lead);
    m_returnButton = button(QStringLiteral("Return to sign in"), KitButtonLook::filled, content);
    // All three flags have to fall: mode() looks at m_sent first and at m_recovery next, so one
    // left set would bring up another form.
    connect(m_returnButton, &QPushButton::clicked, this, [this] {
        m_sent = false;
        m_signUp = false;
        m_recovery = false;
        refresh();
    });
    column->addWidget(m_returnButton);

    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    m_name = new AuthField(QStringLiteral("Full name"), kPersonIcon, 80, true, form);
    m_name->edit()->setObjectName(QStringLiteral("auth-name"));
    formColumn->addWidget(m_name);
    m_email = new AuthField(QStringLiteral("Email address"), kMailIcon, 32767, false, form);
    m_email->edit()->setObjectName(QStringLiteral("auth-email"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    formColumn->addWidget(m_email);
    m_password = new AuthField(QStringLiteral("Password"), kLockIcon, 128, true, form);
    QLineEdit *password = m_password->edit();
    password->setObjectName(QStringLiteral("auth-password"));
    password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Starts without an icon or a text; refresh() sets both from m_passwordHidden.
    m_reveal = password->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(m_reveal, &QAction::triggered, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        refresh();
    });
    formColumn->addWidget(m_password);
    // Return leads from name to email to password and submits from the last field shown, which in
    // recovery is the email, as the password is hidden there.
    connect(m_name->edit(), &QLineEdit::returnPressed, this, [this] { m_email->edit()->setFocus(); });
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] {
        if (m_recovery)
            startDetached(submit()); // the outcome shows on the page
        else
            m_password->edit()->setFocus();
    });
    connect(password, &QLineEdit::returnPressed, this, [this] { startDetached(submit()); });
    m_forgot = button(QStringLiteral("Forgot password?"), KitButtonLook::text, form);
    // Offered in sign-in mode only, so recovery begins with m_signUp false.
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        m_recovery = true;
        refresh();
    });
    formColumn->addWidget(m_forgot, 0, Qt::AlignRight);
    // Keeps the challenge's place between the link above and the error text; it stays empty until
    // renewChallenge() adds a widget.
    m_challengeHolder = new QVBoxLayout;
    m_challengeHolder->setContentsMargins(0, 0, 0, 0);
    formColumn->addLayout(m_challengeHolder);
    m_errorText = new DezText(QString(), TextStyle{13, 500}, form);
    m_errorText->setObjectName(QStringLiteral("auth-error"));
    m_errorText->setColour(argb(0xFFC3465B), true);
    formColumn->addWidget(m_errorText);
    // The button and the busy circle share this row, and refresh() shows one of them at a time.
    auto *mainRow = new QHBoxLayout;
    m_main = button(QString(), KitButtonLook::filled, form);
    m_main->setObjectName(QStringLiteral("auth-submit"));
    m_main->setIcon(glyphIcon(kArrowIcon, 18, Qt::white, IconFont::material));
    connect(m_main, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    mainRow->addWidget(m_main, 1);
    m_mainBusy = new BusyCircle(20, argb(0xFF2864ED), form);
    mainRow->addWidget(m_mainBusy, 0, Qt::AlignCenter);
    formColumn->addLayout(mainRow);
    m_toggle = button(QString(), KitButtonLook::text, form);
    m_toggle->setObjectName(QStringLiteral("auth-toggle"));
    connect(m_toggle, &QPushButton::clicked, this, &AuthPage::toggleSignUp);
    formColumn->addWidget(m_toggle);
    auto *secureRow = new QHBoxLayout;
    secureRow->setSpacing(6);
    auto *shield = new DezIcon(kShieldIcon, 16, IconFont::material, form);
    shield->setColour(argb(0xFF2864ED), true);
    secureRow->addWidget(shield);
    secureRow->addWidget(new DezText(QStringLiteral("Encrypted session • Private by default"), TextStyle{12, 400, 0, 0, true}, form), 1);
    formColumn->addLayout(secureRow);
    m_card = new GlassCard(form, content);
    column->addWidget(m_card);
    column->addStretch();
    auto *contentScroll = transparentScrollArea(content, inner);
    contentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = contentScroll;
    m_row->addWidget(m_content);

    // With no settings read yet this creates no challenge; readSettings() calls it again when its
    // request has ended.
    renewChallenge();
    arrange();
    refresh();
    startDetached(readSettings()); // a failure shows as the error text
}

AuthPage::Mode AuthPage::mode() const
{
    // The order decides: m_recovery or m_signUp is still set when a request ends with m_sent, and
    // the inbox message has to win over the form that led to it.
    if (m_sent)
        return Mode::sent;
    if (m_recovery)
        return Mode::recovery;
    return m_signUp ? Mode::signUp : Mode::signIn;
}

bool AuthPage::setting(const char *key) const
{
    // Only the JSON value true counts. A missing key, the text "true" or the number 1 reads as
    // false, and so does every key while no settings are held.
    return m_settings && m_settings->value(QLatin1String(key)) == QJsonValue(true);
}

QCoro::Task<> AuthPage::readSettings()
{
    // The page may be closed while the request runs; self is tested before the answer or the error
    // is stored.
    QPointer self(this);
    try {
        auto reading = m_store->api()->get(QStringLiteral("/api/mobile/auth-settings"));
        const QJsonObject answer = co_await std::move(reading);
        if (!self)
            co_return;
        // Set by a successful answer only. After a failure m_settings keeps what it had, and if
        // that is nothing, the next submit() reads again.
        m_settings = answer;
    } catch (const Failure &failure) {
        if (!self)
            co_return;
        m_error = failure.sentence();
    }
    // The settings decide whether a challenge is needed at all, so it is built anew before the
    // page is redrawn.
    renewChallenge();
    refresh();
}

bool AuthPage::validate()
{
    bool valid = true;
    // A field that is not shown has its error cleared and cannot make the form invalid. The checks
    // do not stop at the first error, so the user sees all of them at once.
    const auto check = [&valid](AuthField *field, bool shown, const QString &error) {
        field->setError(shown ? error : QString());
        valid = valid && (!shown || error.isEmpty());
    };
    // Has to agree with the condition under which refresh() shows the field; otherwise a hidden
    // field could block the form without a visible reason.
    const bool nameShown = m_signUp && !m_recovery;
    check(m_name, nameShown, m_name->text().trimmed().isEmpty() ? QStringLiteral("Enter your name") : QString());
    // Checked without the spaces around it, just as submit() sends it.
    check(m_email, true, validEmailText(m_email->text().trimmed()) ? QString() : QStringLiteral("Enter a valid email address"));
    QString passwordError;
    // The length rule is for new passwords only: 11 characters are refused at sign-up, yet an
    // existing account with a shorter password can still sign in. Spaces count, since the password
    // is not trimmed.
    if (m_signUp && m_password->text().size() < 12)
        passwordError = QStringLiteral("Use at least 12 characters");
    else if (!m_signUp && m_password->text().isEmpty())
        passwordError = QStringLiteral("Enter your password");
    // In recovery the sentence worked out above is dropped here, because the field is hidden.
    check(m_password, !m_recovery, passwordError);
    return valid;
}

QCoro::Task<> AuthPage::submit()
{
    // A second call during a running request ends here, before validate() could change the errors
    // on the fields.
    if (m_busy || !validate())
        co_return;
    // Closing the page destroys it while a request may still be running, so after a wait members
    // are used only if self still holds.
    QPointer self(this);
    // Without settings it is not known whether a challenge is required, so nothing is sent. They
    // are read again, and the user has to submit once more.
    if (!m_settings) {
        m_error = QStringLiteral("Connect to the internet to prepare secure sign-in.");
        refresh();
        auto reading = readSettings();
        co_await std::move(reading);
        co_return;
    }
    // The token arrives through the challenge's signal, and an empty one means not solved yet or
    // withdrawn by a retry.
    if (setting("verificationRequired") && m_token.isEmpty()) {
        m_error = QStringLiteral("Complete the security verification below.");
        refresh();
        co_return;
    }
    // Only the end of this method clears the flag. A new early return below this line would leave
    // the fields disabled and the busy circle showing.
    m_busy = true;
    m_error.clear();
    refresh();
    // The copies are made before the first wait, so a later change of the field or of m_token does
    // not reach this attempt.
    const QString email = m_email->text();
    const QString token = m_token;
    DezApi *api = m_store->api();
    bool accepted = false;
    try {
        // An accepted request leads to the inbox message in any case, whose words leave open
        // whether the address has an account.
        if (m_recovery) {
            auto asking = api->authenticate(kReset,
                                            QJsonObject{{QStringLiteral("email"), email.trimmed()},
                                                        {QStringLiteral("redirectTo"), QString(api->origin() + QStringLiteral("/reset-password"))}},
                                            token);
            co_await std::move(asking);
            if (self)
                m_sent = true;
        } else {
            // Read again after the wait, so the kind of request is fixed here for the whole
            // attempt.
            const bool signUp = m_signUp;
            QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                             {QStringLiteral("password"), m_password->text()},
                             {QStringLiteral("rememberMe"), true}};
            if (signUp)
                body.insert(QStringLiteral("name"), m_name->text().trimmed());
            auto sending = api->authenticate(signUp ? kSignUp : kSignIn, body, token);
            co_await std::move(sending);
            if (!self)
                co_return;
            // Cleared once the server has accepted it, before the steps that may still fail. If
            // the request itself fails, the text stays in the field to be corrected.
            m_password->edit()->clear();
            // The account still waits for its email to be confirmed, so the attempt ends with the
            // inbox message and signedIn is not sent.
            if (signUp && setting("emailVerificationRequired")) {
                m_sent = true;
            } else {
                const std::shared_ptr<const DezSession> session = api->session();
                // The request may succeed without giving a session; there is then nothing to hand
                // to the store.
                if (!session)
                    throw DezApiError(QStringLiteral("Your account is ready. Please verify your email, then sign in."));
                auto accepting = m_store->acceptSession(*session, email);
                co_await std::move(accepting);
                // Set after the store has taken the session, so a failure in acceptSession() keeps
                // signedIn from being sent.
                accepted = true;
            }
        }
    } catch (const Failure &failure) {
        if (self)
            m_error = failure.sentence();
    }
    if (!self)
        co_return;
    // The page is brought to rest before signedIn goes out, because the slot connected in
    // pushSignIn() pops it from its stack.
    m_busy = false;
    // Needed after a failure as well: the token went out with this attempt, and the next one has
    // to get its own.
    renewChallenge();
    refresh();
    // The desktop has no autofill store; the password is not kept anywhere after this.
    if (accepted)
        Q_EMIT signedIn();
}

void AuthPage::toggleSignUp()
{
    // From recovery this leads to sign-up and not back to sign-in, since m_signUp is false there;
    // the button's text in refresh() says the same.
    m_signUp = !m_signUp;
    m_recovery = false;
    m_error.clear();
    // A token solved for one form is not carried over to the other.
    renewChallenge();
    refresh();
}

void AuthPage::renewChallenge()
{
    // Cleared even if no new challenge follows, so a token never outlives the widget it came from.
    m_token.clear();
    // Counts every call, including those that create no widget, so each challenge gets an object
    // name of its own, though numbers may be skipped.
    ++m_challengeKey;
    // Deleted at once and not by deleteLater(), so the old widget can send no more tokens and has
    // left the layout before the new one is added.
    if (m_challenge)
        delete m_challenge.data();
    if (!setting("verificationRequired"))
        return;
    m_challenge = new WindowsVerification(m_options.challengeViews, m_options.challengeStepLimitMs);
    m_challenge->setObjectName(QStringLiteral("challenge-%1").arg(m_challengeKey));
    // A retry in the widget sends an empty token, which empties m_token and makes submit() ask for
    // the verification again.
    connect(m_challenge, &WindowsVerification::tokenReceived, this, [this](const QString &token) { m_token = token; });
    // Created without a parent; adding it to this layout makes the form its parent and owner.
    m_challengeHolder->addWidget(m_challenge);
}

void AuthPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The arrangement depends on nothing but the size, so it is worked out again here and not in
    // refresh().
    arrange();
}

void AuthPage::arrange()
{
    m_wide = wideArrangement(size(), 0);
    m_welcome->setVisible(m_wide);
    if (m_wide) {
        // Fixed at 470 in the wide arrangement. At the threshold of 980 the side margins of 36,
        // the gap of 40 and this column leave at most 434 for the welcome column.
        m_content->setMinimumWidth(470);
        m_content->setMaximumWidth(470);
    } else {
        // The narrow arrangement lets the form shrink with the window but grow no wider than 500.
        m_content->setMinimumWidth(0);
        m_content->setMaximumWidth(500);
    }
}

void AuthPage::refresh()
{
    const Mode current = mode();
    struct Words {
        const char16_t *eyebrow;
        const char16_t *heading;
        const char16_t *lead;
    };
    // The rows are picked by the number of the mode, so they have to stand in the order in which
    // Mode declares its values. A new mode needs a row here, or the index runs past the end.
    static const Words kWords[] = {
        {u"Check your inbox", u"One step closer.",
         u"If this address is eligible, you\u2019ll receive an email with the next step. Open the secure link, then return to sign in."},
        {u"Your workspace awaits", u"Let\u2019s get you back in.",
         u"Enter your Dez email. We\u2019ll send a secure reset link if recovery is available."},
        {u"Get started", u"Create your Dez account",
         u"Verify your email. Then follow the guide for referral approval, membership and MT5 connection."},
        {u"Your workspace awaits", u"Welcome back.", u"Continue your research with your existing Kelvaro Dez account."},
    };
    const Words &words = kWords[int(current)];
    m_eyebrow->setText(QString::fromUtf16(words.eyebrow));
    m_heading->setText(QString::fromUtf16(words.heading));
    m_lead->setText(QString::fromUtf16(words.lead));
    m_pills->setVisible(current == Mode::signUp);
    m_returnButton->setVisible(current == Mode::sent);
    // The card holds the whole form, so hiding it leaves the headings and the return button.
    m_card->setVisible(current != Mode::sent);
    m_name->setVisible(m_signUp && !m_recovery);
    m_password->setVisible(!m_recovery);
    m_password->setHint(m_signUp ? QStringLiteral("At least 12 characters") : QString());
    m_forgot->setVisible(!m_signUp && !m_recovery);
    // Locked during a request, so what the user sees stays what was sent.
    for (AuthField *field : {m_name, m_email, m_password})
        field->edit()->setEnabled(!m_busy);
    m_password->edit()->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    // Icon and tooltip stand for what a click will do, not for the present state: a hidden
    // password gets the icon for showing it.
    m_reveal->setIcon(glyphIcon(m_passwordHidden ? kShownIcon : kHiddenIcon, 20, argb(0xFF6A6D78), IconFont::material));
    m_reveal->setToolTip(m_passwordHidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_reveal->setText(m_reveal->toolTip());
    m_errorText->setText(m_error);
    m_errorText->setVisible(!m_error.isEmpty());
    // Recovery is tested first, in the same order as in mode().
    m_main->setText(m_recovery ? QStringLiteral("Send reset link") : m_signUp ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    m_main->setVisible(!m_busy);
    m_main->setEnabled(!m_busy);
    m_mainBusy->setVisible(m_busy);
    m_toggle->setText(m_signUp ? QStringLiteral("Already a member? Sign in") : QStringLiteral("New to Dez? Create account"));
    m_toggle->setEnabled(!m_busy);
    const bool dark = m_store->dark();
    m_theme->setToolTip(dark ? QStringLiteral("Light appearance") : QStringLiteral("Dark appearance"));
    m_theme->setIcon(glyphIcon(dark ? kLightIcon : kDarkIcon, 22, dezThemeOf(this).textColour(), IconFont::material));
}

} // namespace dez::workspace

namespace dez {

namespace {
// Answers true if the page was popped with true, and nullopt if it was left in another way or
// there is no stack. It never answers false.
QCoro::Task<std::optional<bool>> pushSignIn(QPointer<DezPageStack> stack, DezStore *store, workspace::AuthPageOptions options)
{
    if (!stack)
        co_return std::nullopt;
    // Guarded, because the route's functions keep it and signedIn may come after the stack is
    // gone.
    QPointer<DezPageStack> held = stack;
    DezRoute route = workspacePageRoute(stack, [held, store, options]() -> QWidget * {
        auto *page = new workspace::AuthPage(store, options);
        QObject::connect(page, &workspace::AuthPage::signedIn, page, [held] {
            if (held)
                held->pop(true);
        });
        return page;
    });
    auto pushing = stack->push(route);
    const QVariant result = co_await std::move(pushing);
    // The result may be of any type, so the type is tested first; false counts as not signed in,
    // like a result that is no bool.
    if (result.typeId() == QMetaType::Bool && result.toBool())
        co_return true;
    co_return std::nullopt;
}
} // namespace

QCoro::Task<std::optional<bool>> showDezSignIn(QWidget *context, DezStore *store, workspace::AuthPageOptions options)
{
    // A context outside any page stack gives null here, which pushSignIn() answers with nullopt.
    return pushSignIn(DezPageStack::of(context), store, std::move(options));
}

namespace {

// The ticket does not wait for the page: its answer is not used.
QCoro::Task<> openTicketSignIn(QPointer<QWidget> context, QPointer<DezStore> store)
{
    // Both pointers are guarded, because the task is started detached and nothing keeps the widget
    // or the store alive for it.
    if (!context || !store)
        co_return;
    QWidget *from = context;
    if (!DezPageStack::of(context)) {
        // A ticket in a sheet: the sheet lies on the window over its pages, so it makes way and
        // the page opens on the page stack of the workspace shown there, inside the application's
        // own route stack where there is one.
        DezPageStack *stack = nullptr;
        for (DezPageStack *found : context->window()->findChildren<DezPageStack *>()) {
            if (!found->applicationRoutes() && found->isVisible()) {
                stack = found;
                break;
            }
        }
        // With no visible stack of the inner kind, the first one found in the window serves, which
        // may be the application's own.
        if (!stack)
            stack = context->window()->findChild<DezPageStack *>();
        // Tested before the panel is closed, so the ticket stays open if there is no page to start
        // from.
        if (!stack || !stack->topPage())
            co_return;
        closeDezPanel(context, {});
        // Closing the panel may destroy the ticket, so the page below becomes the context for what
        // follows.
        from = stack->topPage();
    }
    auto showing = showDezSignIn(from, store);
    co_await std::move(showing);
}

// The shell does not wait for the page either.
QCoro::Task<> openShellSignIn(QPointer<QWidget> context, QPointer<DezStore> store)
{
    if (!context || !store)
        co_return;
    // Unlike the ticket, the shell gets no search for another stack: if its widget is not on one,
    // nothing opens.
    auto showing = showDezSignIn(context, store);
    co_await std::move(showing);
}

} // namespace

void installTicketSignIn()
{
    // Both functions return to their caller without an answer, since the tasks run detached; each
    // opens the page without options of its own.
    setTicketSignIn([](QWidget *context, DezStore *store) { startDetached(openTicketSignIn(context, store)); });
    setWorkspaceSignIn([](QWidget *context, DezStore *store) { startDetached(openShellSignIn(context, store)); });
}

} // namespace dez

#include "moc_workspace_auth_page.cpp"
