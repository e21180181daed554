/*
 * Builds the whole private fund page as a function of its PrivateFundState. A change of state,
 * chat or theme schedules one rebuild, which compares what is shown with what should be, builds a
 * new screen from step and fund state, and swaps it for the old one. Forms with typed text are the
 * exception: their step widget is carried from screen to screen as long as its key stays the same.
 * The screens hand their widgets to a desktop or a phone frame, which adds header, alerts and
 * scrolling. Callbacks and coroutines hold the page through a QPointer, since it can go while they
 * wait.
 */
#include "kelvaro_workspace/ui/fund/private_fund_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_history.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_payment.h"
#include "kelvaro_workspace/ui/fund/fund_picture_view.h"
#include "kelvaro_workspace/ui/fund/fund_sections.h"
#include "kelvaro_workspace/ui/fund/private_fund_dashboard.h"
#include "kelvaro_workspace/ui/fund/private_fund_steps.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "platform/image_picker.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

namespace dez {

namespace {

// Also compared by desktopFrame(), which leaves the heading out when the title is this one and
// there is no way back.
const QString kFundTitle = QStringLiteral("Private fund");
const QString kNotOpen = QStringLiteral("The private fund is not open yet.");

// A static inside the function, so it is made on first use and does not depend on the start order
// of other globals. It is empty until setFundPicturePicker() fills it.
FundPicker &fundPickerSlot()
{
    static FundPicker picker;
    return picker;
}

// `owner` only lends its theme colours and does not become the parent. The button belongs to no
// one until the caller puts it in a layout. Colours are fixed at creation, so a new theme needs a
// new button.
QToolButton *fundIconButton(char32_t icon, double size, const QString &tooltip, const QString &key, QWidget *owner)
{
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFont(lucideFont(size));
    button->setText(glyphText(icon));
    button->setCursor(Qt::PointingHandCursor);
    // 32 pixels square, with the radius of 16 in the style below, makes the hover ground a circle.
    button->setFixedSize(32, 32);
    // The workspace's style sheet names a font for every button: the glyph's font must win.
    button->setStyleSheet(QStringLiteral("QToolButton{%1color:%2;background:transparent;border:none;border-radius:16px;}"
                                         "QToolButton:hover{background:%3;}QToolButton:disabled{color:%4;}")
                              .arg(lucideFontRule(size), dezThemeOf(owner).textColour().name(),
                                   withOpacity(dezThemeOf(owner).textColour(), 0.08).name(QColor::HexArgb),
                                   withOpacity(dezThemeOf(owner).textColour(), 0.35).name(QColor::HexArgb)));
    return button;
}

// Tells the answer once, also when the dialog goes with its window before it was answered.
class FundDialogAnswer : public QObject {
    Q_OBJECT
public:
    // The first answer wins. A button answers and then closes the dialog, and the dialog's end
    // sends a second answer, a no, which is dropped here.
    void give(bool value)
    {
        if (m_given)
            return;
        m_given = true;
        Q_EMIT answered(value);
    }

Q_SIGNALS:
    void answered(bool value);

private:
    bool m_given = false;
};

// The dialog deletes itself when closed, so callers must not keep or delete it. It hangs on the
// context's window, and without a context it stands alone with the default theme.
QDialog *fundDialog(QWidget *context, const QString &title, const QString &key)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName(key);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    return dialog;
}

// `most` caps the height, so long text scrolls inside the dialog instead of stretching it past the
// screen. The content follows the width, which lets its lines wrap, so no sideways bar is needed.
// The scroll area takes ownership of `content`.
QScrollArea *fundDialogScroll(QWidget *content, int most)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setMaximumHeight(most);
    return scroll;
}

// A modal question with "Keep it" and the confirm button; closing it any other way is a no.
QCoro::Task<bool> fundConfirm(QWidget *context, QString title, QString body, QString confirmLabel)
{
    QDialog *dialog = fundDialog(context, title, QStringLiteral("fund-confirm-dialog"));
    dialog->setMinimumWidth(360);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(new DezText(title, TextRole::titleLarge));
    column->addWidget(fundDialogScroll(fundWords(body, TextStyle{14, 400}), 360), 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *keep = new QPushButton(QStringLiteral("Keep it"));
    keep->setObjectName(QStringLiteral("fund-keep"));
    setKitButtonLook(keep, KitButtonLook::text);
    // With auto default off on both buttons, Enter does not press either of them by accident.
    keep->setAutoDefault(false);
    auto *confirm = new QPushButton(confirmLabel);
    confirm->setObjectName(QStringLiteral("fund-confirm"));
    setKitButtonLook(confirm, KitButtonLook::filled);
    confirm->setAutoDefault(false);
    buttons->addWidget(keep);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Made without a parent on purpose: it has to outlive the dialog, whose destroyed signal is
    // what gives the final no.
    auto *answer = new FundDialogAnswer;
    const QPointer<FundDialogAnswer> heldAnswer(answer);
    QObject::connect(keep, &QPushButton::clicked, dialog, [dialog, answer] {
        answer->give(false);
        dialog->close();
    });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
        // The answer must come before the close. The other way round, the dialog's end could
        // report a no first, and that one would count.
        answer->give(true);
        dialog->close();
    });
    // Covers the close button, Escape and a window that goes away with the dialog in it. Without
    // this the coroutine would wait for good.
    QObject::connect(dialog, &QObject::destroyed, answer, [answer] { answer->give(false); });
    // open() returns at once, unlike exec(), so the event loop goes on and the answer arrives
    // through the signal awaited below.
    dialog->open();
    const bool yes = co_await qCoro(answer, &FundDialogAnswer::answered);
    // The coroutine resumes from within the answer's own signal, so the object is deleted later
    // and not on the spot.
    if (heldAnswer)
        heldAnswer->deleteLater();
    co_return yes;
}

} // namespace

// Passing an empty picker brings back the file chooser. The slot is shared by every fund page in
// the process.
void setFundPicturePicker(FundPicker picker)
{
    fundPickerSlot() = std::move(picker);
}

