/*
 * Shows sign-in, account creation, recovery, the e-mail check and reconnecting as one card, whose
 * texts and controls refresh() derives from the controller's stage and the page's own flags.
 * Buttons change a flag or start a controller call, and the controller's changed signal leads back
 * to refresh(). submit() validates, empties the password field, awaits the controller and then
 * discards the security token. arrange() separately chooses one or two columns from the space
 * available. openSample() puts another widget in front of the page, and refresh() does nothing
 * until closeSample() has removed it.
 */
#include "kelvaro_dez_next/signin/auth_page.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/signin/auth_field.h"
#include "kelvaro_dez_next/signin/busy_circle.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace dez {

namespace {
constexpr quint32 kInk = 0xFF131722;
constexpr quint32 kAccent = 0xFF2864ED;
constexpr quint32 kErrorText = 0xFF8F2436;
constexpr quint32 kErrorTone = 0xFFA83143;
constexpr quint32 kNoticeTone = 0xFF12A998;
constexpr quint32 kCardBorder = 0xFFE4E8EE;

// Material Icons glyphs by their look.
constexpr char32_t kPersonIcon = 0xE7FD;
constexpr char32_t kAtIcon = 0xE0E6;
constexpr char32_t kLockIcon = 0xE897;
constexpr char32_t kShownIcon = 0xE8F4;
constexpr char32_t kHiddenIcon = 0xE8F5;
constexpr char32_t kRefreshIcon = 0xE5D5;
constexpr char32_t kExploreIcon = 0xE87A;
constexpr char32_t kHubIcon = 0xE9F4;
constexpr char32_t kCheckIcon = 0xE86C;

const QString kLead = QStringLiteral("Use your existing Dez login. Your membership and paid slots stay linked.");

// An icon of 0 means none. The glyph is drawn once in a fixed colour, white on the filled look and
// the accent on the others, so a later change of look would not recolour it.
QPushButton *button(const QString &text, KitButtonLook look, QWidget *parent, char32_t icon = 0)
{
    auto *created = new QPushButton(text, parent);
    setKitButtonLook(created, look);
    created->setCursor(Qt::PointingHandCursor);
    if (icon) {
        const QColor colour = look == KitButtonLook::filled ? QColor(Qt::white) : QColor::fromRgba(kAccent);
        created->setIcon(glyphIcon(icon, 18, colour, IconFont::material));
        created->setIconSize(QSize(18, 18));
    }
    return created;
}

// Runs on a worker thread from openSample(), so it touches only its argument and its own locals,
// no widgets. A file that can't be opened, broken JSON and JSON that is not an object all give
// nullopt.
std::optional<QJsonObject> readSampleSettings(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Takes the stack and the route by value: the coroutine keeps its own copies while the push waits,
// after openPrivacyPolicy() has returned.
QCoro::Task<> pushPage(QPointer<DezPageStack> stack, DezRoute route)
{
    if (!stack)
        co_return;
    auto pushing = stack->push(route);
    co_await std::move(pushing); // the page has no result
}

// Set the accessible name before calling this, because the event only says that the name changed
// and a screen reader then asks for it.
void announce(QWidget *region)
{
    QAccessibleEvent event(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
} // namespace

// The message box of the card: the controller's error in red, else its notice on teal. Screen
// readers hear each new text.
class AuthMessage : public QWidget {
    Q_OBJECT
public:
    explicit AuthMessage(QWidget *parent)
        : QWidget(parent)
        , m_text(new DezText(QString(), TextStyle{13, 500}, this))
    {
        setObjectName(QStringLiteral("auth-message"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->addWidget(m_text);
    }

    QString text() const { return m_text->text(); }
    bool isError() const { return m_error; }
    void show(const QString &text, bool error)
    {
        // Compared before the old values are overwritten. Each refresh() comes through here, and
        // without this test a screen reader would repeat the same message every time.
        const bool changed = text != m_text->text() || error != m_error;
        m_error = error;
        m_text->setText(text);
        m_text->setColour(QColor::fromRgba(error ? kErrorText : kInk));
        setAccessibleName(text);
        setVisible(!text.isEmpty());
        update();
        // An emptied message hides the box in silence. If the same error comes back after that, it
        // differs from the empty text and is announced again.
        if (changed && !text.isEmpty())
            announce(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(QColor::fromRgba(m_error ? kErrorTone : kNoticeTone), 0.07));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    DezText *m_text;
    bool m_error = false;
};

// The white card that holds the form.
class AuthCard : public QWidget {
    Q_OBJECT
public:
    explicit AuthCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("auth-card"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(kCardBorder), 1));
        painter.setBrush(Qt::white);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
        // inside the widget instead of letting its outer half be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
};

AuthWelcome::AuthWelcome(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("auth-welcome"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    const QColor white(Qt::white);
    auto *hub = new DezIcon(kHubIcon, 36, IconFont::material, this);
    hub->setColour(white);
    column->addWidget(hub, 0, Qt::AlignLeft);
    column->addSpacing(28);
    auto *heading = new DezText(QStringLiteral("Your trading.\nBeautifully connected."), TextStyle{36, 700, -0.8, 1.15}, this);
    heading->setColour(white);
    column->addWidget(heading);
    column->addSpacing(16);
    auto *text = new DezText(QStringLiteral("One Dez identity. Your existing paid access. A guided account setup."),
                             TextStyle{16, 400, 0, 1.45}, this);
    text->setColour(withOpacity(white, 0.86));
    column->addWidget(text);
    column->addSpacing(28);
    for (const QString &line : {QStringLiteral("One account connection"), QStringLiteral("One setup for all available Bots"),
                                QStringLiteral("You decide when trading starts")}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *check = new DezIcon(kCheckIcon, 20, IconFont::material, this);
        check->setColour(white);
        row->addWidget(check);
        auto *label = new DezText(line, TextStyle{15, 500}, this);
        label->setColour(white);
        row->addWidget(label, 1);
        column->addLayout(row);
        column->addSpacing(12);
    }
    // Takes the spare height, so the lines stay together at the top when the panel is taller than
    // its content.
    column->addStretch();
}

void AuthWelcome::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Built from the current size at each paint, so the colours run from corner to corner after a
    // resize too.
    QLinearGradient diagonal(QPointF(0, 0), QPointF(width(), height()));
    diagonal.setColorAt(0, QColor::fromRgba(0xFF2864ED));
    diagonal.setColorAt(1, QColor::fromRgba(0xFF7856F4));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(shape, diagonal);
}

// The order of the tests is their priority. The controller's stage beats the page's flags, and
// recovery beats account creation: with recovery set and the stage at verifyEmail the result is
// checkEmail, and with both flags set and neither of those stages it is recovery.
AuthPage::Mode AuthPage::modeFor(AuthStage stage, bool recovery, bool createAccount)
{
    if (stage == AuthStage::unavailable)
        return Mode::reconnect;
    if (stage == AuthStage::verifyEmail)
        return Mode::checkEmail;
    if (recovery)
        return Mode::recovery;
    if (createAccount)
        return Mode::createAccount;
    return Mode::signIn;
}

// Both limits must hold. A 1080 by 400 area with a keyboard of 250 counts as 650 high and is wide;
// without the keyboard the same area is narrow. A negative inset counts as zero.
bool AuthPage::wideArrangement(QSize available, int keyboardInset)
{
    return available.width() >= 1080 && available.height() + qMax(0, keyboardInset) >= 650;
}

// Builds every control once; refresh() later only shows, hides, enables and relabels them. The
// exception is the security challenge, which comes and goes. The controller is kept as a plain
// pointer and used by the buttons' handlers, so it must outlive the page.
AuthPage::AuthPage(AuthController *controller, AuthPageOptions options, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_options(std::move(options))
{
    // Holds the normal page and, while one is open, the sample; only one of them shows at a time.
    m_pages = new QStackedLayout(this);
    m_main = new QWidget(this);
    m_pages->addWidget(m_main);
    auto *page = new QVBoxLayout(m_main);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // App bar: the logo, the title, on a flat white panel.
    auto *barContent = new QWidget;
    auto *barRow = new QHBoxLayout(barContent);
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->setSpacing(12);
    auto *logo = new QLabel(barContent);
    logo->setObjectName(QStringLiteral("auth-logo"));
    logo->setFixedSize(28, 28);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png"))));
    logo->setAccessibleName(QStringLiteral("Kelvaro Dez"));
    barRow->addWidget(logo);
    auto *title = new DezText(QStringLiteral("Kelvaro Dez"), TextStyle{17, 600}, barContent);
    title->setColour(QColor::fromRgba(kInk));
    title->setFit(DezText::Fit::elide);
    barRow->addWidget(title, 1);
    auto *bar = new DezGlassPanel(barContent, 0, m_main);
    bar->setFixedHeight(52);
    page->addWidget(bar);

    m_scroll = new QScrollArea(m_main);
    m_scroll->setObjectName(QStringLiteral("auth-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The two child steps reach the viewport and the content widget and stop there, so the card
    // and its fields keep their own backgrounds.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#auth-scroll, QScrollArea#auth-scroll > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // arrange() measures the scroll area, not the whole page, so it is this widget's resize that
    // has to be watched.
    m_scroll->installEventFilter(this);
    page->addWidget(m_scroll, 1);

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(m_content);
    centre->setContentsMargins(18, 28, 18, 32);
    auto *inner = new QWidget(m_content);
    inner->setMaximumWidth(1180);
    centre->addWidget(inner, 0, Qt::AlignTop | Qt::AlignHCenter);
    // Left empty here. arrange() takes the empty row as the sign of its first run and puts the
    // welcome panel and the card in.
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(44);
    m_scroll->setWidget(m_content);

    m_welcome = new AuthWelcome(inner);
    m_card = new AuthCard(inner);

    // The card, top to bottom.
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(28, 28, 28, 28);
    card->setSpacing(0);
    auto *eyebrow = new DezText(QStringLiteral("YOUR PRIVATE WORKSPACE"), TextStyle{11, 700, 1.6}, m_card);
    eyebrow->setColour(QColor::fromRgba(kAccent));
    card->addWidget(eyebrow);
    card->addSpacing(10);
    m_heading = new DezText(QString(), TextStyle{28, 700, -0.6, 1.2}, m_card);
    m_heading->setObjectName(QStringLiteral("auth-heading"));
    m_heading->setColour(QColor::fromRgba(kInk));
    card->addWidget(m_heading);
    card->addSpacing(8);
    m_lead = new DezText(QString(), TextStyle{14, 400, 0, 1.45, true}, m_card);
    m_lead->setObjectName(QStringLiteral("auth-lead"));
    card->addWidget(m_lead);
    card->addSpacing(20);
    m_message = new AuthMessage(m_card);
    card->addWidget(m_message);
    card->addSpacing(16);

    m_reconnect = new QWidget(m_card);
    auto *reconnect = new QVBoxLayout(m_reconnect);
    reconnect->setContentsMargins(0, 0, 0, 0);
    reconnect->setSpacing(10);
    auto *retry = button(QStringLiteral("Retry secure connection"), KitButtonLook::filled, m_reconnect);
    auto *signOut = button(QStringLiteral("Sign out on this device"), KitButtonLook::outlined, m_reconnect);
    // The same call as the offline note's "Retry connection"; the result comes back through the
    // controller's changed signal.
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(m_controller->initialize()); });
    connect(signOut, &QPushButton::clicked, this, [this] { startDetached(m_controller->signOut()); });
    reconnect->addWidget(retry);
    reconnect->addWidget(signOut);
    card->addWidget(m_reconnect);

    m_form = new QWidget(m_card);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_name = new AuthField(QStringLiteral("Name"), kPersonIcon, 80, true, m_form);
    m_name->edit()->setObjectName(QStringLiteral("auth-name"));
    m_email = new AuthField(QStringLiteral("Email"), kAtIcon, 254, false, m_form);
    m_email->edit()->setObjectName(QStringLiteral("auth-email"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_password = new AuthField(QStringLiteral("Password"), kLockIcon, 128, false, m_form);
    QLineEdit *password = m_password->edit();
    password->setObjectName(QStringLiteral("auth-password"));
    password->setEchoMode(QLineEdit::Password);
    password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                  | Qt::ImhNoAutoUppercase);
    // Created without icon or text: refresh() sets those and the echo mode from m_passwordHidden,
    // so the handler only has to flip the flag.
    m_revealPassword = password->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(m_revealPassword, &QAction::triggered, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        refresh();
    });
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] {
        // The keyboard's "next": on to the password when it is asked for.
        if (passwordShown())
            m_password->edit()->setFocus();
    });
    connect(password, &QLineEdit::returnPressed, this, [this] { startDetached(submit()); });
    form->addWidget(m_name);
    form->addWidget(m_email);
    form->addWidget(m_password);

    m_challengeRow = new QWidget(m_form);
    auto *challengeRow = new QHBoxLayout(m_challengeRow);
    challengeRow->setContentsMargins(0, 4, 0, 0);
    auto *check = new DezText(QStringLiteral("Security check"), TextStyle{13, 600}, m_challengeRow);
    check->setColour(QColor::fromRgba(kInk));
    challengeRow->addWidget(check, 1);
    m_refreshChallenge = new QPushButton(m_challengeRow);
    m_refreshChallenge->setObjectName(QStringLiteral("refresh-challenge"));
    m_refreshChallenge->setIcon(glyphIcon(kRefreshIcon, 20, QColor::fromRgba(kAccent), IconFont::material));
    m_refreshChallenge->setIconSize(QSize(20, 20));
    m_refreshChallenge->setFlat(true);
    m_refreshChallenge->setToolTip(QStringLiteral("Refresh security check"));
    m_refreshChallenge->setAccessibleName(QStringLiteral("Refresh security check"));
    connect(m_refreshChallenge, &QPushButton::clicked, this, [this] {
        // Only drops the token and marks the element as outdated; the refresh() that follows
        // replaces it.
        resetChallenge();
        refresh();
    });
    challengeRow->addWidget(m_refreshChallenge);
    form->addWidget(m_challengeRow);
    // Stays empty until refreshChallenge() adds the element. It fixes the element's place in the
    // form, below its heading row and above the offline note.
    m_challengeHolder = new QVBoxLayout;
    m_challengeHolder->setContentsMargins(0, 0, 0, 0);
    form->addLayout(m_challengeHolder);

    m_offline = new QWidget(m_form);
    auto *offline = new QVBoxLayout(m_offline);
    offline->setContentsMargins(0, 0, 0, 0);
    offline->setSpacing(2);
    offline->addWidget(new DezText(QStringLiteral("Secure sign-in needs an internet connection."), TextStyle{13, 400, 0, 0, true},
                                   m_offline));
    m_retryConnection = button(QStringLiteral("Retry connection"), KitButtonLook::text, m_offline, kRefreshIcon);
    connect(m_retryConnection, &QPushButton::clicked, this, [this] { startDetached(m_controller->initialize()); });
    offline->addWidget(m_retryConnection, 0, Qt::AlignLeft);
    form->addWidget(m_offline);

    m_mainButton = button(QString(), KitButtonLook::filled, m_form);
    m_mainButton->setObjectName(QStringLiteral("auth-submit"));
    // Lies inside the button, centred by a layout of its own. refresh() empties the button's text
    // while it shows, so the two never overlap.
    m_mainBusy = new BusyCircle(18, Qt::white, m_mainButton);
    m_mainBusy->hide();
    auto *busyLayout = new QHBoxLayout(m_mainButton);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->addWidget(m_mainBusy, 0, Qt::AlignCenter);
    connect(m_mainButton, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    form->addSpacing(4);
    form->addWidget(m_mainButton);

    m_links = new QWidget(m_form);
    auto *links = new QVBoxLayout(m_links);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    m_back = button(QStringLiteral("Back to sign in"), KitButtonLook::text, m_links);
    m_forgot = button(QStringLiteral("Forgot password?"), KitButtonLook::text, m_links);
    m_toggle = button(QString(), KitButtonLook::text, m_links);
    connect(m_back, &QPushButton::clicked, this, &AuthPage::backToSignIn);
    connect(m_forgot, &QPushButton::clicked, this, &AuthPage::forgotPassword);
    connect(m_toggle, &QPushButton::clicked, this, &AuthPage::toggleCreateAccount);
    links->addWidget(m_back, 0, Qt::AlignHCenter);
    links->addWidget(m_forgot, 0, Qt::AlignHCenter);
    links->addWidget(m_toggle, 0, Qt::AlignHCenter);
    form->addWidget(m_links);
    card->addWidget(m_form);

    card->addSpacing(8);
    auto *privacy = button(QStringLiteral("Privacy policy"), KitButtonLook::text, m_card);
    connect(privacy, &QPushButton::clicked, this, &AuthPage::openPrivacyPolicy);
    card->addWidget(privacy, 0, Qt::AlignHCenter);
    auto *divider = new QFrame(m_card);
    divider->setProperty("dezDivider", true);
    divider->setFixedHeight(1);
    card->addWidget(divider);
    card->addSpacing(16);
    m_explore = button(QStringLiteral("Explore sample"), KitButtonLook::outlined, m_card, kExploreIcon);
    m_explore->setObjectName(QStringLiteral("explore-sample"));
    connect(m_explore, &QPushButton::clicked, this, [this] { startDetached(openSample()); });
    card->addWidget(m_explore);
    card->addSpacing(8);
    auto *note = new DezText(QStringLiteral("Charts and fictional sample history. No account or broker connection."),
                             TextStyle{12, 400, 0, 0, true}, m_card);
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sampleNote = note;
    card->addWidget(note);
    // Without a sample to open, the page does not offer one.
    m_explore->setVisible(bool(m_options.sample));
    m_sampleNote->setVisible(bool(m_options.sample));

    // The snack bar over the bottom of the page.
    m_snack = new QWidget(this);
    m_snack->setObjectName(QStringLiteral("snack-bar"));
    m_snack->setAttribute(Qt::WA_StyledBackground);
    m_snack->setStyleSheet(QStringLiteral("QWidget#snack-bar { background: #313033; border-radius: 8px; }"));
    auto *snack = new QHBoxLayout(m_snack);
    snack->setContentsMargins(16, 14, 16, 14);
    m_snackText = new DezText(QString(), TextStyle{14, 400}, m_snack);
    m_snackText->setColour(QColor::fromRgba(0xFFF4EFF4));
    snack->addWidget(m_snackText);
    m_snack->hide();
    m_snackTimer = new QTimer(this);
    m_snackTimer->setSingleShot(true);
    m_snackTimer->setInterval(4000);
    connect(m_snackTimer, &QTimer::timeout, m_snack, &QWidget::hide);

    // Any change in the controller redraws the whole state, so the handlers need not know which
    // part of it changed.
    connect(m_controller, &AuthController::changed, this, &AuthPage::refresh);
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this, &AuthPage::arrange);
    // Must come after the scroll area and both panels exist, since it measures the first and
    // places the others.
    arrange();
    refresh();
    // A desktop sign-in opens ready for typing: the e-mail first, Tab to the password.
    setFocusProxy(m_email->edit());
    m_email->edit()->setFocus(Qt::OtherFocusReason);
}

AuthPage::~AuthPage() = default;

void AuthPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks for the window's own focus widget, which is remembered even while the window is
    // inactive. The e-mail field takes the focus only if nothing on this page has it, so a return
    // to the page leaves a half-typed password field focused.
    QWidget *focused = window()->focusWidget();
    if (!focused || !isAncestorOf(focused))
        m_email->edit()->setFocus(Qt::OtherFocusReason);
}

AuthPage::Mode AuthPage::mode() const
{
    return modeFor(m_controller->stage(), m_recovery, m_createAccount);
}

void AuthPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the floating snack bar is moved here; the columns follow the scroll area's resize
    // through eventFilter().
    placeSnack();
}

void AuthPage::placeSnack()
{
    // isHidden() is true only after an explicit hide, so a snack bar whose page is not on screen
    // yet is still placed.
    if (m_snack->isHidden())
        return;
    // Leaves 16 on each side up to a width of 560: a page 400 wide gives 368, one 1000 wide gives
    // 560. The lower bound keeps a page narrower than 32 from giving a negative width.
    const int width = qMax(0, qMin(560, this->width() - 32));
    m_snack->setFixedWidth(width);
    // The height is settled only after the width is fixed, and the move below needs it to keep the
    // bar 16 above the bottom edge.
    m_snack->adjustSize();
    m_snack->move((this->width() - width) / 2, height() - m_snack->height() - 16);
}

// The flag alone is not enough, because m_createAccount stays set through recovery and the e-mail
// check. validate() asks the same question, so a hidden name is never demanded.
bool AuthPage::nameShown() const
{
    return m_createAccount && m_controller->stage() != AuthStage::verifyEmail && !m_recovery;
}

bool AuthPage::passwordShown() const
{
    return m_controller->stage() != AuthStage::verifyEmail && !m_recovery;
}

bool AuthPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll && event->type() == QEvent::Resize)
        arrange();
    // The resize is only observed; it goes on to the scroll area, which needs it for its own
    // layout.
    return QWidget::eventFilter(watched, event);
}

