#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class BriefNotice;
class DezStore;

// One module of the account's Bot suite with the suite's live state: select it ("Use"), apply its
// saved settings, start or resume it, and stop it. Every command is reviewed first, checked against
// what changed during the review, and sent once to "/api/bots/suite" with a request id; a command
// sent again unchanged after a failure keeps its id. The card then follows the suite by polling
// while the application is in front. Nothing is retried by itself.
class BotSuiteCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QJsonObject suite;
        QString product;
        QJsonObject profile;
        QString login;
        QString server;
        bool dirty = false;
    };
    // Asks the card's owner to read the bots answer again; its failure is ignored.
    using Reload = std::function<QCoro::Task<>()>;

    static constexpr int kFeedbackMs = 8000;
    static constexpr int kPendingPollMs = 1500;
    static constexpr int kPollMs = 5000;

    BotSuiteCard(DezStore *store, Inputs inputs, Reload onChanged, QWidget *parent = nullptr);
    ~BotSuiteCard() override;

    // The owner's newer inputs; a suite is adopted only when it is newer than the shown one.
    void setInputs(Inputs inputs);

    const QJsonObject &suite() const { return m_suite; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &requestId() const { return m_requestId; }
    // The wait of the armed poll, or none.
    std::optional<int> pollInterval() const;
    QString feedbackText() const;
    // Every text the card shows now, top to bottom.
    QStringList shownTexts() const;
    QPushButton *useButton() const { return m_use; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }

    QCoro::Task<> send(QString action);
    QCoro::Task<> poll();

Q_SIGNALS:
    void stateChanged();

private:
    struct Derived;
    Derived derive() const;
    QCoro::Task<> stop(bool closeAll);
    void refresh();
    void schedule();
    void feedback(const QString &text);
    void adopt(const QJsonObject &suite);
    bool sameScope(const QString &owner, const QString &accountId) const;

    QPointer<DezStore> m_store;
    Inputs m_inputs;
    Reload m_onChanged;
    QJsonObject m_suite;
    bool m_busy = false;
    bool m_polling = false;
    bool m_resumed = true;
    std::optional<QString> m_message;
    std::optional<QString> m_requestId;
    QString m_requestKey;
    QTimer m_timer;
    QPointer<BriefNotice> m_note;
    QString m_announced;

    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    QPushButton *m_use = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
};

// The Tressane workspace's suite card: reads the bots answer itself and shows the card for
// "tressane" on the store's account, or nothing while the account has no suite.
class TressaneSuiteSelector : public QWidget {
    Q_OBJECT
public:
    TressaneSuiteSelector(DezStore *store, QWidget *parent = nullptr);

    BotSuiteCard *card() const { return m_card; }
    QCoro::Task<> read();

private:
    void refresh();

    QPointer<DezStore> m_store;
    QJsonObject m_bots;
    QString m_accountId;
    BotSuiteCard *m_card = nullptr;
};

} // namespace dez
