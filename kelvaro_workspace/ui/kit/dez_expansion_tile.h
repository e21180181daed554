#pragma once

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

// Lets a screen open and close a tile from outside.
class DezExpansionController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void expand() { Q_EMIT expandRequested(true); }
    void collapse() { Q_EMIT expandRequested(false); }

Q_SIGNALS:
    void expandRequested(bool expanded);
};

// The open states of a page's sections by their keys, for as long as the page lives.
class KitSectionStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<bool> expanded(const QString &key) const;
    void setExpanded(const QString &key, bool expanded);
    // The section under `key` starts again as its options say.
    void forget(const QString &key) { m_expanded.remove(key); }

private:
    QHash<QString, bool> m_expanded;
};

// The section store of `page`, made at its first use; it goes with the page.
KitSectionStore *kitSectionStore(QObject *page);

// An expandable section. Given a key, its open state lives in the page's section store under
// that key: a section made again with the same key opens as the member left it, one with a new
// key starts as its options say. Without a key the state lives as long as the tile.
class DezExpansionTile : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QMargins> headerInsets;
        std::optional<QMargins> childrenInsets;
        bool maintainState = false;
        bool initiallyExpanded = false;
        DezExpansionController *controller = nullptr;
        bool dense = false;
        QString key;
        // Whose section store keeps the state under `key`.
        QObject *page = nullptr;
    };
    // Options of a section kept under `key` in the store of `page`.
    static Options keyed(QObject *page, QString key, bool initiallyExpanded = false);

    DezExpansionTile(QWidget *title, QWidget *subtitle, QList<QWidget *> children, Options options, QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    const QString &key() const { return m_key; }
    QWidget *header() const { return m_header; }
    QWidget *body() const { return m_body; }
    // What the children keep (scroll offsets, nested open states) apart from the page around the tile.
    QVariantMap &childStore() { return m_childStore; }

Q_SIGNALS:
    void expansionChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVariantMap m_tileStore;
    QVariantMap m_childStore;
    QString m_key;
    QPointer<KitSectionStore> m_sections;
    QWidget *m_header;
    QWidget *m_body;
    class DezIcon *m_chevron;
};

// A strip on the left edge that goes back on a rightward drag of more than 80 px.
class EdgeBackRegion : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripWidth = 24;
    static constexpr double kBackDistance = 80;

    EdgeBackRegion(std::function<void()> onBack, QWidget *child, bool enabled, QWidget *parent = nullptr);
    void setBackEnabled(bool enabled) { m_enabled = enabled; }
    bool backEnabled() const { return m_enabled; }

    // The drag steps, as the strip hears them.
    void dragStart();
    void dragUpdate(double dx);
    void dragEnd();
    void dragCancel();
    bool tracking() const { return m_tracking; }
    double distance() const { return m_distance; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> m_onBack;
    QPointer<QWidget> m_child;
    bool m_enabled;
    bool m_tracking = false;
    double m_distance = 0;
    // Pointer bookkeeping: a press in the strip may become a horizontal drag.
    bool m_pressInStrip = false;
    bool m_claimed = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
};

} // namespace dez
