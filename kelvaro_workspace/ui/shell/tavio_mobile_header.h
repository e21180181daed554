#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;

namespace dez {

class DezStore;
class DezText;
class MemberActivity;

// The phone header: the app mark (or Back), the page title and the bot power control.
struct TavioMobileHeaderInputs {
    DezStore *store = nullptr;
    QString title;
    std::function<void()> onBack; // leads with Back when given
    std::function<void()> onMenu;
    std::function<void()> onBots;
    bool showBotControl = false;
    QWidget *botControl = nullptr; // replaces the default control; the header takes it over
    MemberActivity *activity = nullptr;
};

class TavioMobileHeader : public QWidget {
    Q_OBJECT
public:
    explicit TavioMobileHeader(TavioMobileHeaderInputs inputs, QWidget *parent = nullptr);

    QAbstractButton *leading() const { return m_leading; }
    DezText *title() const { return m_title; }
    QWidget *botControl() const { return m_botControl; }
    // The unread dot on the app mark is shown.
    bool dotShown() const;

private:
    QAbstractButton *m_leading;
    DezText *m_title;
    QPointer<QWidget> m_botControl;
    QPointer<MemberActivity> m_activity;
    bool m_back;
};

} // namespace dez