// An installed picker goes first, otherwise the file chooser opens. An empty result means that the
// member chose nothing, while a picture that cannot be read ends in an exception, so callers can
// tell the two apart.
QCoro::Task<std::optional<QByteArray>> pickFundPicture(QWidget *context)
{
    if (fundPickerSlot()) {
        auto picking = fundPickerSlot()();
        co_return co_await std::move(picking);
    }
    const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                            QStringLiteral("bmp"), QStringLiteral("gif")};
    // The answer is a list of paths, of which the first is read. An empty list is a cancelled
    // choice.
    const QStringList chosen = co_await chooseFiles(QString(), QStringLiteral("Pictures"), kinds, false, context);
    if (chosen.isEmpty())
        co_return std::nullopt;
    auto reading = readPickedFundPicture(chosen.constFirst());
    co_return co_await std::move(reading);
}

// The path is taken by value, since the coroutine and its worker use it after the caller has gone
// on.
QCoro::Task<std::optional<QByteArray>> readPickedFundPicture(QString path)
{
    // In a worker: a file on a slow disk or behind a pipe must not hold the window.
    auto reading = QtConcurrent::run([path] { return readPickedPicture(path); });
    std::optional<QByteArray> bytes = co_await reading;
    // No bytes means the file could not be opened. It is thrown because an empty result already
    // stands for a cancelled choice in pickFundPicture().
    if (!bytes)
        throw FormatError(QStringLiteral("The picture could not be opened."));
    co_return bytes;
}

PrivateFundPage::PrivateFundPage(DezStore *store, ChatController *chat, FundBottomBar bottomBar, QWidget *parent)
    : QWidget(parent)
    , m_state(new PrivateFundState(store, this))
    , m_chat(chat)
    , m_bottomBar(std::move(bottomBar))
{
    setObjectName(QStringLiteral("private-fund-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A child of the page but not in its layout, so it floats over the screens and outlives their
    // replacement.
    m_notice = new BriefNotice(this);
    const QPointer self(this);
    // The state can ask for a picture later on, so the page is held weakly. If it has gone, the
    // picker gets a null context.
    m_state->setPicker([self]() -> QCoro::Task<std::optional<QByteArray>> { return pickFundPicture(self); });
    connect(m_state, &PrivateFundState::changed, this, &PrivateFundPage::scheduleRebuild);
    // The chat must be known before the first build, because canChat() decides which buttons the
    // screens get. The first rebuild is then direct and not scheduled, so the page has content as
    // soon as it is made.
    followChat();
    rebuild();
}

PrivateFundPage::~PrivateFundPage() = default;

// The controller given to the constructor wins. The one from the chat scope is used when none was
// given or when the given one no longer exists.
ChatController *PrivateFundPage::chat() const
{
    return m_chat ? m_chat.data() : m_scopeChat.data();
}

// Needs a loaded view, a founder in it, and a controller that is enabled. Other code dereferences
// the view and the founder after this check, so these conditions must stay part of it.
bool PrivateFundPage::canChat() const
{
    const auto &view = m_state->view();
    ChatController *controller = chat();
    return view && view->founder && controller && controller->enabled();
}

void PrivateFundPage::openChat()
{
    // Asked again at the tap, because the chat may have been turned off since the button was
    // built.
    if (!canChat())
        return;
    // It shows its own refusal.
    startDetached(openChatWithMember(this, chat(), *m_state->view()->founder));
}

// Returns null when no chat is possible, so callers test the result before they add it. The new
// button has no parent until then.
FundButton *PrivateFundPage::chatButton(bool primary)
{
    if (!canChat())
        return nullptr;
    const QPointer self(this);
    FundButtonOptions options;
    options.icon = fund_glyph::chat;
    options.onTap = [self] {
        if (self)
            self->openChat();
    };
    auto *button = new FundButton(QStringLiteral("Open chat with the Founder"),
                                  primary ? FundButtonKind::primary : FundButtonKind::ghost, options);
    button->setObjectName(QStringLiteral("fund-open-chat"));
    return button;
}

void PrivateFundPage::followChat()
{
    // The scope is looked up through the page's parents, so the result can differ after the page
    // is moved. It is not read while the given controller exists.
    if (!m_chat)
        m_scopeChat = ChatScope::read(this);
    ChatController *now = chat();
    // Without this a second call would connect the same controller again, and each change would be
    // heard twice.
    if (now == m_heardChat)
        return;
    // The former controller is let go first, or its changes would go on asking for rebuilds.
    if (m_heardChat)
        disconnect(m_heardChat, nullptr, this, nullptr);
    m_heardChat = now;
    if (now)
        connect(now, &ChatController::changed, this, &PrivateFundPage::scheduleRebuild);
}

bool PrivateFundPage::event(QEvent *event)
{
    // A page placed under a chat scope after it was made finds the scope's controller.
    if (event->type() == QEvent::ParentChange && !m_chat) {
        // A chat that has just become reachable adds buttons, so a rebuild follows. If nothing
        // changed for the screen, rebuild() stops at its comparison.
        followChat();
        scheduleRebuild();
    }
    return QWidget::event(event);
}

void PrivateFundPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme: every colour of the screen is taken again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Colours are not among the values that rebuild() compares, so without the force it would
        // find nothing new and keep the old ones.
        m_rebuildForced = true;
        scheduleRebuild();
    }
}

// Many changes in one turn of the event loop lead to a single rebuild: the first sets the flag and
// the rest return.
void PrivateFundPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Not inside the click or answer that changed the state: its widget may be among the replaced.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Collects the values that the screens are built from, for rebuild() to compare. A screen that
// starts to depend on something else needs it added here too, or a change of that value alone will
// not redraw the page.
PrivateFundPage::Shown PrivateFundPage::shownNow() const
{
    Shown shown;
    shown.offered = m_state->offered();
    shown.view = m_state->view();
    shown.loadError = m_state->loadError();
    shown.actionError = m_state->actionError();
    shown.loading = m_state->loading();
    shown.busy = m_state->busy();
    shown.picking = m_state->picking();
    shown.step = m_state->step();
    shown.bankReturn = m_state->bankReturn();
    shown.addCents = m_state->addCents();
    shown.fetchCount = m_state->fetchCount();
    shown.canChat = canChat();
    return shown;
}