void AuthPage::arrange()
{
    // An open on-screen keyboard is added back, so it never changes the arrangement.
    const int keyboard = int(QGuiApplication::inputMethod()->keyboardRectangle().height());
    const bool wide = wideArrangement(m_scroll->size(), keyboard);
    const bool first = m_row->count() == 0;
    // Called on each resize, so the row is rebuilt only when the arrangement changes. The first
    // run has to pass even if m_wide already equals the result, since the row is still empty.
    if (!first && wide == m_wide)
        return;
    m_wide = wide;
    // Takes the panels out of the layout only; they stay children of the row's widget and are
    // added again below.
    m_row->removeWidget(m_welcome);
    m_row->removeWidget(m_card);
    // The cast holds because the constructor gave m_content a QHBoxLayout.
    auto *centre = static_cast<QBoxLayout *>(m_content->layout());
    const int side = wide ? 48 : 18;
    centre->setContentsMargins(side, 28, side, 32);
    if (wide) {
        m_welcome->show();
        m_row->addWidget(m_welcome, 1, Qt::AlignTop);
        // Minimum and maximum are set in both branches, because the limits of the previous
        // arrangement would otherwise stay: a minimum of 480 would force a narrow window to scroll
        // sideways.
        m_card->setMinimumWidth(480);
        m_card->setMaximumWidth(480);
        m_row->addWidget(m_card, 0, Qt::AlignTop);
        m_row->parentWidget()->setMaximumWidth(1180);
        // Without a horizontal flag the row takes all the width up to its maximum of 1180. With
        // AlignHCenter it would keep to its preferred width and the welcome panel could not
        // stretch.
        centre->setAlignment(m_row->parentWidget(), Qt::AlignTop);
        m_row->parentWidget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        m_welcome->hide();
        m_card->setMinimumWidth(0);
        m_card->setMaximumWidth(500);
        m_row->addWidget(m_card, 1, Qt::AlignTop);
        m_row->parentWidget()->setMaximumWidth(500);
        centre->setAlignment(m_row->parentWidget(), Qt::AlignTop | Qt::AlignHCenter);
        m_row->parentWidget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
}

void AuthPage::refresh()
{
    // The page lies behind the sample then, and going on would build again the challenge that
    // openSample() has just deleted.
    if (m_sample)
        return;
    const AuthStage stage = m_controller->stage();
    const bool busy = this->busy();
    const Mode mode = this->mode();
    const std::optional<AuthSettings> &settings = m_controller->settings();
    // Without loaded settings nothing is known about the check, so none is shown. In the
    // unavailable stage the whole form is hidden, and so no challenge is kept for it.
    const bool challengeWanted = settings && settings->verificationRequired && stage != AuthStage::unavailable;

    switch (mode) {
    case Mode::reconnect:
        m_heading->setText(QStringLiteral("Reconnect securely"));
        m_lead->setText(QStringLiteral("Your workspace stays locked until the session can be checked."));
        break;
    case Mode::checkEmail:
        m_heading->setText(QStringLiteral("Check your email"));
        m_lead->setText(QStringLiteral("Open the verification link in your inbox, then return here to sign in."));
        break;
    case Mode::recovery:
        m_heading->setText(QStringLiteral("Recover your account"));
        m_lead->setText(QStringLiteral("We’ll email a secure link if your account is eligible."));
        break;
    case Mode::createAccount:
        m_heading->setText(QStringLiteral("Create your Dez account"));
        m_lead->setText(kLead);
        break;
    case Mode::signIn:
        m_heading->setText(QStringLiteral("Welcome back."));
        m_lead->setText(kLead);
        break;
    }

    const std::optional<QString> &error = m_controller->error();
    const std::optional<QString> &notice = m_controller->notice();
    // An error hides a notice that is set at the same time. With neither, the text is empty and
    // the box disappears.
    m_message->show(error ? *error : notice.value_or(QString()), error.has_value());

    const bool reconnect = mode == Mode::reconnect;
    m_reconnect->setVisible(reconnect);
    // Finds both buttons through their parent, so one added to this panel later is disabled while
    // busy as well.
    for (QPushButton *control : m_reconnect->findChildren<QPushButton *>())
        control->setEnabled(!busy);
    m_form->setVisible(!reconnect);

    const bool checkEmail = stage == AuthStage::verifyEmail;
    m_name->setVisible(nameShown());
    m_password->setVisible(passwordShown());
    for (AuthField *field : {m_name, m_email, m_password})
        field->edit()->setEnabled(!busy);
    QLineEdit *password = m_password->edit();
    password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    // Icon and tip name what a press will do, not the present state: while the password is hidden
    // they offer to show it.
    m_revealPassword->setIcon(
        glyphIcon(m_passwordHidden ? kShownIcon : kHiddenIcon, 20, QColor::fromRgba(0xFF6A6D78), IconFont::material));
    m_revealPassword->setToolTip(m_passwordHidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_revealPassword->setText(m_revealPassword->toolTip());

    m_challengeRow->setVisible(challengeWanted);
    m_refreshChallenge->setEnabled(!busy);
    refreshChallenge(challengeWanted);
    m_offline->setVisible(!settings);
    m_retryConnection->setEnabled(!busy);

    QString label = QStringLiteral("Sign in");
    if (checkEmail)
        label = QStringLiteral("Resend verification email");
    else if (m_recovery)
        label = QStringLiteral("Send recovery email");
    else if (m_createAccount)
        label = QStringLiteral("Create account");
    // The text makes room for the busy circle, while the accessible name below keeps telling
    // screen readers what the button is for.
    m_mainButton->setText(busy ? QString() : label);
    m_mainButton->setAccessibleName(label);
    m_mainBusy->setVisible(busy);
    // The settings are tested first because the last part reads them. With settings loaded and
    // verification required, the button stays off until receiveToken() has stored a token; without
    // that requirement it is on whenever nothing is running.
    m_mainButton->setEnabled(!busy && settings && !(settings->verificationRequired && m_token.isEmpty()));

    m_links->setVisible(!busy);
    // In these two modes the way back is the only link; the other links would change flags that
    // the current mode overrides.
    const bool backOnly = checkEmail || m_recovery;
    m_back->setVisible(backOnly);
    m_forgot->setVisible(!backOnly && settings && settings->recoveryAvailable);
    m_toggle->setVisible(!backOnly);
    m_toggle->setText(m_createAccount ? QStringLiteral("Already have an account? Sign in")
                                      : QStringLiteral("New to Dez? Create an account"));

    m_explore->setText(m_sampleOpening ? QStringLiteral("Opening sample…") : QStringLiteral("Explore sample"));
    m_explore->setEnabled(!busy && !m_sampleOpening);
}

void AuthPage::refreshChallenge(bool wanted)
{
    // The object name doubles as the element's version. At generation 2 it is "challenge-2"; after
    // resetChallenge() the key is "challenge-3", the names differ, and the element is deleted and
    // built anew. A refresh() with no reset in between keeps the element and whatever the user has
    // done in it.
    const QString key = QStringLiteral("challenge-%1").arg(m_challengeGeneration);
    if (m_challenge && (!wanted || m_challenge->objectName() != key)) {
        // A new key replaces the element, and with it its web view.
        delete m_challenge.data();
    }
    // Deletion above is immediate, so m_challenge is already null here and an outdated element is
    // replaced in the same call.
    if (!wanted || m_challenge)
        return;
    m_challenge = new SecurityChallenge(m_options.challengeViews, m_options.challengeStepLimitMs, m_form);
    m_challenge->setObjectName(key);
    connect(m_challenge.data(), &SecurityChallenge::tokenReceived, this, &AuthPage::receiveToken);
    m_challengeHolder->addWidget(m_challenge);
}

// The generation is left alone, so as long as a challenge is wanted this refresh() keeps the
// element whose signal is being handled and just lets the main button become enabled.
void AuthPage::receiveToken(const QString &token)
{
    m_token = token;
    refresh();
}

// Token and element belong together, so both are given up here. Each caller follows with
// refresh(), which does the replacing; without it the old element would stay on screen with its
// token gone.
void AuthPage::resetChallenge()
{
    m_token.clear();
    ++m_challengeGeneration;
}

bool AuthPage::validate()
{
    bool valid = true;
    // Each field is checked even after one has failed, so all errors appear at once. A hidden
    // field has its old error cleared and can't fail the form.
    const auto check = [&valid](AuthField *field, bool shown, const QString &error) {
        field->setError(shown ? error : QString());
        valid = valid && (!shown || error.isEmpty());
    };
    // A name of spaces only counts as empty.
    check(m_name, nameShown(), m_name->text().trimmed().isEmpty() ? QStringLiteral("Enter your name.") : QString());
    check(m_email, true, validEmail(m_email->text().trimmed()) ? QString() : QStringLiteral("Enter a valid email address."));
    QString passwordError;
    // The length rule applies to new accounts only: 11 characters are refused there but accepted
    // for signing in. In recovery the empty password yields a sentence here too, which check()
    // drops because the field is hidden.
    if (m_password->text().isEmpty())
        passwordError = QStringLiteral("Enter your password.");
    else if (m_createAccount && m_password->text().size() < 12)
        passwordError = QStringLiteral("Use at least 12 characters.");
    check(m_password, passwordShown(), passwordError);
    return valid;
}

QCoro::Task<> AuthPage::submit()
{
    // Return in the password field also leads here, so a second press during a running request is
    // ignored.
    if (busy() || !validate())
        co_return;
    // The page may be destroyed while the controller works; this pointer then turns null and tells
    // the resumed coroutine.
    QPointer self(this);
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Copied before the field is emptied on the next line. The copies in this coroutine stay valid
    // through the wait, whatever happens to the fields.
    const QString password = m_password->text();
    m_password->edit()->clear(); // whatever the outcome
    const QString email = m_email->text();
    const QString token = m_token;
    if (m_controller->stage() == AuthStage::verifyEmail || m_recovery) {
        // The last argument tells the two e-mail actions apart: false when the verification e-mail
        // is sent again, true for recovery.
        auto sending = m_controller->emailAction(email.trimmed(), token, m_controller->stage() != AuthStage::verifyEmail);
        co_await std::move(sending);
    } else {
        // No name means signing in; a name means a new account is asked for.
        const std::optional<QString> name = m_createAccount ? std::optional<QString>(m_name->text()) : std::nullopt;
        auto submitting = m_controller->submit(token, email, name, password);
        co_await std::move(submitting);
    }
    // Has to come before any member is touched again.
    if (!self)
        co_return;
    // The token is spent, whatever the result; a fresh challenge loads. Desktop sign-in has no
    // platform autofill context to finish.
    resetChallenge();
    refresh();
}

void AuthPage::backToSignIn()
{
    // The stage and the flags both feed modeFor(), so all of them go back. A recovery flag left
    // set would keep the recovery form up even after the controller has returned to sign-in. The
    // typed e-mail stays; only the password is emptied.
    m_controller->showSignIn();
    m_recovery = false;
    m_createAccount = false;
    m_password->edit()->clear();
    resetChallenge();
    refresh();
}

void AuthPage::forgotPassword()
{
    // m_createAccount may stay set, because recovery ranks above it in modeFor(); backToSignIn()
    // clears both.
    m_recovery = true;
    m_password->edit()->clear();
    resetChallenge();
    refresh();
}

void AuthPage::toggleCreateAccount()
{
    m_controller->showSignIn();
    // Flipped after the controller has left its stage; the refresh() at the end then sees both
    // changes. Name and e-mail stay typed for the other form, the password does not.
    m_createAccount = !m_createAccount;
    m_password->edit()->clear();
    resetChallenge();
    refresh();
}

void AuthPage::openPrivacyPolicy()
{
    // Looked up at the press, since it depends on where the page sits then. Outside a page stack
    // the button does nothing.
    DezPageStack *stack = DezPageStack::of(this);
    if (!stack)
        return;
    // The page has no result to wait for.
    startDetached(pushPage(stack, workspacePageRoute(this, [] { return new PrivacyPolicyPage; })));
}

QCoro::Task<> AuthPage::openSample()
{
    // Keeps a second press from opening two samples, and a sample from opening over a running
    // request.
    if (m_sampleOpening || busy() || !m_options.sample)
        co_return;
    QPointer self(this);
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    m_password->edit()->clear();
    // Set before refresh(), which reads it to change the button's label and disable it while the
    // file is read.
    m_sampleOpening = true;
    refresh();
    // The file is read on a worker thread, so the window stays responsive; the code after the wait
    // runs on the page's thread again.
    auto reading = QtConcurrent::run(readSampleSettings, dezAssetPath(QStringLiteral("assets/mobile-config.json")));
    const std::optional<QJsonObject> settings = co_await reading;
    if (!self)
        co_return;
    // Cleared before either outcome; a failed read would otherwise leave the button disabled for
    // good.
    m_sampleOpening = false;
    if (!settings) {
        refresh();
        showSnack(QStringLiteral("Sample assets could not load. Please try again."));
        co_return;
    }
    m_sampleSettings = settings;
    // The challenge leaves with the page; it loads afresh when the page comes back.
    delete m_challenge.data();
    // From this assignment on refresh() returns early. The exit action holds a guarded pointer, so
    // it does nothing if it is called after the page is gone.
    m_sample = m_options.sample(*settings, [self] {
        if (self)
            self->closeSample();
    });
    m_pages->addWidget(m_sample);
    m_pages->setCurrentWidget(m_sample);
}

void AuthPage::closeSample()
{
    m_sampleSettings.reset();
    // The exit action may be called twice; the second time there is no sample left to remove.
    if (m_sample) {
        // Hidden at once, because the deletion waits for the event loop.
        m_sample->hide();
        m_sample->deleteLater(); // the exit action may run inside the sample
        m_sample = nullptr;
    }
    m_pages->setCurrentWidget(m_main);
    // Works only because m_sample is null by now. It catches up with controller changes missed
    // behind the sample and builds the challenge again if one is wanted.
    refresh();
}

void AuthPage::showSnack(const QString &text)
{
    m_snackText->setText(text);
    m_snack->setAccessibleName(text);
    // Must come before placeSnack(), which leaves a hidden bar where it is.
    m_snack->show();
    // Brings the bar in front of the stacked pages, which share its parent.
    m_snack->raise();
    placeSnack();
    announce(m_snack);
    // Starting a running timer begins it anew, so a second message gets its full four seconds.
    m_snackTimer->start();
}

} // namespace dez

#include "moc_auth_page.cpp"
#include "auth_page.moc"
