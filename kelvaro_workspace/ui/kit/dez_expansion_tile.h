#pragma once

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

// An expandable section whose open state lives in a page store of its own, so it survives
// rebuilds of what is inside it for as long as the tile lives.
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
    };

    DezExpansionTile(QWidget *title, QWidget *subtitle, QList<QWidget *> children, Options options, QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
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
