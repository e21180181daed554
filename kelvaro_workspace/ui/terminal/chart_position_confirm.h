#pragma once

#include "kelvaro_workspace/core/terminal/chart_position_confirm_state.h"

#include <QFrame>
#include <QTimer>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace dez {

class DezText;

// The small card over the chart that shows one position draft (a close, or a new stop loss and
// take profit), lets the member correct it and sends it to the broker once; afterwards it only
// checks the status of that same request. A view over its ChartPositionConfirmState.
class ChartPositionConfirm : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 284;

    explicit ChartPositionConfirm(ChartPositionConfirmArgs args, OrderFollowTiming follow = {},
                                  QWidget *parent = nullptr);
    ~ChartPositionConfirm() override;

    ChartPositionConfirmState *state() const { return m_state.get(); }
    void setArgs(ChartPositionConfirmArgs args);

    QString title() const;
    QString messageText() const;
    // The texts the member reads on the card, top to bottom.
    QStringList shownTexts() const;

private:
    void refresh();
    void submit();

    std::unique_ptr<ChartPositionConfirmState> m_state;
    QTimer m_tickTimer;
    DezText *m_title = nullptr;
    QToolButton *m_dismiss = nullptr;
    DezText *m_positionLine = nullptr;
    DezText *m_accountLine = nullptr;
    QWidget *m_fields = nullptr;
    QLineEdit *m_stop = nullptr;
    DezText *m_stopError = nullptr;
    QLineEdit *m_target = nullptr;
    DezText *m_targetError = nullptr;
    DezText *m_hint = nullptr;
    QWidget *m_closeBox = nullptr;
    QComboBox *m_allowance = nullptr;
    DezText *m_waiting = nullptr;
    DezText *m_message = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    QColor m_submitFill;
};

} // namespace dez
