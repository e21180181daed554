#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

// The kind of a shared post: its label and its tone (before dezTone).
struct ChatShareKind {
    QString label;
    quint32 tone = 0;
};
ChatShareKind chatShareKind(const QString &topic);

// A feed post shared into a conversation: author, kind, market and direction, levels, title,
// text and the verified mark. The whole card opens the post when it is given an opener.
class ChatShareCard : public QWidget {
    Q_OBJECT
public:
    ChatShareCard(ChatShare share, std::function<void()> onOpen = {}, QWidget *parent = nullptr);

    const ChatShare &share() const { return m_share; }
    // Sizes the card to what it shows, up to widest: a card placed by alignment gets its size
    // hint, which a wrapped text does not give, so its last lines would be cut.
    void fit(int widest);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatShare m_share;
    std::function<void()> m_onOpen;
};

// The private fund application a member sent in chat: the heading, then, once the loader gave
// the application, its facts and its status. A loader that gives none leaves the heading alone.
class ChatFundCard : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<std::optional<FundApplication>>(QString id)>;

    ChatFundCard(QString id, QString sent, Loader load, QWidget *parent = nullptr);

    const QString &applicationId() const { return m_id; }
    // The application shown, once loaded.
    const std::optional<FundApplication> &application() const { return m_application; }

    // The status pill's text; empty for a status that shows none.
    static QString statusText(const QString &status);

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> fill(QPointer<ChatFundCard> self, QCoro::Task<std::optional<FundApplication>> loading);
    void show(const FundApplication &application);

    QString m_id;
    std::optional<FundApplication> m_application;
    QVBoxLayout *m_column;
};

} // namespace dez
