#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QList>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

namespace dez {

class DezText;

// The frame of the Dez app's account pages: an app bar with the back button and the title, a card
// with the account, and the page's content, centred and at most 1120 wide on the page backdrop.
class SetupScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1120;

    SetupScaffold(QString title, DezAccountRef account, std::function<void()> onBack, QList<QWidget *> children,
                  bool ownCards, QWidget *parent = nullptr);

    void setAccount(const DezAccountRef &account);
    QToolButton *backButton() const { return m_back; }
    // Where the content goes; what is added here stands under the account card.
    QVBoxLayout *content() const { return m_content; }

private:
    QToolButton *m_back;
    DezText *m_accountLine;
    DezText *m_serverLine;
    QVBoxLayout *m_content;
};

} // namespace dez
