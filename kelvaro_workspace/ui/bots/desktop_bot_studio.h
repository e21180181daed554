#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dez {

class BotCatalog;
class DezStore;
class DezText;
class HostedBotPage;
class StrategyBotLibrary;

// The Bots tab of the desktop workspace: the catalogue of trading systems, or the workspace of the
// module in use beside a narrow side catalogue to switch modules. Choosing a module only records
// it in the store; nothing is sent from here.
class DesktopBotStudio : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 980;
    static constexpr int kSideWidth = 236;
    static constexpr int kFoldedHeight = 340;

    DesktopBotStudio(DezStore *store, bool active, QWidget *parent = nullptr);

    bool showsCatalog() const { return m_catalog != nullptr; }
    BotCatalog *catalog() const { return m_catalog; }
    HostedBotPage *workspace() const { return m_workspace; }
    QWidget *sideCatalog() const { return m_side; }
    bool sideBySide() const { return m_sideBySide; }

public Q_SLOTS:
    void setActive(bool active);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int placedWidth() const;
    void refresh();
    // The side catalogue's widgets, made anew only when the offered modules or the layout change;
    // fillSide sets what they show.
    QWidget *buildSide(const QStringList &ids, QWidget *slot);
    void fillSide();

    QPointer<DezStore> m_store;
    bool m_active;
    bool m_sideBySide = true;
    bool m_foldOpen = false;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
    BotCatalog *m_catalog = nullptr;
    HostedBotPage *m_workspace = nullptr;
    QWidget *m_side = nullptr;
    QWidget *m_sideSlot = nullptr;
    QStringList m_sideIds;
    bool m_sideBeside = true;
    DezText *m_count = nullptr;
    QList<QToolButton *> m_rows;
    StrategyBotLibrary *m_library = nullptr;
    QToolButton *m_fold = nullptr;
};

} // namespace dez
