#pragma once

#include <QPointer>
#include <QWidget>

namespace dez {

class DezStore;
class NativeTradeTicket;

// The workspace's positions tab for a signed-in member: the trade ticket's position book of the
// account, embedded in the page's scrolling. The book reads and follows the broker only while
// the tab is on screen.
class PositionBookPage : public QWidget {
    Q_OBJECT
public:
    PositionBookPage(DezStore *store, bool active, QWidget *parent = nullptr);
    NativeTradeTicket *ticket() const { return m_ticket; }

public Q_SLOTS:
    void setActive(bool active);

private:
    NativeTradeTicket *m_ticket;
};

} // namespace dez