void PrivateFundPage::keepScrollPlace(QWidget *before, QWidget *next)
{
    static const char *const kPlace = "fundPlace"; // a place not yet taken back
    // Only direct children are searched, so the frame's own scroll area is found and not one
    // nested in the content. The first build has no earlier screen, and then there is nothing to
    // carry over.
    auto *old = before ? before->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    auto *now = next->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (!old || !now)
        return;
    // If the old screen was itself still waiting to reach its place, the wanted place counts and
    // not the bar's present value. Say 400 was wanted but the bar is still at 0: a second rebuild
    // in between would otherwise carry on the 0 and lose the member's place.
    const QVariant pending = old->verticalScrollBar()->property(kPlace);
    const int place = pending.isValid() ? pending.toInt() : old->verticalScrollBar()->value();
    QScrollBar *bar = now->verticalScrollBar();
    // The bar cuts the value to its present range. Reading it back below shows whether the content
    // is already long enough.
    bar->setValue(place);
    if (bar->value() == place)
        return;
    // The new content is laid out later: the place is taken back as the bar grows to hold it,
    // until the member moves it.
    bar->setProperty(kPlace, place);
    // The clean-up has to drop both connections, yet is written before either exists. The shared
    // handles are filled in afterwards, and every copy of the clean-up sees them.
    auto growing = std::make_shared<QMetaObject::Connection>();
    auto moved = std::make_shared<QMetaObject::Connection>();
    const auto done = [bar, growing, moved] {
        // An invalid value removes the mark, so a later rebuild reads the bar itself again. The
        // clean-up also runs when the member scrolls, which triggers an action on the bar. Setting
        // the value from code triggers none, so restoring does not end its own wait.
        bar->setProperty(kPlace, QVariant());
        disconnect(*growing);
        disconnect(*moved);
    };
    *growing = connect(bar, &QScrollBar::rangeChanged, bar, [bar, place, done](int, int most) {
        // Follows the range as it grows. For a place of 400, a range ending at 250 puts the bar at
        // 250, and one ending at 600 puts it at 400 and ends the wait.
        bar->setValue(std::min(place, most));
        if (most >= place)
            done();
    });
    *moved = connect(bar, &QScrollBar::actionTriggered, bar, done);
}

// Swaps the screen only when a compared value changed or a rebuild was forced. The order matters:
// build the new screen, settle what happens to the step widget, place the new screen, and only
// then drop the old one.
void PrivateFundPage::rebuild()
{
    // Cleared before anything else, so a change that arrives during the build can schedule the
    // next one.
    m_rebuildPending = false;
    Shown shown = shownNow();
    if (m_screen && !m_rebuildForced && m_shown == shown)
        return;
    m_rebuildForced = false;
    m_shown = std::move(shown);
    const auto &view = m_state->view();
    // Step and fund state together name the kind of screen. A reload or an alert keeps the kind,
    // while another step or state changes it.
    const QString screenKind = QString::number(int(m_state->step())) + u' ' + (view ? view->state : QString());
    const bool sameScreen = screenKind == m_memoScreen;
    // What the memo holds counts for one kind of screen and is emptied before the next kind is
    // built.
    if (!sameScreen) {
        m_memo.clear();
        m_memoScreen = screenKind;
    }
    // Remembered before the build, which may take the same step widget again, put another in its
    // place or need none. Only in the last case is it still the current one and yet not inside the
    // new screen.
    const QPointer<FundStepView> before = m_stepView;
    QWidget *next = buildScreen();
    if (before && before == m_stepView && !next->isAncestorOf(before)) {
        // The step went: what was typed goes with it.
        before->hide();
        before->deleteLater();
        // deleteLater() leaves the widget alive for a moment. With the key cleared, stepView()
        // cannot match it and hand out a form that is about to go.
        m_stepKey.clear();
    }
    layout()->addWidget(next);
    const QPointer<QWidget> old = m_screen;
    if (old)
        old->hide();
    m_screen = next;
    // The new screen was added after the notice and would otherwise lie over it.
    m_notice->raise();
    // The old screen went at once: the new one is on screen, laid out, before the next paint, and
    // takes the old one's place in the list at its own length.
    kitShowPlaced(next);
    if (old) {
        // The scroll place is kept for a redraw of the same kind of screen. Another step begins at
        // its top.
        if (sameScreen)
            keepScrollPlace(old, next);
        // A step widget that was kept has moved into the new screen by now, so it does not go with
        // the old one.
        old->deleteLater();
    }
}

// Chooses the screen in a fixed order: whether the fund is offered, whether it could be read, the
// step the member opened, and last the state of the fund. Later parts may therefore rely on `view`
// being there.
QWidget *PrivateFundPage::buildScreen()
{
    if (!m_state->offered())
        return frame({calm(kNotOpen)}, kFundTitle);
    const auto &view = m_state->view();
    if (!view) {
        // No view and no error means that the first read is still under way. With an error the
        // page shows its text and a button to read again.
        if (!m_state->loadError()) {
            auto *ring = new KitSpinner;
            ring->setObjectName(QStringLiteral("fund-loading"));
            return frame({kitColumn({new QWidget, ring}, 48, Qt::AlignHCenter)}, kFundTitle);
        }
        FundButtonOptions options;
        options.icon = fund_glyph::refresh;
        const QPointer self(this);
        options.onTap = [self] {
            if (self)
                startDetached(self->m_state->load()); // the read shows its own failure
        };
        auto *retry = new FundButton(QStringLiteral("Try again"), FundButtonKind::ghost, options);
        retry->setObjectName(QStringLiteral("fund-retry"));
        return frame({calm(*m_state->loadError()), retry}, kFundTitle);
    }
    const QPointer self(this);
    const auto toMain = [self] {
        if (self)
            self->m_state->go(FundStep::main);
    };
    switch (m_state->step()) {
    case FundStep::main:
        // The main step has no screen of its own. It leaves the switch, and the fund's state
        // decides below.
        break;
    case FundStep::addPayment:
        return addPaymentScreen(*view);
    case FundStep::apply:
        return stepScreen(QStringLiteral("apply"), [this]() -> FundStepView * { return new FundApplyStep(this); }, toMain);
    case FundStep::bank: {
        // Read while the screen is built and captured by value, so Back returns to the step that
        // opened this one, for instance the one for taking money out.
        const FundStep after = m_state->bankReturn();
        return stepScreen(QStringLiteral("bank"), [this]() -> FundStepView * { return new FundBankStep(this); }, [self, after] {
            if (self)
                self->m_state->go(after);
        });
    }
    case FundStep::addMoney:
        return stepScreen(QStringLiteral("add"), [this]() -> FundStepView * { return new FundAddMoneyStep(this); }, toMain);
    case FundStep::takeOut:
        return stepScreen(QStringLiteral("take-out"), [this]() -> FundStepView * { return new FundTakeOutStep(this); }, toMain);
    }
    const QString &state = view->state;
    // The terms have no way back, hence the empty function. stepScreen() then offers the chat in
    // the header instead.
    if (state == u"terms")
        return stepScreen(QStringLiteral("terms"), [this]() -> FundStepView * { return new FundTermsStep(this); }, {});
    if (state == u"locked")
        return lockedScreen(*view);
    if (state == u"applied")
        return appliedScreen(*view);
    if (state == u"deposit")
        return depositScreen(*view);
    // The dock option is set for the plain line shown when the fund is off. The ended screen and
    // the dashboard are built elsewhere and get only the page, the view and the notices.
    FundFrameOptions options;
    options.dock = true;
    if (state == u"off")
        return frame({calm(kNotOpen)}, kFundTitle, options);
    if (state == u"ended")
        return fundEndedScreen(this, *view, notices());
    // Reached by "active" and also by any state not named above, which thus shows the dashboard.
    return fundDashboard(this, *view, notices());
}

