/*
 * Lets a member choose something from the open trading account for a post: one trade, or a profit
 * and loss card for a period. Both dialogs follow the same path: the constructor builds every
 * widget and then calls load(), which starts a detached read, and each change of state ends in
 * refresh(), which sets the widgets from the fields. The member and account are fixed when a
 * dialog is made, and an answer is used only while the store still has both. Choosing writes the
 * outcome and accepts the dialog, and the pick functions wait for the close before they hand that
 * outcome back.
 */
#include "kelvaro_workspace/ui/feed/feed_pickers.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_pnl_card.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// The content is fixed at this width, and PickerScroll also measures the height of wrapped text at
// it, so both have to use the same number.
constexpr int kPickerWidth = 460;
// Room a picker keeps on the screen beside its content: its margins, its actions and the window frame.
constexpr int kPickerChrome = 160;
constexpr char32_t kPickerAccountGlyph = 0xE84F; // account_balance
const QString kPickerNoAccount = QStringLiteral("Open one of your trading accounts in the app first.");

// An API error carries a message of its own, which is preferred. The what() text is the fallback
// for every other exception.
QString pickerFailure(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const DezApiError *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

QProgressBar *pickerProgress(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("feed-picker-progress"));
    // An empty range turns the bar into a busy indicator, since the read reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    return bar;
}

// The account line is composed once, when the dialog is built, and is not updated afterwards. That
// fits the dialogs, which keep asking for the account they started with.
QWidget *pickerAccountRow(DezStore *store, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new DezIcon(kPickerAccountGlyph, 15, IconFont::material, row);
    setFeedTone(icon, FeedTone::muted);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *line = new DezText(feedPickerAccountLine(store), TextStyle{12.5, 400}, row);
    line->setObjectName(QStringLiteral("feed-picker-account"));
    line->setMuted(true);
    layout->addWidget(line, 1);
    return row;
}

DezText *pickerMuted(const QString &text, const QString &name, QWidget *parent)
{
    auto *line = new DezText(text, TextStyle{12.5, 400}, parent);
    line->setObjectName(name);
    line->setMuted(true);
    return line;
}

// One row of the trade picker: tappable unless its trade is already on a post.
class PickerChoice : public QWidget {
public:
    // An empty onTap makes the row inert: it is dimmed, keeps the ordinary cursor, shows no hover
    // and ignores clicks. The row takes over the content widget through its layout.
    PickerChoice(QWidget *content, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(8, 8, 8, 8);
        box->addWidget(content);
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
        } else {
            auto *dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.45);
            setGraphicsEffect(dim);
        }
    }
    bool tappable() const { return bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the row, so a press can be called off by
        // dragging away.
        if (event->button() == Qt::LeftButton && m_onTap && rect().contains(event->position().toPoint())) {
            const auto onTap = m_onTap; // closing the dialog may delete this row
            onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    // The hover fill depends on underMouse(), so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_onTap || !underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(feedColour(this, FeedTone::line), 0.5));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    std::function<void()> m_onTap;
};

class PickerDivider : public QWidget {
public:
    explicit PickerDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), feedColour(this, FeedTone::line));
    }
};

// A picker's content, 460 wide, scrolling once it is taller than the screen allows.
class PickerScroll : public QScrollArea {
public:
    PickerScroll(QWidget *content, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("feed-picker-scroll"));
        setFrameShape(QFrame::NoFrame);
        // The content may grow to the height of the viewport, while its fixed width keeps it from
        // stretching sideways.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        content->setFixedWidth(kPickerWidth);
        setWidget(content);
        // setWidget() switches the content's background filling on, so it has to be switched off
        // after that call and not before.
        content->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        // The content's width is fixed, so its height is the one its wrapped texts take at that width.
        const QWidget *content = widget();
        int height = content->sizeHint().height();
        // Wrapped text needs more height at a narrow width than its plain size hint says, so the
        // larger of the two is used.
        if (content->hasHeightForWidth())
            height = std::max(height, content->heightForWidth(kPickerWidth));
        // On a screen with 1080 pixels available the height stops at 920. On one with 240 the
        // remainder would be 80, so the floor of 120 applies.
        if (const QScreen *shown = screen())
            height = std::min(height, std::max(120, shown->availableGeometry().height() - kPickerChrome));
        // The width of the scroll bar is always included. Otherwise the bar would cover part of
        // the fixed-width content when it appears, with no way to scroll sideways.
        return QSize(kPickerWidth + verticalScrollBar()->sizeHint().width(), height);
    }
    // The low minimum height lets the dialog shrink below its content, which then scrolls.
    QSize minimumSizeHint() const override { return QSize(sizeHint().width(), 120); }
};

