#pragma once

#include <QColor>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace dez {

class AccountController;
class AccountWorkspace;
class DezWorkspaceScaffold;

// The account selector of the page header: the selected account as broker and login, with a
// menu of every account of the list.
class AccountSelector : public QToolButton {
    Q_OBJECT
public:
    AccountSelector(AccountWorkspace *home, QWidget *parent = nullptr);
    QString face() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    AccountWorkspace *m_home;
};

// A white card with rounded corners, a thin border and an inner margin of 20.
class AccountSurface : public QWidget {
    Q_OBJECT
public:
    explicit AccountSurface(QColor colour = Qt::white, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// The account home's own page: the reason and a way to check again when no account list is
// available, and the "Your accounts" view of the selected account.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(AccountWorkspace *home, QWidget *parent = nullptr);

    DezWorkspaceScaffold *scaffold() const { return m_scaffold; }
    // The index of the Lirunex account that "Continue to Lirunex check" opens; -1 when none.
    static int lirunexIndex(const AccountController &accounts);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void buildScaffold();
    QWidget *detail();

    AccountWorkspace *m_home;
    DezWorkspaceScaffold *m_scaffold = nullptr;
    bool m_wide = true;
};

} // namespace dez
