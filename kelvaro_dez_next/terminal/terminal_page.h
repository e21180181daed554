#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/terminal/review_dialog.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dez {
struct AuthSession;
class DezText;
class SendOutcomeLocks;
} // namespace dez

namespace dez::terminal {

class ChartCard;
class DezTerminalApi;
class TerminalPageState;

// One price of the quote: a small label over a large value that shrinks to fit.
class PriceBlock : public QWidget {
    Q_OBJECT
public:
    PriceBlock(const QString &label, QColor colour, QWidget *parent = nullptr);
    void setValue(const QString &text);
    QString value() const;

private:
    DezText *m_value;
};

// The white rounded panel of the terminal: radius 18 around content inset by 18.
QWidget *terminalSurface(QWidget *content);
// A price as the terminal writes it: 3 decimals for gold and the yen, 5 for the other two;
// "—" for anything that is no number.
QString terminalPrice(const QString &instrument, const QJsonValue &value);

// The compact terminal of the Dez app for one MT5 account: market selector, chart card, Quick
// Trade ticket, quote dock and positions card in the Dez workspace frame, wide (side by side)
// from 1000 logical pixels, else in three tabs. The account home creates it and hands it new
// arguments when it rebuilds; it closes itself never, only calls its two actions.
class TerminalPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1000;

    // The client must outlive the page.
    TerminalPage(DezTerminalApi &api, std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                 DezAccountRef account, std::function<void()> onBack, std::function<void()> onTrade,
                 std::shared_ptr<SendOutcomeLocks> locks = {}, QWidget *parent = nullptr);
    ~TerminalPage() override;

    void reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account);

    TerminalPageState *state() const { return m_state; }
    bool wide() const { return m_wide; }
    DezWorkspaceScaffold *scaffold() const { return m_scaffold; }
    QComboBox *marketSelector() const { return m_market; }
    QToolButton *refreshButton() const { return m_refresh; }
    QLineEdit *lotsInput() const { return m_lots; }
    QLineEdit *stopInput() const { return m_stop; }
    QLineEdit *targetInput() const { return m_target; }
    QLineEdit *allowanceInput() const { return m_allowance; }
    QPushButton *reviewSellButton() const { return m_reviewSell; }
    QPushButton *reviewBuyButton() const { return m_reviewBuy; }
    QPushButton *openReviewButton() const { return m_openReview; }
    QPushButton *cancelReviewButton() const { return m_cancelReview; }
    QPushButton *refreshResultButton() const { return m_refreshResult; }
    QList<QPushButton *> tabButtons() const { return m_tabs; }
    QList<QPushButton *> reviewCloseButtons() const;
    ChartCard *chartCard() const { return m_chartCard; }
    ReviewDialog *reviewDialog() const { return m_dialog; }
    // The texts the page shows now, from top to bottom of each panel, hidden ones left out.
    QStringList shownTexts() const;
    QString ticketNotice() const;
    QString ticketError() const;
    QPair<QString, QString> ticketPrices() const;
    QPair<QString, QString> dockPrices() const;

    void review();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void showState();
    void arrange();
    void rebuildFrame();
    void refreshTicket();
    void refreshBook();
    QWidget *buildTicket();
    QWidget *buildBook();
    QWidget *buildDock();
    QLineEdit *field(const QString &label, QVBoxLayout *column, void (TerminalPageState::*set)(const QString &));

    TerminalPageState *m_state;
    std::function<void()> m_onBack;
    std::function<void()> m_onTrade;
    bool m_wide = false;
    bool m_arranged = false;
    QString m_frameKey;
    QString m_bookKey;

    QPointer<DezWorkspaceScaffold> m_scaffold;
    QWidget *m_body;
    QVBoxLayout *m_bodyColumn;
    QWidget *m_tabRow;
    QWidget *m_panes;
    QToolButton *m_refresh;
    QComboBox *m_market;
    DezText *m_badge;
    QList<QPushButton *> m_tabs;
    ChartCard *m_chartCard;
    QWidget *m_chartPanel;
    QWidget *m_ticketPanel;
    QWidget *m_bookPanel;
    QWidget *m_dockPanel;
    QScrollArea *m_ticketScroll;
    QScrollArea *m_bookScroll;

    // The ticket.
    DezText *m_streamLine;
    PriceBlock *m_ticketBid;
    PriceBlock *m_ticketAsk;
    QLineEdit *m_lots;
    QLineEdit *m_stop;
    QLineEdit *m_target;
    QLineEdit *m_allowance;
    DezText *m_specLine;
    QWidget *m_noticeBox;
    DezText *m_notice;
    DezText *m_error;
    QPushButton *m_reviewSell;
    QPushButton *m_reviewBuy;
    QProgressBar *m_ticketProgress;
    DezText *m_pendingNote;
    DezText *m_lockNote;
    QPushButton *m_unlock;
    QWidget *m_request;
    DezText *m_requestStatus;
    DezText *m_requestMessage;
    QLabel *m_requestId;
    QPushButton *m_openReview;
    QPushButton *m_cancelReview;
    QPushButton *m_refreshResult;

    // The positions card and the quote dock.
    QWidget *m_totals;
    DezText *m_totalTexts[3] = {}; // balance, equity, free margin
    DezText *m_bookLine;
    QVBoxLayout *m_positionRows;
    DezText *m_bookFooter;
    PriceBlock *m_dockBid;
    PriceBlock *m_dockAsk;

    QPointer<ReviewDialog> m_dialog;
};

} // namespace dez::terminal
