/*
 * Builds the confirmation card once and from then on only rewrites its widgets from the state
 * object. Typing and combo choices go into the state through its setters, and the state's change
 * signal comes back to refresh(), which is the one place where texts, visibility and enabled flags
 * are set. A timer calls the same refresh each second until the draft is sent, because the broker
 * data can go stale without any change signal. Pressing submit starts the state's task without
 * waiting for it.
 */
#include "kelvaro_workspace/ui/terminal/chart_position_confirm.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kConfirmDismissGlyph = 0xE5CD; // Material "close"
// Offered in this order; the first entry is also the one shown when the state's value is not in
// the list.
const QList<int> kConfirmAllowances{20, 100, 500, 1000};

// Makes an empty small text line under a fixed object name. Lines that depend on the draft stay
// empty here and are filled by refresh().
DezText *confirmLine(const QString &name, QWidget *parent, double size = 11, bool muted = false)
{
    auto *text = new DezText(QString(), TextRole::bodySmall, parent);
    text->setObjectName(name);
    text->setSize(size);
    text->setMuted(muted);
    return text;
}

QLineEdit *confirmPriceField(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Only a hint for on-screen keyboards, not a validator. Letters can still be typed, and
    // refresh() then shows the error line.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

} // namespace

// Creates the widgets for both kinds of draft, whichever one args holds, so refresh() can switch
// between them by visibility alone. The state is made in the initialiser list because the
// connections and the first refresh need it.
ChartPositionConfirm::ChartPositionConfirm(ChartPositionConfirmArgs args, OrderFollowTiming follow, QWidget *parent)
    : QFrame(parent)
    , m_state(std::make_unique<ChartPositionConfirmState>(std::move(args), follow))
{
    setObjectName(QStringLiteral("chart-position-confirm"));
    setMaximumWidth(kMaxWidth);
    setAttribute(Qt::WA_StyledBackground);
    const DezTheme &theme = dezThemeOf(this);
    // The selector names this card, so the border and rounded corners do not spread to child
    // widgets that are frames themselves.
    setStyleSheet(QStringLiteral("QFrame#chart-position-confirm{background:%1;border:1px solid %2;border-radius:12px;}")
                      .arg(theme.surface().name(), theme.outlineColour().name()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_title = new DezText(QString(), TextRole::titleSmall, this);
    m_title->setObjectName(QStringLiteral("chart-position-title"));
    titleRow->addWidget(m_title, 1);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("chart-position-dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss chart confirmation"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(glyphIcon(kConfirmDismissGlyph, 16, theme.textColour(), IconFont::material));
    titleRow->addWidget(m_dismiss);
    column->addLayout(titleRow);

    m_positionLine = confirmLine(QStringLiteral("chart-position-line"), this);
    column->addWidget(m_positionLine);
    m_accountLine = confirmLine(QStringLiteral("chart-position-account"), this, 10, true);
    column->addWidget(m_accountLine);

    m_fields = new QWidget(this);
    auto *fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(0, 4, 0, 0);
    fields->setSpacing(4);
    fields->addWidget(confirmLine(QStringLiteral("chart-position-stop-label"), m_fields, 10, true));
    // Fetches back the label that was added just above without a variable. It must stay the first
    // item of this layout, since the static cast is not checked.
    static_cast<DezText *>(fields->itemAt(0)->widget())->setText(QStringLiteral("Stop loss"));
    m_stop = confirmPriceField(QStringLiteral("chart-position-stop"), m_fields);
    fields->addWidget(m_stop);
    m_stopError = confirmLine(QStringLiteral("chart-position-stop-error"), m_fields, 10);
    m_stopError->setColour(QColor::fromRgba(0xFFC3465B), true);
    fields->addWidget(m_stopError);
    auto *targetLabel = confirmLine(QStringLiteral("chart-position-target-label"), m_fields, 10, true);
    targetLabel->setText(QStringLiteral("Take profit"));
    fields->addWidget(targetLabel);
    m_target = confirmPriceField(QStringLiteral("chart-position-target"), m_fields);
    fields->addWidget(m_target);
    m_targetError = confirmLine(QStringLiteral("chart-position-target-error"), m_fields, 10);
    m_targetError->setColour(QColor::fromRgba(0xFFC3465B), true);
    fields->addWidget(m_targetError);
    column->addWidget(m_fields);
    m_hint = confirmLine(QStringLiteral("chart-position-hint"), this, 10, true);
    m_hint->setText(QStringLiteral("Drag either line or edit both prices. 0 removes a level."));
    column->addWidget(m_hint);

    m_closeBox = new QWidget(this);
    auto *closeBox = new QVBoxLayout(m_closeBox);
    closeBox->setContentsMargins(0, 4, 0, 0);
    closeBox->setSpacing(4);
    auto *allowanceLabel = confirmLine(QStringLiteral("chart-close-allowance-label"), m_closeBox, 10, true);
    allowanceLabel->setText(QStringLiteral("Execution allowance"));
    closeBox->addWidget(allowanceLabel);
    m_allowance = new QComboBox(m_closeBox);
    m_allowance->setObjectName(QStringLiteral("chart-close-allowance"));
    // The number travels as item data beside its text: "100 broker points" carries 100. The
    // handler and refresh() use that data, so the wording can change freely.
    for (int points : kConfirmAllowances)
        m_allowance->addItem(QString::number(points) + QStringLiteral(" broker points"), points);
    closeBox->addWidget(m_allowance);
    auto *closeNote = confirmLine(QStringLiteral("chart-close-note"), m_closeBox, 10, true);
    closeNote->setText(QStringLiteral("Closes this entire position at the broker market price."));
    closeBox->addWidget(closeNote);
    column->addWidget(m_closeBox);

    m_waiting = confirmLine(QStringLiteral("chart-position-waiting"), this, 10, true);
    m_waiting->setText(
        QStringLiteral("Waiting for the same position and fresh broker data. If it changed, cancel and review again."));
    column->addWidget(m_waiting);
    m_message = confirmLine(QStringLiteral("chart-position-message"), this, 11);
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("chart-position-cancel"));
    m_cancel->setFlat(true);
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("chart-position-submit"));
    m_submit->setMinimumHeight(34);
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);

    // Closing ends the draft; the terminal drops the card with it.
    auto close = [this] {
        // The callback is optional, so it is tested before the call.
        if (m_state->args().onClose)
            m_state->args().onClose();
    };
    connect(m_dismiss, &QToolButton::clicked, this, close);
    connect(m_cancel, &QPushButton::clicked, this, close);
    connect(m_submit, &QPushButton::clicked, this, &ChartPositionConfirm::submit);
    // textEdited fires for the member's typing but not for setText(), so a value written by
    // refresh() does not come back to the state as an edit.
    connect(m_stop, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setStopText(text); });
    connect(m_target, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setTargetText(text); });
    // activated reports only a choice made by the member. The setCurrentIndex() in refresh() does
    // not trigger it, so redrawing never changes the allowance in the state.
    connect(m_allowance, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_state->setAllowance(m_allowance->itemData(index).toInt());
    });
    connect(m_state.get(), &ChartPositionConfirmState::changedState, this, &ChartPositionConfirm::refresh);
    // Each second the card follows the age of the broker data until it is sent.
    m_tickTimer.setInterval(1000);
    // After the send the age of the data no longer matters, and the card redraws on the state's
    // signal alone.
    connect(&m_tickTimer, &QTimer::timeout, this, [this] {
        if (!m_state->sent())
            refresh();
    });
    m_tickTimer.start();
    // Must come last: it touches nearly every widget created above.
    refresh();
}

