#pragma once

#include <QPointer>
#include <QWidget>

namespace dez {

class DezStore;

// The strategy systems under the studio's side catalogue.
class StrategyBotLibrary : public QWidget {
    Q_OBJECT
public:
    StrategyBotLibrary(DezStore *store, bool compact, QWidget *parent = nullptr);

private:
    QPointer<DezStore> m_store;
};

} // namespace dez
