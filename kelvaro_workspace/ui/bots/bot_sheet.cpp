/*
 * Asks the member to confirm a change to a Bot's settings and gives the answer as the result of a
 * coroutine. The general sheet is built once by sheetBody and shown either as a bottom panel on a
 * phone or as a modal dialog elsewhere; the live-exit question is such a sheet with a list of
 * changed values. The flat-account question has a dialog of its own, because it needs a ticked
 * box. For dialogs, a press, a close and a destroyed window all end in one SheetAnswer, and the
 * first of them decides. The coroutines read the outcome from that object, since the dialog
 * deletes itself on closing.
 */
#include "kelvaro_workspace/ui/bots/bot_sheet.h"

#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace dez {

namespace {
// Opaque colours written as alpha, red, green, blue: the leading FF is full alpha.
constexpr quint32 kWarning = 0xFFC4610C;
constexpr quint32 kDanger = 0xFFC3465B;

// Tells the outcome once, also when the dialog goes with its window before it was answered.
class SheetAnswer : public QObject {
    Q_OBJECT
public:
    // The first answer wins. Pressing an action gives its value and then closes the dialog, whose
    // finished and destroyed signals each try to give another answer; both are dropped here.
    void give(std::optional<QVariant> value)
    {
        if (m_given)
            return;
        // The flag and the value are set before the signal, because a slot may resume the waiting
        // coroutine at once and read the value.
        m_given = true;
        m_value = std::move(value);
        Q_EMIT answered();
    }
    // None stands for a cancel, but also for no answer yet, so read it after answered() was
    // emitted.
    const std::optional<QVariant> &value() const { return m_value; }

Q_SIGNALS:
    void answered();

private:
    bool m_given = false;
    std::optional<QVariant> m_value;
};

// The common frame of both dialogs. It deletes itself when closed, so callers must not use the
// pointer after waiting for the answer. Without a context it has no parent and gets no theme
// installed.
QDialog *sheetDialog(QWidget *context, const QString &name, const QString &title)
{
    // The parent is the top-level window, not the widget that asked, so the dialog survives a
    // rebuild that removes that widget.
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    if (window)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setMaximumWidth(460);
    dialog->setMinimumWidth(360);
    return dialog;
}

// Builds one row for each fact, the label taking the spare width and the value standing at the
// right edge.
QWidget *factBox(const QList<BotSheetFact> &facts, QWidget *parent)
{
    auto *box = new QFrame(parent);
    // The style rule below selects by this name, which keeps the background and the rounded
    // corners off the child widgets.
    box->setObjectName(QStringLiteral("bot-sheet-facts"));
    const QColor tint = withOpacity(dezThemeOf(parent).primary(), 0.06);
    // The colour is written with its alpha part. A plain name() would drop it and paint the tint
    // at full strength.
    box->setStyleSheet(QStringLiteral("#bot-sheet-facts { background: %1; border-radius: 10px; }")
                           .arg(tint.name(QColor::HexArgb)));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 8, 14, 8);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < facts.size(); ++i) {
        // Dividers stand between rows, so three facts get two of them and a single fact gets none.
        if (i > 0) {
            rows->addWidget(new KitDivider(KitInk::outline, 3, box));
        }
        auto *row = new QWidget(box);
        auto *across = new QHBoxLayout(row);
        across->setContentsMargins(0, 8, 0, 8);
        auto *label = new DezText(facts.at(i).label, TextRole::bodyMedium, row);
        across->addWidget(label, 1);
        auto *value = new DezText(facts.at(i).value, TextRole::bodyMedium, row);
        value->setObjectName(QStringLiteral("bot-sheet-fact-value"));
        value->setWeight(700);
        value->setAlignment(Qt::AlignRight);
        if (facts.at(i).highlight)
            value->setColour(argb(kWarning), true);
        across->addWidget(value);
        rows->addWidget(row);
    }
    return box;
}

