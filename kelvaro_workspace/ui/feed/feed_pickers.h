#pragma once

#include "kelvaro_workspace/core/feed/feed_compose.h"

#include <QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;
class FeedNotice;

// Lists, from the trading account open in the workspace, the positions open now (for an idea)
// or the trades closed in the last 30 days (for a journal), as the Dez server reads them from the
// broker; closes with the row the member taps.
class FeedTradePicker : public QDialog {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    FeedTradePicker(DezStore *store, QString owner, bool open, QWidget *parent = nullptr);

    const QList<QJsonObject> &rows() const { return m_rows; }
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool stale() const { return m_stale; }
    const std::shared_ptr<std::optional<QJsonObject>> &outcome() const { return m_outcome; }
    QPushButton *retryButton() const { return m_retry; }

    void load();

private:
    bool current() const;
    void refresh();
    static QCoro::Task<> read(QPointer<FeedTradePicker> self);

    QPointer<DezStore> m_store;
    QString m_owner;
    bool m_open;
    QString m_account;
    QList<QJsonObject> m_rows;
    QString m_error;
    bool m_loading = true;
    bool m_stale = false;
    std::shared_ptr<std::optional<QJsonObject>> m_outcome = std::make_shared<std::optional<QJsonObject>>();

    QProgressBar *m_progress;
    FeedNotice *m_notice;
    DezText *m_staleLine;
    DezText *m_empty;
    QWidget *m_list;
    QScrollArea *m_scroll;
    QPushButton *m_retry;
};

// The verified profit-and-loss card of the open account for today, this month or all time, with
// the choice to leave the amount out; closes with the member's choice.
class FeedPnlPicker : public QDialog {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    FeedPnlPicker(DezStore *store, QString owner, QWidget *parent = nullptr);

    const QString &period() const { return m_period; }
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool showAmount() const { return m_showAmount; }
    const std::optional<FeedPnl> &preview() const { return m_preview; }
    const std::shared_ptr<std::optional<FeedPnlPick>> &outcome() const { return m_outcome; }
    QCheckBox *amountSwitch() const { return m_amount; }
    QPushButton *attachButton() const { return m_attach; }

    void choosePeriod(const QString &period);
    void load();

private:
    bool current() const;
    void refresh();
    static QCoro::Task<> read(QPointer<FeedPnlPicker> self, qint64 number, QString period);

    QPointer<DezStore> m_store;
    QString m_owner;
    QString m_account;
    QString m_period = QStringLiteral("day");
    QString m_error;
    bool m_loading = true;
    bool m_showAmount = true;
    std::optional<FeedPnl> m_preview;
    qint64 m_loadNumber = 0;
    std::shared_ptr<std::optional<FeedPnlPick>> m_outcome = std::make_shared<std::optional<FeedPnlPick>>();

    QList<QPushButton *> m_periods;
    QScrollArea *m_scroll;
    QProgressBar *m_progress;
    FeedNotice *m_notice;
    QWidget *m_card;
    QVBoxLayout *m_cardBox;
    QCheckBox *m_amount;
    DezText *m_note;
    QPushButton *m_retry;
    QPushButton *m_attach;
};

// The line under a picker's title that names the account it reads.
QString feedPickerAccountLine(DezStore *store);

// Shown as dialogs over the context's window; none when the member cancels.
QCoro::Task<std::optional<QJsonObject>> pickFeedTrade(QWidget *context, DezStore *store, QString owner, bool open);
QCoro::Task<std::optional<FeedPnlPick>> pickFeedPnl(QWidget *context, DezStore *store, QString owner);

} // namespace dez
