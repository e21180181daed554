#pragma once

#include <QAbstractButton>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace dez {

class DezIcon;
class DezStore;
class DezText;

// What the frame gives the sidebar on each of its layout passes.
struct DesktopSidebarInputs {
    DezStore *store = nullptr;
    int tab = 0;
    std::function<void(int tab)> select;
    QStringList labels; // the eight short tab labels
    std::optional<QString> extraPath;
    std::function<void(const QString &title, const QString &path)> open;
    bool collapsed = false;
    std::function<void()> toggle;
};

// One entry of the sidebar: a glyph and, expanded, its label and lock.
class DesktopSidebarEntry : public QAbstractButton {
    Q_OBJECT
public:
    DesktopSidebarEntry(const QString &label, char32_t glyph, bool materialGlyph, bool selected, bool collapsed,
                        bool locked, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    // Another page chosen marks its entry in place, as a new entry would show it.
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    DezIcon *m_icon;
    DezText *m_text = nullptr;
};

// One account the selector offers, read tolerantly.
struct DesktopAccountChoice {
    QString value; // the account's id as text, "—" when it has none
    QString title; // login · broker
    QString subtitle; // server
    bool current = false;
};

// The offered accounts of the store's billing view, with the one in use marked.
QList<DesktopAccountChoice> desktopAccountChoices(DezStore *store);
// "Connect an account", or broker · login of the account in use.
QString desktopAccountLabel(DezStore *store);
bool desktopAccountConnected(DezStore *store);
// A choice of the selector's menu: "manage" opens the accounts page, an account switches to it.
void chooseDesktopAccount(DezStore *store, const QString &value, const QWidget *context);

// The trading account in use, and the menu that switches it.
class DesktopAccountSelector : public QAbstractButton {
    Q_OBJECT
public:
    DesktopAccountSelector(DezStore *store, bool collapsed, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Builds the pop-up menu as it opens (tests call it without showing it).
    QMenu *buildMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Where the connected dot sits in the expanded look; empty when it is not drawn.
    QRectF connectedDot() const;
    void openMenu();
    QPointer<DezStore> m_store;
    bool m_collapsed;
};

// The sidebar's foot: the account selector and five small buttons.
class DesktopSidebarFooter : public QWidget {
    Q_OBJECT
public:
    DesktopSidebarFooter(DezStore *store, bool collapsed, std::function<void()> toggle, QWidget *parent = nullptr);

private:
    void followUpdater();
    QPointer<DezStore> m_store;
    QToolButton *m_updates = nullptr;
    QMetaObject::Connection m_updater;
};

// The left column of the desktop frame: the grouped entries, "Getting started" and the footer.
class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 232;
    static constexpr int kCollapsedWidth = 64;

    explicit DesktopSidebar(QWidget *parent = nullptr);

    // Builds the content again when anything it shows changed.
    void setInputs(DesktopSidebarInputs inputs);
    const DesktopSidebarInputs &inputs() const { return m_in; }
    // The width it is heading for, and the one it has now while the change animates.
    int targetWidth() const;
    int currentWidth() const { return m_width; }
    DesktopSidebarEntry *entry(const QString &label) const;

Q_SIGNALS:
    void widthChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void markSelected();
    QString signature() const;

    // An entry and what choosing it opens: a tab, or a page by its path.
    struct Pick {
        QPointer<DesktopSidebarEntry> entry;
        std::optional<int> tab;
        QString path;
    };
    DesktopSidebarInputs m_in;
    QString m_built;
    QList<Pick> m_picks;
    QWidget *m_content = nullptr;
    QVariantAnimation *m_animation;
    int m_width = kExpandedWidth;
};

} // namespace dez