// Keeps one step widget at a time. The same key returns the widget already there after a refresh,
// so typed text and ticks stay through reloads and failures. Another key drops the old widget and
// makes a new one. Two different steps must therefore not share a key.
FundStepView *PrivateFundPage::stepView(const QString &key, const std::function<FundStepView *()> &make)
{
    if (m_stepView && m_stepKey == key) {
        m_stepView->refresh();
        return m_stepView;
    }
    if (m_stepView) {
        // Hidden at once because the deletion happens later, and it would otherwise stay visible
        // in the meantime.
        m_stepView->hide();
        m_stepView->deleteLater();
    }
    m_stepView = make();
    m_stepKey = key;
    return m_stepView;
}

// The step comes first, since its path and title go into the frame. Adding it to the frame moves
// it out of the old screen.
QWidget *PrivateFundPage::stepScreen(const QString &key, const std::function<FundStepView *()> &make, std::function<void()> back)
{
    FundStepView *step = stepView(key, make);
    QList<QWidget *> children = notices();
    children.append(step);
    FundFrameOptions options;
    options.back = std::move(back);
    options.path = step->path();
    // Asked after `back` has been moved into the options: the chat icon is for steps that cannot
    // go back.
    options.chat = !options.back;
    return frame(children, step->title(), options);
}

// For a read that failed while an earlier view is still there: the old figures stay on screen
// below this alert. Without a view buildScreen() shows the error itself, so the same text does not
// appear twice.
QList<QWidget *> PrivateFundPage::notices()
{
    QList<QWidget *> items;
    if (m_state->view() && m_state->loadError()) {
        auto *alert = new FundAlert(*m_state->loadError());
        alert->setObjectName(QStringLiteral("fund-unread"));
        items.append(alert);
    }
    return items;
}

QWidget *PrivateFundPage::calm(const QString &text)
{
    auto *line = new DezText(text, TextRole::bodyMedium);
    line->setObjectName(QStringLiteral("fund-line"));
    line->setFit(DezText::Fit::wrap);
    line->setMuted(true);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->setContentsMargins(0, 56, 0, 0);
    return line;
}

// Used by the desktop header, where a refresh button does what pulling the list does on a phone.
QList<QWidget *> PrivateFundPage::flatActions(bool chatOffered)
{
    QList<QWidget *> actions;
    const QPointer self(this);
    if (chatOffered && canChat()) {
        auto *chatIcon = fundIconButton(fund_glyph::chat, 17, QStringLiteral("Open chat with the Founder"),
                                        QStringLiteral("fund-chat"), this);
        connect(chatIcon, &QToolButton::clicked, this, [self] {
            if (self)
                self->openChat();
        });
        actions.append(chatIcon);
    }
    auto *refresh = fundIconButton(fund_glyph::refresh, 16, QStringLiteral("Read the private fund again"),
                                   QStringLiteral("fund-refresh"), this);
    // No new read can be started while one is running or while an action is being sent. Both
    // values are compared in rebuild(), so the button comes back when they change.
    refresh->setEnabled(!m_state->loading() && !m_state->busy());
    connect(refresh, &QToolButton::clicked, this, [self] {
        if (self)
            startDetached(self->m_state->load()); // the read shows its own failure
    });
    actions.append(refresh);
    return actions;
}

// Null when the last action left no error, so callers test it before adding. It is separate from
// notices(), which reports failed reads and not refused actions.
QWidget *PrivateFundPage::actionAlert()
{
    if (!m_state->actionError())
        return nullptr;
    auto *alert = new FundAlert(*m_state->actionError());
    alert->setObjectName(QStringLiteral("fund-problem"));
    return alert;
}

// The strip is there with or without its bar and keeps its height of 2, so the content below does
// not jump when a read begins or ends.
QWidget *PrivateFundPage::progressStrip()
{
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("fund-progress-strip"));
    strip->setFixedHeight(2);
    auto *layout = new QVBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    // During the first read there is no view yet, and the spinner in the middle of the page shows
    // the waiting instead.
    if (m_state->loading() && m_state->view()) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("fund-progress"));
        // An equal minimum and maximum makes Qt draw a moving bar without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        layout->addWidget(bar);
    }
    return strip;
}

QWidget *PrivateFundPage::frame(const QList<QWidget *> &children, const QString &title, FundFrameOptions options)
{
    return nativeDesktop() ? desktopFrame(children, title, options) : phoneFrame(children, title, options);
}

