#pragma once

#include "kelvaro_workspace/ui/pages/dez_page.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace dez {

class ChatController;
class DezStore;
class MemberActivity;

// The notifications row of the Dez menu: the bell with its unread badge; empty without an activity.
class NotificationMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    NotificationMenuItem(std::function<void()> onTap, MemberActivity *activity, QWidget *parent = nullptr);
    QString badgeText() const { return m_badge; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_unread = 0;
    QString m_badge;
    QString m_subtitle;
    bool m_empty;
};

// What the shell hands the menu: the panel stands outside the shell's scopes.
struct DezMenuInputs {
    DezStore *store = nullptr;
    MemberActivity *activity = nullptr;
    ChatController *chat = nullptr;
    std::function<void()> openChats;
    std::function<void()> openFeed;
    std::function<void()> openFund;
    std::function<void()> openAcademy;
    std::function<void(DezPage page)> navigate;
    std::function<void()> openUpdates;
};

// The body of the Dez menu panel. Every entry that opens something closes the panel first.
class DezMenu : public QWidget {
    Q_OBJECT
public:
    static const QString kVoiceRowKey; // the object name of the Voice row

    explicit DezMenu(DezMenuInputs inputs, QWidget *parent = nullptr);

    QWidget *row(const QString &name) const;
    QScrollArea *scroll() const { return m_scroll; }
    // Scrolls the Voice row into view after the next frame, when it exists.
    void bringVoiceRowIntoView();

private:
    void closeThen(std::function<void()> action);
    void refreshLive();
    QWidget *fundRow();
    QWidget *soundRows();

    DezMenuInputs m_in;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_fund;
    QPointer<QWidget> m_sounds;
    QString m_liveState;
};

// Opens the Dez menu over the window of `context`; ends when the panel closes.
QCoro::Task<> showDezMenu(QWidget *context, DezMenuInputs inputs);

} // namespace dez