// The sheet's scrolling content; `choose` gets the value of a pressed action, none for the cancel button.
QScrollArea *sheetBody(QWidget *context, const QList<BotSheetAction> &actions, const QList<BotSheetFact> &facts,
                       const QString &message, const QString &subtitle, const QString &title, const QString &cancel,
                       const QString &warning, const std::function<void(QWidget *, std::optional<QVariant>)> &choose)
{
    // Made without a parent; whoever receives it must put it in a layout or a panel, which then
    // owns it.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bot-sheet"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    auto *heading = new DezText(title, TextRole::titleLarge, body);
    heading->setWeight(700);
    column->addWidget(heading);
    auto *sub = new DezText(subtitle, TextRole::bodyMedium, body);
    sub->setMuted(true);
    column->addWidget(sub);
    if (!facts.isEmpty())
        column->addWidget(factBox(facts, body));
    auto *said = new DezText(message, TextRole::bodySmall, body);
    said->setObjectName(QStringLiteral("bot-sheet-message"));
    said->setMuted(true);
    said->setLineHeight(1.4);
    column->addWidget(said);
    if (!warning.isEmpty()) {
        auto *warned = new DezText(warning, TextRole::bodySmall, body);
        warned->setObjectName(QStringLiteral("bot-sheet-warning"));
        warned->setLineHeight(1.4);
        warned->setColour(argb(kWarning), true);
        column->addWidget(warned);
    }
    // The first action that is not destructive gets the filled look and later ones are outlined. A
    // destructive action does not use up the filled look: for remove, apply, later, the filled one
    // is apply.
    bool filledGiven = false;
    for (const BotSheetAction &action : actions) {
        auto *button = new QPushButton(action.label, body);
        // The name is built from the action's value, so QVariant(true) gives "bot-sheet-true".
        // Actions of one sheet need values with different texts to be told apart by name.
        button->setObjectName(QStringLiteral("bot-sheet-") + action.value.toString());
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one. Turning it off makes a choice take a deliberate press.
        button->setAutoDefault(false);
        if (action.destructive) {
            const QColor danger = dezTone(context, argb(kDanger));
            setKitButtonLook(button, KitButtonLook::outlined);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; }")
                                      .arg(danger.name(), withOpacity(danger, 0.55).name(QColor::HexArgb)));
        } else {
            setKitButtonLook(button, filledGiven ? KitButtonLook::outlined : KitButtonLook::filled);
            filledGiven = true;
        }
        const QVariant value = action.value;
        // Captured by value: the button keeps its own copy of the function and the value, as both
        // are used long after this call has returned.
        QObject::connect(button, &QPushButton::clicked, button, [button, value, choose] { choose(button, value); });
        column->addWidget(button);
    }
    auto *dismiss = new QPushButton(cancel, body);
    dismiss->setObjectName(QStringLiteral("bot-sheet-cancel"));
    setKitButtonLook(dismiss, KitButtonLook::text);
    dismiss->setAutoDefault(false);
    // None marks the cancel, which keeps it apart from any value an action may carry, including
    // false.
    QObject::connect(dismiss, &QPushButton::clicked, dismiss, [dismiss, choose] { choose(dismiss, std::nullopt); });
    column->addWidget(dismiss);
    // Comes last because QScrollArea needs the widget's layout to be in place before it takes the
    // widget over.
    scroll->setWidget(body);
    return scroll;
}

} // namespace