// Ends the ticks and then closes the state while the child widgets still exist. The state itself
// is freed after this body, and the children later still, by the base class.
ChartPositionConfirm::~ChartPositionConfirm()
{
    m_tickTimer.stop();
    m_state->close();
}

// Redraws by itself, so the new draft shows at once whether or not the state signals a change.
void ChartPositionConfirm::setArgs(ChartPositionConfirmArgs args)
{
    m_state->setArgs(std::move(args));
    refresh();
}

void ChartPositionConfirm::submit()
{
    // The state keeps the send's outcome in its message. A press the card refuses (the broker data
    // went stale since its last look) shows at once what it waits for.
    startDetached(m_state->submit());
    refresh();
}

QString ChartPositionConfirm::title() const
{
    return m_title->text();
}

// Asks for the line's own hidden flag and not for isVisible(), so the answer is right even while
// the card is not on screen.
QString ChartPositionConfirm::messageText() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

// isVisibleTo(this) also counts hidden boxes in between, so the stop and target texts drop out for
// a close draft. The result follows the order in which the constructor created the texts, so a new
// line has to be created at the place where it is read.
QStringList ChartPositionConfirm::shownTexts() const
{
    QStringList out;
    for (DezText *text : findChildren<DezText *>()) {
        if (text->isVisibleTo(this) && !text->text().isEmpty())
            out.append(text->text());
    }
    return out;
}

