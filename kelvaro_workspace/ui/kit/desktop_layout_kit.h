#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace dez {

class RowsLayout;

// An empty fixed box: a vertical gap between cards (no width) or a fixed space.
class DezGap : public QWidget {
    Q_OBJECT
public:
    explicit DezGap(int height, std::optional<int> width = std::nullopt, QWidget *parent = nullptr);
    bool isSpacer() const { return !m_width; }

private:
    std::optional<int> m_width;
};

// Marks a child of DesktopSections that keeps a row of its own.
class DesktopFullWidth : public QWidget {
    Q_OBJECT
public:
    explicit DesktopFullWidth(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};

// A card, a plain card, or a wrapper (a tappable area, an inset) whose one child is a panel.
bool isDesktopPanel(const QWidget *view);
bool isSpacer(const QWidget *view);
// A widget that is a plain card without being a GlassCard marks itself so.
void markPlainCard(QWidget *card);

// One output row of the sections: a pair, a lone panel, a gap, or any other child at full width.
struct SectionRow {
    enum class Kind { pair, single, gap, other };
    Kind kind = Kind::other;
    QString key;
    QList<QWidget *> views;
};

QList<SectionRow> desktopSectionsRows(const QList<QWidget *> &children, double width, bool desktop);

class DesktopSections : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinPanelWidth = 410;

    explicit DesktopSections(QList<QWidget *> children, QWidget *parent = nullptr);
    QList<SectionRow> rows(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QList<QWidget *> m_children;
    RowsLayout *m_layout;
};

class DesktopSplitPane : public QWidget {
    Q_OBJECT
public:
    DesktopSplitPane(QWidget *main, QWidget *side, double sideWidth, bool sideFirst = false, QWidget *parent = nullptr);
    bool sideBySide(double width) const;
    // "desktop-split-pane" while side by side.
    QString key(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QWidget *m_main;
    QWidget *m_side;
    double m_sideWidth;
    bool m_sideFirst;
    RowsLayout *m_layout;
};

class DesktopSettingsSections : public DesktopSplitPane {
    Q_OBJECT
public:
    DesktopSettingsSections(QList<QWidget *> mainSections, QList<QWidget *> sideSections, QWidget *parent = nullptr);
};

class DesktopFormGrid : public QWidget {
    Q_OBJECT
public:
    explicit DesktopFormGrid(QList<QWidget *> children, QWidget *parent = nullptr);
    bool wide(double width) const;
    // "desktop-form-grid" while the fields flow in two columns.
    QString key(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QList<QWidget *> m_children;
    RowsLayout *m_layout;
};

class DesktopSummary : public QWidget {
    Q_OBJECT
public:
    DesktopSummary(const QString &label, const QString &value, const QString &note = QString(),
                   std::optional<QColor> tone = std::nullopt, QWidget *parent = nullptr);
    class GlassCard *card() const { return m_card; }
    class DezText *valueText() const { return m_value; }

private:
    GlassCard *m_card;
    DezText *m_value;
};

} // namespace dez
