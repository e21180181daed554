#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

class ChatController;
class DezText;

// A one-pixel divider in the line colour of the theme.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(QWidget *parent = nullptr);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The title of an account card: an eyebrow over the title, and a button at the right when given.
class CardTitle : public QWidget {
    Q_OBJECT
public:
    CardTitle(const QString &eyebrow, const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    DezText *titleText() const { return m_title; }

private:
    DezText *m_title;
};

// One figure of the account tab, in a card of its own or as a row of a shared card.
struct Glance {
    QString label;
    QString value;
    QString detail;
    std::optional<QColor> tone; // of the value; none is the on-surface colour
    QString action;             // link label of the card form; empty for none
    std::function<void()> onTap;
    bool soon = false;          // the detail in amber
    // Made for each form: a view shown before the value (an avatar); none for none.
    std::function<QWidget *(QWidget *parent)> leading;

    QWidget *card() const;
    QWidget *row() const;
    QColor valueColour(const QWidget *context) const;
    QColor detailColour(const QWidget *context) const;
};

// The membership glance of a slots summary (none while unread); `deviceNowMs` stands in for the
// server's time when the answer carries none.
Glance membershipGlance(const std::optional<QJsonObject> &slots, qint64 deviceNowMs,
                        std::function<void()> openBilling = {});
Glance slotsGlance(const std::optional<QJsonObject> &slots, std::function<void()> openAccounts = {});
// The third glance without a chat identity: when the member joined.
Glance memberSinceGlance(const QJsonObject &member);
// The member's own chat identity: the name with a 26 px avatar.
Glance chatGlance(const ChatProfile &profile);

// The state of one linked trading account: a dot and a text.
class AccountState : public QWidget {
    Q_OBJECT
public:
    explicit AccountState(const QJsonObject &account, QWidget *parent = nullptr);
    QString text() const;
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DezText *m_text;
    QColor m_colour;
};

// The card of the member's linked trading accounts, the first four of the summary.
class TradingAccounts : public QWidget {
    Q_OBJECT
public:
    TradingAccounts(const std::optional<QJsonObject> &summary, std::function<void()> onManage, bool wide,
                    QWidget *parent = nullptr);
};

// What the account tab shows.
struct AccountTabInputs {
    std::optional<QJsonObject> slots; // GET /api/accounts/summary; none until read
    QJsonObject member;               // the member of the account view
    std::function<void(const QString &path)> openPath;
};

// The "Account" tab of the member's own overview: three glances (membership, slots, and the chat
// identity while the workspace's chat is on and knows it, else the join date),
// the linked trading accounts and the settings card the creator gives. From 860 wide the glances
// stand side by side over the accounts and the settings card; narrower, everything is one column.
class AccountTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 860;

    AccountTab(AccountTabInputs inputs, QWidget *settings, QWidget *parent = nullptr);

    void setInputs(AccountTabInputs inputs);
    bool wide() const { return m_wide; }
    QWidget *settings() const { return m_settings; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followChat();
    void chatChanged();
    std::optional<ChatProfile> chatIdentity() const;
    void rebuild();
    void refreshParts();
    QList<QWidget *> makeFigures();
    QWidget *makeAccounts();

    AccountTabInputs m_inputs;
    QPointer<QWidget> m_settings;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    // The three glance cards (wide) or their one card of rows (narrow), and the accounts card.
    QList<QWidget *> m_figures;
    QWidget *m_accounts = nullptr;
    bool m_wide = false;
    // The chat the third glance follows, and the identity it shows (none: the join date).
    QPointer<ChatController> m_chat;
    std::optional<ChatProfile> m_chatShown;
};

} // namespace dez