// Gives the pressed action's value. The arguments are taken by value because the coroutine's frame
// must own them while it is suspended; references to a caller's temporaries could be gone by then.
QCoro::Task<std::optional<QVariant>> showBotSheet(QWidget *context, QList<BotSheetAction> actions,
                                                  QList<BotSheetFact> facts, QString message, QString subtitle,
                                                  QString title, QString cancel, QString warning)
{
    if (!desktopPointer() && !wideTouchLayout()) {
        // A phone raises the sheet from the bottom of the window.
        DezPanelOptions options;
        options.isScrollControlled = true;
        options.useSafeArea = true;
        // Named, not a temporary: g++ 12 may destroy temporaries of a co_await twice.
        PanelBuilder build = [=] {
            return sheetBody(context, actions, facts, message, subtitle, title, cancel, warning,
                             [](QWidget *pressed, std::optional<QVariant> value) {
                                 // The panel is closed with a plain QVariant, so a cancel becomes
                                 // an invalid one here. Callers should check the value's type and
                                 // not just that there is one.
                                 closeDezPanel(pressed, value.value_or(QVariant()));
                             });
        };
        co_return co_await showDezPanel(std::move(build), context, options);
    }
    QDialog *dialog = sheetDialog(context, QStringLiteral("bot-sheet-dialog"), title);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    // Has no parent on purpose: it must outlive the dialog so that the coroutine can still read
    // the outcome.
    auto *answer = new SheetAnswer;
    outer->addWidget(sheetBody(context, actions, facts, message, subtitle, title, cancel, warning,
                               [answer, dialog](QWidget *, std::optional<QVariant> value) {
                                   // Cancel takes the same way as Escape: reject() emits finished,
                                   // and the connection below gives none.
                                   if (!value) {
                                       dialog->reject();
                                       return;
                                   }
                                   // The value has to be given before the close. The other way
                                   // round, finished would give none first and the member's choice
                                   // would be lost.
                                   answer->give(std::move(value));
                                   dialog->close();
                               }));
    QObject::connect(dialog, &QDialog::finished, answer, [answer] { answer->give(std::nullopt); });
    // Covers a dialog that is deleted along with its parent window. No finished signal comes then,
    // and without this the coroutine would wait forever.
    QObject::connect(dialog, &QObject::destroyed, answer, [answer] { answer->give(std::nullopt); });
    // open() returns at once, unlike exec(), so no nested event loop runs; the wait happens in the
    // co_await below.
    dialog->open();
    co_await qCoro(answer, &SheetAnswer::answered);
    const std::optional<QVariant> chosen = answer->value();
    // Deferred, because the coroutine may be running inside this object's own answered() signal,
    // where a direct delete would pull the sender away.
    answer->deleteLater();
    co_return chosen;
}