// Header, content and bottom items share one scrolling column here, while phoneFrame() keeps the
// header and the bottom outside the scrolling part.
QWidget *PrivateFundPage::desktopFrame(const QList<QWidget *> &children, const QString &title, const FundFrameOptions &options)
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("fund-screen"));
    // Keeps the title on the screen widget even where no heading is drawn, as for wide content or
    // the fund's plain title.
    screen->setProperty("fundTitle", title);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(progressStrip());

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(0);
    const auto add = [column](QWidget *item) {
        column->addWidget(item);
        column->addSpacing(14);
    };
    // Wide content brings its own layout, so header, step line and width limit are left out. An
    // alert about a failed action still goes above it.
    if (options.wide) {
        if (QWidget *alert = actionAlert())
            add(alert);
        column->addWidget(options.wide);
        column->addStretch(1);
        // These widgets were made for the narrow layout and have no parent yet. No layout takes
        // them over here, so they have to be deleted by hand.
        for (QWidget *unused : children)
            delete unused;
        for (QWidget *unused : options.bottom)
            delete unused;
        outer->addWidget(transparentScrollArea(content), 1);
        return screen;
    }
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("fund-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (options.back) {
        auto *back = fundIconButton(fund_glyph::back, 18, QStringLiteral("Back"), QStringLiteral("fund-back"), this);
        connect(back, &QToolButton::clicked, this, options.back);
        row->addWidget(back);
    }
    // The plain fund title is left out when there is no way back. A stretch takes its place and
    // keeps the icons at the right edge.
    if (options.back || title != kFundTitle) {
        auto *heading = new DezText(title, TextStyle{18, 700});
        heading->setObjectName(QStringLiteral("fund-title"));
        heading->setFit(DezText::Fit::elide);
        row->addWidget(heading, 1);
    } else {
        row->addStretch(1);
    }
    for (QWidget *action : flatActions(options.chat))
        row->addWidget(action);
    column->addWidget(header);
    column->addSpacing(12);
    if (options.path > 0) {
        column->addWidget(new FundStepLine(options.path));
        column->addSpacing(14);
    }
    if (QWidget *alert = actionAlert())
        add(alert);
    for (QWidget *child : children)
        add(child);
    // On the desktop the bottom items simply follow the content and scroll with it.
    for (QWidget *item : options.bottom)
        add(item);
    column->addStretch(1);
    // Limits the column to 580 pixels and centres it, so lines stay readable in a broad window.
    QScrollArea *scroll = centredScrollArea(content, 580);
    scroll->setObjectName(QStringLiteral("fund-scroll"));
    outer->addWidget(scroll, 1);
    return screen;
}

// Takes the page as a weak pointer and not as `this`, because the pull can outlast the page. The
// returned task ends when the read does, which gives the pull something to wait for.
QCoro::Task<> PrivateFundPage::pullLoad(QPointer<PrivateFundPage> self)
{
    if (!self)
        co_return;
    auto loading = self->m_state->load(); // the read shows its own failure
    co_await std::move(loading);
}

QWidget *PrivateFundPage::phoneFrame(const QList<QWidget *> &children, const QString &title, const FundFrameOptions &options)
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("fund-screen"));
    screen->setProperty("fundTitle", title);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("fund-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    const QPointer self(this);
    // A phone screen has a back button in every case: where the step gives no target, it leaves
    // the page.
    std::function<void()> back = options.back ? options.back : std::function<void()>([self] {
        if (self)
            self->leave();
    });
    auto *backButton = new RoundButton(QStringLiteral("Back"), fund_glyph::back, back);
    backButton->setObjectName(QStringLiteral("fund-back"));
    row->addWidget(backButton);
    auto *heading = new DezText(title, TextStyle{24, 800});
    heading->setObjectName(QStringLiteral("fund-title"));
    heading->setFit(DezText::Fit::elide);
    row->addWidget(heading, 1);
    if (options.chat && canChat()) {
        auto *chatButton = new RoundButton(QStringLiteral("Open chat with the Founder"), fund_glyph::chat, [self] {
            if (self)
                self->openChat();
        });
        chatButton->setObjectName(QStringLiteral("fund-chat"));
        row->addWidget(chatButton);
    }
    outer->addWidget(header);
    // Placed outside the scroll area, so the member's position in the steps stays in sight while
    // the form moves.
    if (options.path > 0) {
        auto *line = new FundStepLine(options.path);
        line->setContentsMargins(16, 0, 16, 8);
        outer->addWidget(line);
    }
    outer->addWidget(progressStrip());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    if (QWidget *alert = actionAlert()) {
        column->addWidget(alert);
        column->addSpacing(14);
    }
    for (QWidget *child : children) {
        column->addWidget(child);
        column->addSpacing(14);
    }
    column->addStretch(1);
    QScrollArea *scroll = transparentScrollArea(content);
    scroll->setObjectName(QStringLiteral("fund-scroll"));
    outer->addWidget(scroll, 1);
    // Pulling reads the fund again, so it is set up only when the fund is offered to this member.
    if (m_state->offered()) {
        const QPointer self(this);
        new PullRefresh(scroll, [self]() { return pullLoad(self); });
    }
    // Bottom items stay below the scrolling content, within reach of the thumb. They go before the
    // dock bar: a screen with both shows only the items. The bar's maker may also return null, and
    // then nothing is added.
    if (!options.bottom.isEmpty()) {
        auto *bottom = kitColumn(options.bottom, 10);
        bottom->setContentsMargins(16, 8, 16, 16);
        outer->addWidget(bottom);
    } else if (options.dock && m_bottomBar) {
        if (QWidget *bar = m_bottomBar())
            outer->addWidget(bar);
    }
    return screen;
}