// The content of a picker inside its scroll area, placed in the dialog's column.
QVBoxLayout *pickerContent(QDialog *dialog, QVBoxLayout *column, QScrollArea *&scroll)
{
    // The content starts without a parent and is owned by the scroll area from setWidget() on. The
    // caller gets the layout to fill as the result and the scroll area through the reference.
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    scroll = new PickerScroll(content, dialog);
    column->addWidget(scroll, 1);
    return box;
}

// A shown picker takes the size of its new content, as far as the screen allows, and stays on it.
void pickerFit(QDialog *dialog, QScrollArea *scroll)
{
    // The new rows are laid out now, inner layouts first, so the size asked for below is theirs.
    QList<QLayout *> layouts = scroll->widget()->findChildren<QLayout *>();
    std::reverse(layouts.begin(), layouts.end());
    for (QLayout *layout : std::as_const(layouts))
        layout->activate();
    if (QLayout *layout = scroll->widget()->layout())
        layout->activate();
    // The scroll area's size hint is computed from its content, so the layout around it has to be
    // told to ask again.
    scroll->updateGeometry();
    if (!dialog->isVisible())
        return; // it takes its size when it is shown
    dialog->adjustSize();
    const QScreen *shown = dialog->screen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    QRect frame = dialog->frameGeometry();
    // The bottom edge is corrected first and the top edge last. If the frame is taller than the
    // area, the top wins and the title stays within reach.
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    dialog->move(frame.topLeft());
}

// The row of Retry and Cancel that both pickers end with.
QHBoxLayout *pickerButtons(QDialog *dialog, QPushButton *&retry)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    retry = new QPushButton(QStringLiteral("Retry"), dialog);
    retry->setObjectName(QStringLiteral("feed-picker-retry"));
    retry->setFlat(true);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press Retry
    // or Cancel by accident.
    retry->setAutoDefault(false);
    buttons->addWidget(retry);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("feed-picker-cancel"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    return buttons;
}

// Shows a picker over the context's window and gives what it closed with.
template<typename Dialog>
QCoro::Task<typename std::remove_cvref_t<decltype(*std::declval<Dialog>().outcome())>> pickerShown(Dialog *dialog)
{
    // The dialog deletes itself once closed, so nothing after the wait below may touch it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The holder of the outcome is fetched while the dialog exists and is read after the close.
    // Cancel writes nothing to it, so the caller then gets the value it started with.
    const auto outcome = dialog->outcome();
    // open() returns at once and blocks only the parent window, which is why the closing is
    // awaited separately.
    dialog->open();
    co_await chatDialogClosed(dialog);
    co_return *outcome;
}

// Empties a layout before it is filled again. takeAt() hands the item over, so it is deleted here,
// while its widget is hidden at once and deleted later, because the call may come from an event
// that is still being handled.
void pickerClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// For an account labelled Main the line reads "From Main." The advice about switching follows only
// when there are several accounts.
QString feedPickerAccountLine(DezStore *store)
{
    const FeedOpenAccount open = feedOpenAccount(store);
    QString line = QStringLiteral("From ") + open.label + u'.';
    if (open.several)
        line += QStringLiteral(" To use another account, switch to it in the app first.");
    return line;
}

