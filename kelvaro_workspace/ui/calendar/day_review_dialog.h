#pragma once

#include "kelvaro_workspace/core/base/trade.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;
struct DezSession;

// The falling confetti of a winning day: 45 pieces on paths fixed by the seed 27.
struct ConfettiPainter {
    double progress = 0;
    void paint(QPainter &painter, const QSizeF &size) const;
};

// The two laurel branches around the trophy.
struct LaurelPainter {
    void paint(QPainter &painter, const QSizeF &size) const;
};

// The review of one broker day: verdict, net result, four figures, the next step, the day's
// trades on request and, on a winning day, a short confetti celebration.
class DayReviewDialog : public QWidget {
    Q_OBJECT
public:
    DayReviewDialog(QString day, QString currency, QList<Trade> trades, bool complete, ResourceState resource,
                    QWidget *parent = nullptr);

    // New data of the same dialog: the trade toggle, the celebration and its animation stay.
    void setData(QString day, QString currency, QList<Trade> trades, bool complete, ResourceState resource);

    bool showTrades() const { return m_showTrades; }
    void setShowTrades(bool show);
    bool celebrating() const;
    double confettiProgress() const;
    QString netText() const;
    QString dayText() const;
    // The four figures in their order: "Trades", "Win rate", "W / L / BE", "Volume · lots".
    QStringList metrics() const;
    QColor toneColour() const;
    QPushButton *tradesButton() const { return m_tradesButton; }
    QPushButton *continueButton() const { return m_continue; }

    // Tests stand in for the platform's setting; none reads the desktop's own.
    static void setAnimationsDisabled(std::optional<bool> disabled);
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    QString m_day;
    QString m_currency;
    QList<Trade> m_trades;
    bool m_complete;
    ResourceState m_resource;
    bool m_showTrades = false;
    bool m_celebrated = false;
    QVariantAnimation *m_confetti = nullptr;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QPushButton *m_tradesButton = nullptr;
    QPushButton *m_continue = nullptr;
    QWidget *m_confettiLayer;
    QStringList m_metrics;
    QString m_netText;
};

// What the day review shows over the screen: the review while the store is the one it was opened
// for and holds the day's history, else the "History details" alert. It follows every change of
// the store until it closes.
class DayReviewPanel : public QWidget {
    Q_OBJECT
public:
    DayReviewPanel(QString day, QString resourceKey, DezStore *store, QWidget *parent = nullptr);

    DayReviewDialog *review() const;
    // The alert's text while no review is shown; empty otherwise.
    QString alertText() const;

Q_SIGNALS:
    void closeRequested();
    // What the panel shows changed its size.
    void contentChanged();

private:
    void refresh();
    bool usable() const;

    QString m_day;
    QString m_key;
    QPointer<DezStore> m_store;
    QString m_owner;
    QString m_accountId;
    std::shared_ptr<const DezSession> m_session;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_shown;
    QString m_alert;
};

// Opens the day review of a broker day ("yyyy-MM-dd") over the context's window, from the store's
// resource under the key; ends when it closes ("Continue", its close button or a press outside).
QCoro::Task<> showDayReview(QWidget *context, QString day, QString resourceKey, DezStore *store);

} // namespace dez