// The screen for a member without a running contract or application. A declined application may
// still be in the view, in which case the button says "Apply again" and an alert names the day.
QWidget *PrivateFundPage::lockedScreen(const FundView &view)
{
    const bool desktop = nativeDesktop();
    const bool declined = view.application && view.application->status == u"declined";
    const QPointer self(this);
    FundButtonOptions applyOptions;
    // While an action is being sent the button gets no callback, so the apply step cannot be
    // opened in the middle of it.
    if (!m_state->busy())
        applyOptions.onTap = [self] {
            if (self)
                self->m_state->go(FundStep::apply);
        };
    auto *apply = new FundButton(declined ? QStringLiteral("Apply again") : QStringLiteral("Apply"),
                                 desktop ? FundButtonKind::primary : FundButtonKind::white, applyOptions);
    apply->setObjectName(QStringLiteral("fund-apply"));
    // One list for both layouts, drawn as flat cells on the desktop and as a glass row in the hero
    // on phones, so the figures cannot drift apart.
    const QList<std::pair<QString, QString>> figures{
        {QStringLiteral("From"), fundRoundMoney(view.rules.minimumCents)},
        {QStringLiteral("Report"), QStringLiteral("Every night")},
        {QStringLiteral("Stay"), QString::number(view.rules.lockMonths) + QStringLiteral(" months +")}};
    const QString lead = QStringLiteral("For approved members. A report every night, profit paid to your bank.");
    QWidget *card = nullptr;
    if (desktop) {
        // Left-aligned like the texts above it; on phones it spans the hero instead.
        apply->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto *figureRow = new QWidget;
        auto *cells = new QHBoxLayout(figureRow);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(12);
        for (const auto &[label, value] : figures)
            cells->addWidget(new FlatFigure(label, value), 1);
        auto *title = fundWords(QStringLiteral("Your money, traded by Kelvaro."), TextStyle{26, 800});
        title->setObjectName(QStringLiteral("fund-locked-title"));
        card = new FundCard(kitColumn({new FundEnds(new FundEyebrow(kFundTitle, 11),
                                                     new FundPill(QStringLiteral("By application"), FundTone::quiet, fund_glyph::lock),
                                                     0.5, 10),
                                        title, fundWords(lead, TextStyle{14, 400}, true), new FundLine, figureRow, apply},
                                       12));
    } else {
        auto *chip = new FundTag(QStringLiteral("By application"), argb(0xFF1F4FC4), Qt::white, fund_glyph::lock);
        chip->setObjectName(QStringLiteral("fund-by-application"));
        auto *title = new DezText(QStringLiteral("Your money, traded\nby Kelvaro."), TextStyle{30, 800});
        title->setObjectName(QStringLiteral("fund-locked-title"));
        // The hero has its own ground, so its texts are set to white and faded white instead of
        // taking the theme's text colour.
        title->setColour(Qt::white);
        auto *eyebrow = new FundEyebrow(kFundTitle, 11, withOpacity(Qt::white, 0.72));
        auto *words = fundWords(lead, TextStyle{14, 400});
        words->setColour(withOpacity(Qt::white, 0.8));
        auto *inner = kitColumn({new FundEnds(eyebrow, chip, 0.5, 10), new FundFit(title, Qt::AlignLeft), words,
                                  new FundGlassRow(figures), apply},
                                 14);
        inner->setContentsMargins(20, 20, 20, 20);
        card = new FundHero(inner, false);
    }
    QList<QWidget *> children = notices();
    if (declined) {
        auto *alert = new FundAlert(QStringLiteral("Your application of ") + fundMomentDay(view.application->createdAt, true)
                                    + QStringLiteral(" was declined. You can apply again."));
        alert->setObjectName(QStringLiteral("fund-declined"));
        children.append(alert);
    }
    children.append(card);
    // The text carries tags for its bold part, so the share is escaped before it is put in and
    // shows as plain characters.
    children.append(new FundWarn(fund_glyph::warning,
                                 QStringLiteral("<b>You can lose money.</b> If the loss is more than ")
                                     + fundShare(view.rules.lossLimitBps).toHtmlEscaped()
                                     + QStringLiteral(" of your invested amount, the contract ends and the remaining "
                                                      "balance is transferred back to you.")));
    children.append(new FundCard(kitColumn({new FundHeading(QStringLiteral("How it works")),
                                             new FundNumbered(1, QStringLiteral("Apply: phone, Telegram, amount")),
                                             new FundNumbered(2, QStringLiteral("Talk with the Founder in chat")),
                                             new FundNumbered(3, QStringLiteral("Agree to the terms, then pay")),
                                             new FundNumbered(4, QStringLiteral("Follow your dashboard every night"))},
                                            12)));
    FundFrameOptions options;
    options.dock = true;
    return frame(children, kFundTitle, options);
}

// Shown while an application waits. The chat is mentioned in the text only if it can be opened, so
// the words and the button below agree.
QWidget *PrivateFundPage::appliedScreen(const FundView &view)
{
    const bool chatting = canChat();
    const auto [ground, ink] = FundPill::colors(this, FundTone::wait);
    auto *circle = new QLabel;
    circle->setObjectName(QStringLiteral("fund-waiting-mark"));
    circle->setFixedSize(56, 56);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFont(lucideFont(24));
    circle->setText(glyphText(fund_glyph::waiting));
    // The radius is half of the 56 pixels, which makes the label a circle. Its colours come from
    // the theme's waiting tone at this moment, and a theme change builds the screen anew.
    circle->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 28px; }")
                              .arg(ground.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    auto *title = new DezText(QStringLiteral("Waiting for approval"), TextStyle{22, 800});
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *line = fundWords(chatting ? QStringLiteral("Kelvaro is reading your application. Questions and answers are in the chat.")
                                    : QStringLiteral("Kelvaro is reading your application."),
                           TextStyle{14, 400}, true, QStringLiteral("fund-applied-line"));
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QList<QWidget *> items{circle, title, line};
    auto *waiting = kitColumn(items, 10, Qt::AlignHCenter);
    // Added to the layout directly and not through the list above, so it does not get the centring
    // of the other items. This relies on kitColumn() giving its widget a QVBoxLayout.
    if (FundButton *button = chatButton(true))
        qobject_cast<QVBoxLayout *>(waiting->layout())->addWidget(button);
    QList<QWidget *> children = notices();
    children.append(new FundCard(waiting));
    if (view.application) {
        // A copy, because the withdraw button uses it later and a new read may have replaced the
        // view by then.
        const FundApplication application = *view.application;
        children.append(new FundCard(kitColumn(
            {new FundEyebrow(QStringLiteral("Your application"), 11),
             new FundRows({new FundKv(QStringLiteral("Amount"), fundMoney(application.amountCents)),
                           new FundKv(QStringLiteral("Phone"), application.phone),
                           new FundKv(QStringLiteral("Telegram"), application.telegram),
                           new FundKv(QStringLiteral("Sent"), fundMoment(application.createdAt))})},
            8)));
        auto *withdraw = new QPushButton(QStringLiteral("Withdraw my application"));
        withdraw->setObjectName(QStringLiteral("fund-withdraw-application"));
        setKitButtonLook(withdraw, KitButtonLook::text);
        withdraw->setEnabled(!m_state->busy());
        withdraw->setCursor(Qt::PointingHandCursor);
        const QPointer self(this);
        connect(withdraw, &QPushButton::clicked, this, [self, application] {
            if (self)
                startDetached(self->withdrawApplication(application)); // the page shows the failure
        });
        children.append(kitColumn({withdraw}, 0, Qt::AlignHCenter));
    }
    FundFrameOptions options;
    options.path = 2;
    options.dock = true;
    options.chat = true;
    return frame(children, kFundTitle, options);
}

