#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace dez {

class DezStore;

// "Terminal · historical setup": the workspace terminal given one historical setup of a back-test
// report, with "Return to live".
class SetupTerminalPage : public QWidget {
    Q_OBJECT
public:
    SetupTerminalPage(DezStore *store, QJsonObject setup, std::function<void()> onReturn, QWidget *parent = nullptr);

    const QJsonObject &setup() const { return m_setup; }

private:
    QPointer<DezStore> m_store;
    QJsonObject m_setup;
};

// Pushes the setup terminal on the nearest page stack; ends when it closes. Its "Return to live"
// closes it and opens the live terminal.
QCoro::Task<> openSetupTerminal(QWidget *context, DezStore *store, QJsonObject setup);

} // namespace dez
