#pragma once

#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace dez {

class DezStore;

// Opens the workspace sign-in for a store; the Dez app installs it (its sign-in page lives above
// the workspace screens). The ticket's "Sign in" of the sample workspace calls it.
using TicketSignIn = std::function<void(QWidget *context, DezStore *store)>;
void setTicketSignIn(TicketSignIn signIn);

// The workspace's broker trade ticket: the position book (positions only), the compact
// quick-trade form of the maker's own route, or the full ticket. A view over its
// NativeTradeTicketState: it is drawn again when the state says so and only when what it shows
// changed; the typed fields and menus stay the same widgets across redraws.
class NativeTradeTicket : public QWidget {
    Q_OBJECT
public:
    enum class Form { book, compact, full };

    explicit NativeTradeTicket(NativeTradeTicketArgs args, TradeTicketTiming timing = {}, QWidget *parent = nullptr);
    ~NativeTradeTicket() override;

    NativeTradeTicketState *state() const { return m_state.get(); }
    Form form() const;
    QLineEdit *field(TicketField field) const { return m_edits.value(field); }
    QComboBox *symbolMenu() const { return m_symbols; }
    QComboBox *riskModeMenu() const { return m_riskMode; }
    // The shown sentence of a field's check; empty when it passed or was not checked.
    QString fieldError(TicketField field) const { return m_fieldErrors.value(field); }
    // Runs the shown form's checks of the typed numbers; true when all pass.
    bool checkFields();
    // The whole texts of the shown widgets, for a quick look at what the member reads.
    QStringList shownTexts() const;
    QPushButton *button(const QString &name) const;
    int redraws() const { return m_redraws; }

    QCoro::Task<> pendingOrders();
    QCoro::Task<> riskManager();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QCoro::Task<> openTradingPage(std::function<QWidget *()> builder);
    QString signature() const;
    QWidget *buildBook();
    QWidget *buildCompact();
    QWidget *buildFull();
    QPushButton *signInButton(KitButtonLook look);
    // The review's buttons: confirm sends the reviewed plan while its seconds last.
    QPushButton *confirmButton(const QString &prefix, const QJsonObject &plan);
    QPushButton *cancelReviewButton();
    // Ends the lock of a send whose result was not read back, after the member checked MT5.
    QPushButton *unlockButton();
    QWidget *fieldBox(TicketField field, const QString &label, const QString &help = {});
    QWidget *positionTable(const QList<QJsonObject> &positions, bool canManage);
    QWidget *section(const QString &name, QWidget *title, QList<QWidget *> rows);
    QWidget *resultsSection(const QList<QJsonObject> &history, const QString &title, bool ownSymbol);
    void syncFields();
    void fillRiskModes();
    void fillSymbols();
    void detachPersistent();

    std::unique_ptr<NativeTradeTicketState> m_state;
    QHash<TicketField, QLineEdit *> m_edits;
    QHash<TicketField, QString> m_fieldErrors;
    QString m_fieldIdentity;
    QComboBox *m_symbols;
    QComboBox *m_riskMode;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    QScrollArea *m_scroll = nullptr;
    QVariantAnimation *m_toTop = nullptr;
    QString m_signature;
    int m_redraws = 0;
    bool m_filling = false;
    bool m_arranging = false; // the ticket itself moves the fields' cursors and selections now
    bool m_redrawWaiting = false;
    QHash<QString, bool> m_sectionsOpen;
};

} // namespace dez