// Handles the first payment in two phases: before a transfer is reported it shows how to pay, and
// afterwards the screenshot that was sent, with the choice to send another.
QWidget *PrivateFundPage::depositScreen(const FundView &view)
{
    // Without a contract the sum is 0 and goes through the same check against the rules as any
    // other.
    const qint64 planned = view.contract ? view.contract->plannedCents : 0;
    const QPointer self(this);
    QList<QWidget *> children = notices();
    FundFrameOptions options;
    options.path = 4;
    if (!view.deposit) {
        // An earlier transfer that was rejected is explained above the payment details, so the
        // member sees why the page asks again.
        if (const auto rejected = view.rejected())
            children.append(fundRejected(*rejected));
        if (!view.rules.allows(planned)) {
            // No sum to transfer is shown that the fund would not take.
            auto *wrong = new FundAlert(PrivateFundState::kUnreadable);
            wrong->setObjectName(QStringLiteral("fund-planned-wrong"));
            children.append(wrong);
            if (FundButton *button = chatButton())
                children.append(button);
            return frame(children, QStringLiteral("Payment"), options);
        }
        children.append(fundPaymentParts(this, planned, true, view.pay));
        // Without payment details there is nothing to transfer to, so the upload button is left
        // out and the chat, if it can be opened, takes its place.
        if (!view.pay) {
            if (FundButton *button = chatButton())
                children.append(button);
        } else {
            FundButtonOptions upload;
            upload.icon = fund_glyph::upload;
            upload.busy = m_state->busy();
            // The sum is captured when the screen is built, so the amount reported is the one the
            // member saw, even if the view has changed since.
            upload.onTap = [self, planned] {
                if (self)
                    startDetached(self->m_state->sendScreenshot(planned, QStringLiteral("first"))); // shown on the page
            };
            auto *button = new FundButton(QStringLiteral("Upload transfer screenshot"), FundButtonKind::primary, upload);
            button->setObjectName(QStringLiteral("fund-upload"));
            options.bottom.append(button);
        }
        return frame(children, QStringLiteral("Payment"), options);
    }
    children.append(fundSentScreenshot(this, *view.deposit));
    FundButtonOptions again;
    again.icon = fund_glyph::upload;
    again.busy = m_state->busy();
    // Sent with the same kind and sum as the first upload. It is still the first transfer, only
    // with another picture.
    again.onTap = [self, planned] {
        if (self)
            startDetached(self->m_state->sendScreenshot(planned, QStringLiteral("first"))); // shown on the page
    };
    auto *button = new FundButton(QStringLiteral("Send a different screenshot"), FundButtonKind::ghost, again);
    button->setObjectName(QStringLiteral("fund-upload-again"));
    children.append(button);
    if (FundButton *chatting = chatButton())
        children.append(chatting);
    // The wait for confirmation is used to ask for the bank QR if the contract has none. The bank
    // step then returns to the main screen.
    if (view.contract && !view.contract->bank)
        children.append(fundBankPrompt(this, FundStep::main));
    return frame(children, QStringLiteral("Payment"), options);
}

QWidget *PrivateFundPage::addPaymentScreen(const FundView &view)
{
    // Read once, for both the sum shown and the sum reported, so the two agree: 12345 cents are
    // shown as $123.45 and sent as 12345.
    const qint64 cents = m_state->addCents();
    const QPointer self(this);
    QList<QWidget *> children = fundPaymentParts(this, cents, false, view.pay);
    FundFrameOptions options;
    // Goes back to the amount and not to the main screen. The sum stays in the state, which lets
    // the add step fill its field again.
    options.back = [self] {
        if (self)
            self->m_state->go(FundStep::addMoney);
    };
    if (!view.pay) {
        if (FundButton *button = chatButton())
            children.append(button);
    } else {
        FundButtonOptions upload;
        upload.icon = fund_glyph::upload;
        upload.busy = m_state->busy();
        upload.onTap = [self, cents] {
            if (self)
                startDetached(self->m_state->sendScreenshot(cents, QStringLiteral("add"))); // shown on the page
        };
        auto *button = new FundButton(QStringLiteral("Upload transfer screenshot"), FundButtonKind::primary, upload);
        button->setObjectName(QStringLiteral("fund-upload"));
        options.bottom.append(button);
    }
    return frame(children, QStringLiteral("Payment"), options);
}

// A host that supplies its own way back is asked first. Otherwise the page is taken off its stack,
// and with neither of them nothing happens.
void PrivateFundPage::leave()
{
    if (WorkspacePageBack *back = WorkspacePageBack::maybeOf(this)) {
        back->back();
        return;
    }
    if (DezPageStack *stack = DezPageStack::of(this))
        stack->pop();
}

// Opens the terms that came with the view, and does nothing if there are none. The dialog deletes
// itself when closed, and it keeps the text it was opened with if the page reloads.
void PrivateFundPage::readTerms()
{
    const auto &view = m_state->view();
    if (!view || !view->terms)
        return;
    QDialog *dialog = fundDialog(this, QStringLiteral("Terms you agreed to"), QStringLiteral("fund-agreed-terms"));
    dialog->setFixedWidth(520);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(new DezText(QStringLiteral("Terms you agreed to"), TextRole::titleLarge));
    // As the terms step shows them: numbered, with bold headings and the loss limit as an alert.
    QWidget *text = fundTermsText(*view->terms);
    // The day of agreement is optional. Without it the line names only the version.
    const auto agreed = view->contract ? view->contract->termsAgreedAt : std::nullopt;
    QString version = QStringLiteral("Version ") + QString::number(view->terms->version) + QStringLiteral(" of the terms.");
    if (agreed)
        version += QStringLiteral(" You agreed on ") + fundMoment(agreed) + u'.';
    auto *small = fundWords(version, TextStyle{12, 400}, true, QStringLiteral("fund-agreed-version"));
    // The version line is inside the scrolling part, at the end of the text, so on long terms it
    // comes into view only after scrolling down.
    column->addWidget(fundDialogScroll(kitColumn({text, small}, 12), 520), 1);
    auto *close = new QPushButton(QStringLiteral("Close"));
    setKitButtonLook(close, KitButtonLook::text);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}