// Copies the whole state into the widgets and can be called at any time, any number of times. Two
// flags lock the card: busy disables every control while a request runs, and sent ends editing for
// good, leaving status checks and Done.
void ChartPositionConfirm::refresh()
{
    const ChartPositionConfirmState &s = *m_state;
    const QJsonObject position = object(s.args().draft.value(u"position"));
    const bool close = s.isClose();
    const bool busy = s.busy();
    const bool sent = s.sent();
    m_title->setText(close ? QStringLiteral("Close position?") : QStringLiteral("Edit SL / TP"));
    m_dismiss->setEnabled(!busy);
    // With symbol EUR_USD, ticket 42, side buy and volume 0.5 this reads "EUR_USD · #42 · BUY 0.5
    // lots".
    m_positionLine->setText(textValue(position.value(u"symbol"), QString()) + QStringLiteral(" \u00B7 #")
                            + textValue(position.value(u"ticket"), QString()) + QStringLiteral(" \u00B7 ")
                            + textValue(position.value(u"side"), QString()).toUpper() + u' '
                            + textValue(position.value(u"volume"), QString()) + QStringLiteral(" lots"));
    m_accountLine->setText(QStringLiteral("Account #") + textValue(position.value(u"login"), QString())
                           + QStringLiteral(" \u00B7 ") + textValue(position.value(u"server"), QString()));

    m_fields->setVisible(!close);
    if (!close) {
        // The member's own typing is never overwritten under the cursor.
        if (!m_stop->hasFocus() && m_stop->text() != s.stopText())
            m_stop->setText(s.stopText());
        // Without focus the field takes the state's text, which may have changed elsewhere. The
        // comparison avoids a needless setText(), which would reset the cursor and the undo
        // history each second.
        if (!m_target->hasFocus() && m_target->text() != s.targetText())
            m_target->setText(s.targetText());
        m_stop->setEnabled(!busy && !sent);
        m_target->setEnabled(!busy && !sent);
        const QString invalid = QStringLiteral("Enter a valid price or 0 to remove");
        m_stopError->setText(invalid);
        // The state's own parser decides what counts as a price, so the error line cannot disagree
        // with the state about the same text.
        m_stopError->setVisible(!ChartPositionConfirmState::price(s.stopText()));
        m_targetError->setText(invalid);
        m_targetError->setVisible(!ChartPositionConfirmState::price(s.targetText()));
    }
    m_hint->setVisible(!close && !sent);
    // Once sent, the allowance box disappears, while the price fields of an edit stay visible but
    // locked.
    m_closeBox->setVisible(close && !sent);
    m_allowance->setEnabled(!busy);
    const int index = m_allowance->findData(s.allowance());
    // findData() gives -1 for a value that is not offered, and -1 would leave the box blank; the
    // first entry is shown instead.
    m_allowance->setCurrentIndex(index < 0 ? 0 : index);
    // Stale data matters only before the send; a status check does not show this line.
    m_waiting->setVisible(!s.fresh() && !sent);
    m_message->setText(s.message());
    m_message->setVisible(!s.message().isEmpty());

    m_cancel->setText(sent ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_cancel->setEnabled(!busy);
    // The order of the tests matters: busy wins over sent, and sent wins over the kind of draft. A
    // close goes from "Confirm close" through "Sending…" to "Check status".
    m_submit->setText(busy ? QStringLiteral("Sending\u2026")
                           : sent ? QStringLiteral("Check status")
                                  : close ? QStringLiteral("Confirm close") : QStringLiteral("Confirm SL / TP"));
    // The rule for when a press is allowed lives in the state; the card only mirrors it.
    m_submit->setEnabled(s.canSubmit());
    const QColor fill = close ? QColor::fromRgba(0xFFC74962) : dezThemeOf(this).primary();
    // The card redraws every second; the button is restyled only when its colour changes.
    if (m_submitFill == fill)
        return;
    // The colour starts out invalid, so the first refresh always gets here and styles the button.
    m_submitFill = fill;
    // The disabled colour is the same fill made translucent. It needs the HexArgb form, because
    // the plain name() leaves out the alpha.
    m_submit->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                                           "font-weight:600;padding:4px 10px;}QPushButton:disabled{background:%2;}")
                                .arg(fill.name(), withOpacity(fill, 0.35).name(QColor::HexArgb)));
}

} // namespace dez

#include "moc_chart_position_confirm.cpp"