// True takes both a ticked box and a press on the apply button. Keeping on editing, Escape,
// closing the dialog and losing the window all give false.
QCoro::Task<bool> confirmFlatBotSettings(QWidget *context, QString login, QString server)
{
    QDialog *dialog = sheetDialog(context, QStringLiteral("bot-flat-dialog"), QStringLiteral("Apply these settings?"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(new DezText(QStringLiteral("Apply these settings?"), TextRole::titleLarge, dialog));
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(new DezText(QStringLiteral("Account #") + login + QStringLiteral(" · ") + server,
                                 TextRole::bodyMedium, content));
    lines->addWidget(new DezText(QStringLiteral("MT5 will verify that this account has no open positions or pending "
                                                "orders. The Bot keeps its current Start / Stop state."),
                                 TextRole::bodyMedium, content));
    auto *box = new QCheckBox(
        QStringLiteral("I confirm this account is flat, with no open positions or pending orders."), content);
    box->setObjectName(QStringLiteral("bot-flat-box"));
    lines->addWidget(box);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *keep = new QPushButton(QStringLiteral("Keep editing"), dialog);
    keep->setObjectName(QStringLiteral("bot-flat-keep"));
    setKitButtonLook(keep, KitButtonLook::text);
    auto *apply = new QPushButton(QStringLiteral("Confirm and apply"), dialog);
    apply->setObjectName(QStringLiteral("bot-flat-apply"));
    setKitButtonLook(apply, KitButtonLook::filled);
    // Starts disabled to match the unticked box. The toggled signal then carries the box's state
    // over in both directions, so removing the tick disables the button again.
    apply->setEnabled(false);
    keep->setAutoDefault(false);
    apply->setAutoDefault(false);
    buttons->addWidget(keep);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    QObject::connect(box, &QCheckBox::toggled, apply, &QPushButton::setEnabled);
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, dialog, [dialog, box] {
        // The box is read once more at the press, so accepting rests on the tick itself and not
        // just on the button's enabled state.
        if (box->isChecked())
            dialog->accept();
    });

    auto *answer = new SheetAnswer;
    // Unlike in showBotSheet, the dialog's result is itself the answer: Accepted becomes true and
    // a rejection becomes false.
    QObject::connect(dialog, &QDialog::finished, answer,
                     [answer](int result) { answer->give(QVariant(result == QDialog::Accepted)); });
    QObject::connect(dialog, &QObject::destroyed, answer, [answer] { answer->give(QVariant(false)); });
    dialog->open();
    co_await qCoro(answer, &SheetAnswer::answered);
    // Read from the answer and not from the dialog, which may already be deleted at this point.
    const bool confirmed = answer->value().value_or(QVariant(false)).toBool();
    answer->deleteLater();
    co_return confirmed;
}

// Lists the changed exits as rows of old and new value, in the order changedExitSettings gives
// them, and ends with the count of open trades.
QList<BotSheetFact> liveExitFacts(const QJsonObject &next, const QJsonObject &saved, std::optional<qint64> ownBook,
                                  const QString &botId)
{
    const bool semi = botId == u"tavio-semi-auto";
    QList<BotSheetFact> facts;
    bool takeProfit = false;
    bool stopLoss = false;
    for (const QString &key : changedExitSettings(botId, saved, next)) {
        // Mode and value describe one target together, so for Bots other than the semi-auto one
        // they share a row. If TP_Mode, TP_Value and SL_Value changed, the result is two rows, not
        // three. The flag keeps the second key of a pair from adding its row again.
        if (!semi && (key == u"TP_Mode" || key == u"TP_Value")) {
            if (!takeProfit)
                facts << BotSheetFact{QStringLiteral("Take profit"), basketTargetChange(saved, next, QStringLiteral("TP"))};
            takeProfit = true;
            continue;
        }
        if (!semi && (key == u"SL_Mode" || key == u"SL_Value")) {
            if (!stopLoss)
                facts << BotSheetFact{QStringLiteral("Stop loss"), basketTargetChange(saved, next, QStringLiteral("SL"))};
            stopLoss = true;
            continue;
        }
        // Keys outside those pairs, and all keys of the semi-auto Bot, get a row each.
        facts << BotSheetFact{reviewSettingLabel(botId, key), botSettingValueText(key, saved.value(key))
                                  + QStringLiteral(" → ") + botSettingValueText(key, next.value(key))};
    }
    // An unknown count and a count of zero both add no row, so a missing row does not tell the
    // member that nothing is open.
    if (ownBook && *ownBook > 0)
        facts << BotSheetFact{semi ? QStringLiteral("Open on this account") : QStringLiteral("Open trades of this Bot"),
                              openTradesText(*ownBook), true};
    return facts;
}

QCoro::Task<bool> confirmLiveExitChanges(QWidget *context, QJsonObject next, QJsonObject saved, QString login,
                                         QString message, std::optional<qint64> ownBook, QString botId, QString server)
{
    QList<BotSheetAction> actions;
    // The single action carries true and is not destructive, so it gets the filled look.
    actions.append(BotSheetAction{QStringLiteral("Apply now"), QVariant(true), false});
    const QString subtitle = QStringLiteral("#") + login + QStringLiteral(" · ") + server;
    const QString title = QStringLiteral("Apply these exits now?");
    const QString cancel = QStringLiteral("Not now");
    const std::optional<QVariant> chosen =
        co_await showBotSheet(context, actions, liveExitFacts(next, saved, ownBook, botId), message, subtitle, title, cancel);
    // Only a bool that is true counts as consent. None, an invalid QVariant from a cancelled
    // panel, or a value of another type gives false.
    co_return chosen && chosen->typeId() == QMetaType::Bool && chosen->toBool();
}

} // namespace dez

#include "bot_sheet.moc"