const QString FeedTradePicker::kPath = QStringLiteral("/api/kelvaro-feed");

// A null store gives an empty account, which load() turns into the notice about opening one. The
// mode chosen by open sets the title, the empty note, what the server is asked for and how the
// rows are worded.
FeedTradePicker::FeedTradePicker(DezStore *store, QString owner, bool open, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_owner(std::move(owner))
    , m_open(open)
    , m_account(store ? store->accountId() : QString())
{
    setObjectName(QStringLiteral("feed-trade-picker"));
    const QString title = open ? QStringLiteral("Link an open position") : QStringLiteral("Attach a closed trade");
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    QVBoxLayout *content = pickerContent(this, column, m_scroll);
    QWidget *inside = m_scroll->widget();
    auto *heading = new DezText(title, TextStyle{18, 700}, inside);
    heading->setObjectName(QStringLiteral("feed-picker-title"));
    heading->setFixedWidth(kPickerWidth);
    content->addWidget(heading);
    content->addWidget(pickerAccountRow(store, inside));
    m_progress = pickerProgress(inside);
    content->addWidget(m_progress);
    m_notice = new FeedNotice(QString(), inside);
    content->addWidget(m_notice);
    m_staleLine = pickerMuted(QStringLiteral("Dez has no fresh reading of this account, so the list may be behind."),
                              QStringLiteral("feed-picker-stale"), inside);
    content->addWidget(m_staleLine);
    m_empty = pickerMuted(open ? QStringLiteral("No position is open on this account right now.")
                               : QStringLiteral("No trade closed on this account in the last 30 days."),
                          QStringLiteral("feed-picker-empty"), inside);
    content->addWidget(m_empty);
    m_list = new QWidget(inside);
    m_list->setObjectName(QStringLiteral("feed-picker-rows"));
    auto *rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    content->addWidget(m_list);
    // The stretch takes up spare height, so a short list stays at the top.
    content->addStretch();
    auto *buttons = pickerButtons(this, m_retry);
    connect(m_retry, &QPushButton::clicked, this, &FeedTradePicker::load);
    column->addLayout(buttons);
    // Loading comes last because refresh() uses every widget made above.
    load();
}

// True while the same member is signed in with the same account as when the picker was made. Reads
// check it after their wait, so one account's trades cannot land in a picker after a switch to
// another.
bool FeedTradePicker::current() const
{
    return m_store && m_store->signedIn() && m_store->owner() == m_owner && m_store->accountId() == m_account;
}

void FeedTradePicker::load()
{
    // Without an account there is nothing to ask for. The error is shown and Retry stays hidden,
    // since another try would end here as well.
    if (m_account.isEmpty()) {
        m_loading = false;
        m_error = kPickerNoAccount;
        refresh();
        return;
    }
    if (!m_store)
        return;
    m_loading = true;
    m_error.clear();
    // Refreshed before the read starts, so the progress bar appears and the old error goes away.
    // Rows from an earlier read stay in place meanwhile.
    refresh();
    startDetached(read(QPointer(this)));
}

// Takes a guarded pointer instead of using this, because the dialog can be closed and deleted
// while the answer is on its way. The query is built before the first wait, when the picker still
// exists.
QCoro::Task<> FeedTradePicker::read(QPointer<FeedTradePicker> self)
{
    const DezQuery query{{QStringLiteral("trades"), self->m_open ? QStringLiteral("open") : QStringLiteral("closed")},
                         {QStringLiteral("accountId"), self->m_account}};
    QPointer<DezStore> store = self->m_store;
    try {
        auto asking = store->api()->get(kPath, query);
        const QJsonObject answer = co_await std::move(asking);
        if (self && self->current()) {
            self->m_rows = objects(answer.value(u"trades"));
            const QJsonValue stale = answer.value(u"stale");
            // Only a JSON true marks the list as stale. A missing value or the text "true" does
            // not.
            self->m_stale = stale.isBool() && stale.toBool();
        }
    } catch (const std::exception &error) {
        if (self && self->current())
            self->m_error = pickerFailure(error);
    }
    // This part runs after success and failure alike, so the loading state ends either way. A
    // picker that has gone has nothing left to update.
    if (!self)
        co_return;
    self->m_loading = false;
    self->refresh();
}

// Brings every widget in line with the fields and rebuilds the rows from nothing. It can be called
// at any time after construction and starts no read.
void FeedTradePicker::refresh()
{
    m_progress->setVisible(m_loading);
    m_notice->setText(m_error);
    m_notice->setVisible(!m_error.isEmpty());
    // The warning speaks about the list, so it is left out when there are no rows.
    m_staleLine->setVisible(m_stale && !m_rows.isEmpty());
    // An empty list is reported only once a read has ended without an error. Before that, no rows
    // means no answer yet.
    m_empty->setVisible(!m_loading && m_rows.isEmpty() && m_error.isEmpty());
    m_retry->setVisible(!m_error.isEmpty() && !m_account.isEmpty());
    m_retry->setEnabled(!m_loading);
    QLayout *rows = m_list->layout();
    pickerClearLayout(rows);
    const QColor win = feedColour(this, FeedTone::win);
    const QColor loss = feedColour(this, FeedTone::loss);
    bool first = true;
    for (const QJsonObject &row : std::as_const(m_rows)) {
        // Shown at once rather than on the next turn of the loop, so the dialog can take their size.
        if (!first) {
            auto *divider = new PickerDivider(m_list);
            rows->addWidget(divider);
            divider->show();
        }
        first = false;
        const FeedPickRowText text = feedPickRowText(row, m_open);
        FeedTradeLine::Input line;
        // Any side other than the exact text "buy" leaves this false.
        line.buy = feedText(row, QStringLiteral("side")) == u"buy";
        line.title = feedText(row, QStringLiteral("symbol"));
        line.subtitle = text.subtitle;
        line.trailing = text.trailing;
        // Without a tone the trailing text keeps the line's own colour. Win takes the win colour,
        // and any other tone takes the loss colour.
        if (text.trailingTone)
            line.trailingColour = *text.trailingTone == FeedTone::win ? win : loss;
        const QJsonValue shared = row.value(u"shared");
        std::function<void()> onTap;
        // A trade already on a post leaves onTap empty, which makes PickerChoice dim the row. As
        // with stale, only a JSON true counts.
        if (!(shared.isBool() && shared.toBool())) {
            const QPointer<FeedTradePicker> self(this);
            // The row is captured by value, because a later read may replace m_rows while this
            // handler still exists.
            onTap = [self, row] {
                if (!self)
                    return;
                *self->m_outcome = row;
                // The outcome is written before accept(), since pickerShown reads it as soon as
                // the close has been noticed.
                self->accept();
            };
        }
        auto *choice = new PickerChoice(new FeedTradeLine(std::move(line)), std::move(onTap), m_list);
        // The ticket in the name lets a single row be found among the others.
        choice->setObjectName(QStringLiteral("feed-choice-") + textValue(row.value(u"ticket"), QString()));
        rows->addWidget(choice);
        choice->show();
    }
    // Fitting comes last, when the visible parts and the new rows are settled and can be measured.
    pickerFit(this, m_scroll);
}

const QString FeedPnlPicker::kPath = QStringLiteral("/api/kelvaro-feed");

// Works like the trade picker, with period chips in place of rows and a preview that has to be
// confirmed with a button.
FeedPnlPicker::FeedPnlPicker(DezStore *store, QString owner, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_owner(std::move(owner))
    , m_account(store ? store->accountId() : QString())
{
    setObjectName(QStringLiteral("feed-pnl-picker"));
    setWindowTitle(QStringLiteral("Share my P&L"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    QVBoxLayout *content = pickerContent(this, column, m_scroll);
    QWidget *inside = m_scroll->widget();
    auto *heading = new DezText(QStringLiteral("Share my P&L"), TextStyle{18, 700}, inside);
    heading->setObjectName(QStringLiteral("feed-picker-title"));
    heading->setFixedWidth(kPickerWidth);
    content->addWidget(heading);
    content->addWidget(pickerAccountRow(store, inside));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto &[period, label] : FeedPnl::periods()) {
        auto *chip = new QPushButton(label, inside);
        // refresh() compares the end of this name with the chosen period, so the period has to
        // remain its last part.
        chip->setObjectName(QStringLiteral("feed-pnl-period-") + period);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        const QString value = period;
        connect(chip, &QPushButton::clicked, this, [this, value] { choosePeriod(value); });
        chips->addWidget(chip);
        m_periods << chip;
    }
    chips->addStretch();
    content->addLayout(chips);
    m_progress = pickerProgress(inside);
    content->addWidget(m_progress);
    m_notice = new FeedNotice(QString(), inside);
    content->addWidget(m_notice);
    m_card = new QWidget(inside);
    m_cardBox = new QVBoxLayout(m_card);
    m_cardBox->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_card);
    m_amount = new QCheckBox(inside);
    m_amount->setObjectName(QStringLiteral("feed-pnl-show-amount"));
    // Checked before the signal is connected, so this first change does not call refresh() while
    // the note and the buttons are still missing.
    m_amount->setChecked(true);
    connect(m_amount, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_showAmount)
            return;
        m_showAmount = on;
        // The figures are already here, so showing or hiding the amount redraws the card without
        // another read.
        refresh();
    });
    content->addWidget(m_amount);
    m_note = pickerMuted(QStringLiteral("This is the card readers will see. Dez reads it again when you publish, and it "
                                        "does not change afterwards. Your account number is never shown."),
                         QStringLiteral("feed-pnl-note"), inside);
    content->addWidget(m_note);
    content->addStretch();
    auto *buttons = pickerButtons(this, m_retry);
    connect(m_retry, &QPushButton::clicked, this, &FeedPnlPicker::load);
    m_attach = new QPushButton(QStringLiteral("Share on the post"), this);
    m_attach->setObjectName(QStringLiteral("feed-pnl-attach"));
    // Enter shares the card, as the other buttons of the dialog are not auto-default.
    m_attach->setDefault(true);
    connect(m_attach, &QPushButton::clicked, this, [this] {
        // The pick is taken from the preview, including its period, so it matches the card the
        // member has seen.
        if (!m_preview)
            return;
        *m_outcome = FeedPnlPick{m_preview->period, *m_preview, m_showAmount};
        accept();
    });
    buttons->addWidget(m_attach);
    column->addLayout(buttons);
    load();
}

