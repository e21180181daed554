#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QVBoxLayout;

namespace dez {

class DezText;
class MemberActivity;

// The two smart-calendar notifications as switches over the member's notification preferences.
// The view keeps no state: it shows the activity and the flag it was opened with, and rebuilds
// on every change of the activity.
class CalendarAlertSettings : public QWidget {
    Q_OBJECT
public:
    struct Alert {
        QString category;
        QString title;
        QString description;
        char32_t icon;
    };
    static const QList<Alert> &alerts();

    CalendarAlertSettings(MemberActivity *activity, bool alertsEnabled, std::function<bool()> isCurrent,
                          std::function<void()> onClose, QWidget *parent = nullptr);

    QCheckBox *alertSwitch(const QString &category) const;
    QString introduction() const;
    // The live status line; empty when nothing is said.
    QString status() const;

private:
    void build();
    QWidget *_content();

    QPointer<MemberActivity> m_activity;
    bool m_alertsEnabled;
    std::function<bool()> m_isCurrent;
    std::function<void()> m_onClose;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
};

} // namespace dez