// Takes the application by value, since the reference a caller holds may be gone by the time the
// member answers.
QCoro::Task<> PrivateFundPage::withdrawApplication(FundApplication application)
{
    const QPointer self(this);
    auto asking = fundConfirm(this, QStringLiteral("Withdraw your application?"),
                              QStringLiteral("Kelvaro stops reading it. You can apply again later."), QStringLiteral("Withdraw"));
    const bool yes = co_await std::move(asking);
    // The page is checked after the wait and before any member is used, because it can be
    // destroyed while the question is open. A no and a closed dialog both end here without a
    // request.
    if (!yes || !self)
        co_return;
    // The id names the application that was on screen when the question opened, whatever a later
    // read has brought.
    auto acting = m_state->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("withdraw-application")},
                                           {QStringLiteral("id"), application.id}});
    co_await std::move(acting);
}

// Works like withdrawApplication(): ask, check that the page is still there, then send the id of
// the request the member was looking at. A refusal by the server appears as the page's action
// alert.
QCoro::Task<> PrivateFundPage::cancelTakeOut(FundWithdrawal withdrawal)
{
    const QPointer self(this);
    auto asking = fundConfirm(this, QStringLiteral("Cancel this request?"),
                              QStringLiteral("The money stays invested. You can ask again any time."),
                              QStringLiteral("Cancel request"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    auto acting = m_state->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("take-out-cancel")},
                                           {QStringLiteral("id"), withdrawal.id}});
    co_await std::move(acting);
}

// The amount is passed in by the caller, because the first payment and an addition show the same
// QR with different sums.
void PrivateFundPage::openPayQr(const FundPay &pay, qint64 amountCents)
{
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("Transfer to"), pay.accountName});
    if (!pay.bankName.isEmpty())
        rows.append({QStringLiteral("Bank"), pay.bankName});
    rows.append({QStringLiteral("Amount"), fundMoney(amountCents)});
    startDetached(showFundPicture(this, rows, QStringLiteral("kelvaro-fund-qr"), m_state->picture(pay.picture),
                                  QStringLiteral("Save QR"), QStringLiteral("Scan to pay"), true));
}

// Saves the QR without opening it and reports in a short notice. There are two waits, one for the
// picture and one for the saving, and the page may go during either, so it is checked after both.
QCoro::Task<> PrivateFundPage::savePayQr(FundPay pay)
{
    const QPointer self(this);
    const FundPictureRead read = m_state->picture(pay.picture);
    auto waiting = read.wait();
    const std::optional<FundStoredPicture> picture = co_await std::move(waiting);
    if (!self)
        co_return;
    QString message;
    // An empty result means the picture could not be read, so saving is not tried and the notice
    // says what to do.
    if (!picture) {
        message = QStringLiteral("The QR could not be read. Refresh the page and try again.");
    } else {
        // A failed save becomes a message here. Callers start this detached, so no one would be
        // waiting to handle the exception.
        try {
            auto saving = fundPictureSaver().save(*picture, QStringLiteral("kelvaro-fund-qr"), std::nullopt);
            message = co_await std::move(saving);
        } catch (const std::exception &) {
            message = QStringLiteral("The QR could not be saved.");
        }
    }
    // The saver may return an empty text, and then no notice appears.
    if (self && !message.isEmpty())
        m_notice->showNotice(QStringLiteral("fund-qr"), message, 4000);
}

void PrivateFundPage::openPayout(const FundPayout &payout)
{
    // A payout without a picture has nothing to open, so the call ends quietly.
    if (!payout.picture)
        return;
    // A kind other than these two is titled simply "Payout". The day of the report is added when
    // the payout has one, as in "Payout · " followed by the day.
    QString title = payout.kind == u"withdrawal" ? QStringLiteral("Money you took out")
        : payout.kind == u"return"              ? QStringLiteral("Returned to you")
                                                 : QStringLiteral("Payout");
    if (payout.reportDate)
        title += QStringLiteral(" · ") + fundDay(*payout.reportDate);
    QList<QPair<QString, QString>> rows{{QStringLiteral("Paid to you"), fundMoney(payout.amountCents)},
                                        {QStringLiteral("Sent by Kelvaro"), fundMoment(payout.paidAt)}};
    const auto &view = m_state->view();
    // The bank row appears only when the view, the contract, the bank and its name are all there.
    // Each test guards the next one, so their order must stay.
    if (view && view->contract && view->contract->bank && !view->contract->bank->name.isEmpty())
        rows.append({QStringLiteral("To your bank QR"), view->contract->bank->name});
    startDetached(showFundPicture(this, rows, QStringLiteral("kelvaro-fund-payout"), m_state->picture(*payout.picture),
                                  QStringLiteral("Save or open"), title));
}

void PrivateFundPage::openDeposit(const FundDeposit &deposit)
{
    // Any status other than confirmed or rejected reads as still waiting, so an unknown one does
    // not claim that the money arrived.
    const QString status = deposit.status == u"confirmed" ? QStringLiteral("Received by Kelvaro")
        : deposit.status == u"rejected"                  ? QStringLiteral("Not confirmed")
                                                          : QStringLiteral("Waiting for Kelvaro to confirm");
    QList<QPair<QString, QString>> rows{{QStringLiteral("You reported"), fundMoney(deposit.amountCents)},
                                        {QStringLiteral("Sent"), fundMoment(deposit.createdAt)},
                                        {QStringLiteral("Status"), status}};
    startDetached(showFundPicture(this, rows, QStringLiteral("kelvaro-fund-transfer"), m_state->picture(deposit.picture),
                                  QStringLiteral("Save or open"),
                                  QStringLiteral("Your transfer · ") + fundMomentDay(deposit.createdAt)));
}

} // namespace dez

#include "private_fund_page.moc"