bool FeedPnlPicker::current() const
{
    return m_store && m_store->signedIn() && m_store->owner() == m_owner && m_store->accountId() == m_account;
}

void FeedPnlPicker::choosePeriod(const QString &period)
{
    // A click on the chosen chip unchecks it, because the chips are checkable. refresh() checks it
    // again without reading the same period twice.
    if (period == m_period) {
        refresh();
        return;
    }
    m_period = period;
    load();
}

void FeedPnlPicker::load()
{
    if (m_account.isEmpty()) {
        m_loading = false;
        m_error = kPickerNoAccount;
        refresh();
        return;
    }
    if (!m_store)
        return;
    // Every read gets its own number. If a second period is chosen while read 1 is under way, read
    // 2 becomes the current one and the late answer to read 1 is dropped.
    const qint64 number = ++m_loadNumber;
    m_loading = true;
    m_error.clear();
    // The old card goes at once, so it cannot be shared while another period is being read.
    m_preview.reset();
    refresh();
    startDetached(read(QPointer(this), number, m_period));
}

// The number and the period are passed by value, because the picker's own fields may move on to
// another period during the wait.
QCoro::Task<> FeedPnlPicker::read(QPointer<FeedPnlPicker> self, qint64 number, QString period)
{
    const DezQuery query{{QStringLiteral("pnl"), period}, {QStringLiteral("accountId"), self->m_account}};
    QPointer<DezStore> store = self->m_store;
    try {
        auto asking = store->api()->get(kPath, query);
        const QJsonObject answer = co_await std::move(asking);
        if (self && self->current() && self->m_loadNumber == number) {
            // The requested period goes in first and the answer's entries are laid over it, so a
            // period named by the server wins and a missing one is filled in.
            QJsonObject map{{QStringLiteral("period"), period}};
            for (auto it = answer.begin(); it != answer.end(); ++it)
                map.insert(it.key(), it.value());
            // The broker comes from the open account and not from the answer. Without an account
            // row it stays empty.
            const FeedOpenAccount open = feedOpenAccount(store);
            const QString broker = open.row ? feedText(*open.row, QStringLiteral("broker")) : QString();
            self->m_preview = FeedPnl::of(map, broker);
            // An answer that makes no card is treated as a failure, which brings up the notice and
            // Retry.
            if (!self->m_preview)
                self->m_error = QStringLiteral("Dez could not read this result. Try again.");
        }
    } catch (const std::exception &error) {
        if (self && self->current() && self->m_loadNumber == number)
            self->m_error = pickerFailure(error);
    }
    // A read that has been overtaken leaves the loading state alone, since it now belongs to the
    // newer read.
    if (!self || self->m_loadNumber != number)
        co_return;
    self->m_loading = false;
    self->refresh();
}

