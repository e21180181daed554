#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace dez {

class MemberActivity;

// The hosted workspace's member activity, as the views inside it reach it: the workspace installs
// the scope on itself, and a view asks for the nearest one around it.
class MemberActivityScope : public QObject {
    Q_OBJECT
public:
    static void install(QWidget *host, std::function<MemberActivity *()> activity);
    MemberActivity *activity() const { return m_activity ? m_activity() : nullptr; }

private:
    MemberActivityScope(QWidget *host, std::function<MemberActivity *()> activity);
    std::function<MemberActivity *()> m_activity;
};

// The member activity of the hosted workspace around a view; none outside one.
MemberActivity *memberActivityInScope(const QWidget *view);

} // namespace dez
