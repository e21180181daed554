#pragma once

#include <QWidget>

#include <functional>

namespace dez {

class DezStore;

// "Getting started": the full set-up card of the account and the Dez guide below it. Paths from
// the card open titled "Account setup", paths from the guide "Dez guide".
class GettingStartedPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const QString &title, const QString &path)>;
    GettingStartedPage(DezStore *store, Open open, QWidget *parent = nullptr);
};

} // namespace dez