// Besides the card, this sets the chips, the notice and the buttons from the fields. It changes no
// field itself, so it may follow any step.
void FeedPnlPicker::refresh()
{
    // The dash is part of the comparison, so a period whose text merely ends like another one does
    // not check the wrong chip.
    for (QPushButton *chip : std::as_const(m_periods))
        chip->setChecked(chip->objectName().endsWith(u'-' + m_period));
    m_progress->setVisible(m_loading);
    m_notice->setText(m_error);
    m_notice->setVisible(!m_error.isEmpty());
    pickerClearLayout(m_cardBox);
    if (m_preview) {
        auto *card = new FeedPnlCard(m_preview->withAmount(m_showAmount), m_card);
        card->setObjectName(QStringLiteral("feed-pnl-preview"));
        m_cardBox->addWidget(card);
        card->show();
        // The amount stands in the label even while the card hides it, so the member knows what
        // the box would reveal. A preview without a net value gets the plain label.
        m_amount->setText(m_preview->net ? QStringLiteral("Show the amount (") + feedPnlAmount(*m_preview->net, m_preview->currency)
                                               + u')'
                                         : QStringLiteral("Show the amount"));
    }
    m_card->setVisible(bool(m_preview));
    m_amount->setVisible(bool(m_preview));
    m_note->setVisible(bool(m_preview));
    m_retry->setVisible(!m_error.isEmpty() && !m_account.isEmpty());
    m_retry->setEnabled(!m_loading);
    // Sharing waits for a preview, so it is off during a read and after a failed one.
    m_attach->setEnabled(bool(m_preview));
    pickerFit(this, m_scroll);
}

// The dialog is attached to the context's whole window, so that window is the one it blocks. A
// null context gives a dialog without a parent.
QCoro::Task<std::optional<QJsonObject>> pickFeedTrade(QWidget *context, DezStore *store, QString owner, bool open)
{
    auto showing = pickerShown(new FeedTradePicker(store, std::move(owner), open, context ? context->window() : nullptr));
    co_return co_await std::move(showing);
}

// The counterpart for the profit and loss card, with the same handling of the window. The result
// is set when the member presses the share button, and closing in another way leaves it untouched.
QCoro::Task<std::optional<FeedPnlPick>> pickFeedPnl(QWidget *context, DezStore *store, QString owner)
{
    auto showing = pickerShown(new FeedPnlPicker(store, std::move(owner), context ? context->window() : nullptr));
    co_return co_await std::move(showing);
}

} // namespace dez

#include "moc_feed_pickers.cpp"
