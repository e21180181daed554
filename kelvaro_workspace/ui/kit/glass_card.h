#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace dez {

// The card surface of the kit: a filled rounded box with a 1 px outline, its child inside the padding.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultPadding = 18;
    static constexpr double kDefaultRadius = 8;

    explicit GlassCard(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    void setPadding(QMarginsF padding);
    void setPadding(double all) { setPadding(QMarginsF(all, all, all, all)); }
    void setColour(std::optional<QColor> colour);
    // The 1 px edge; none keeps the theme's outline.
    void setOutline(std::optional<QColor> outline);
    void setAccent(std::optional<QColor> accent) { m_accent = accent; }
    std::optional<QColor> accent() const { return m_accent; }
    void setRadius(double radius);

    // What is drawn: the desktop turns the default padding into 16, the phone the default radius into 22.
    QMarginsF effectivePadding() const;
    double effectiveRadius() const;
    QColor fillColour() const;
    QColor outlineColour() const;


protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyPadding();

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_child;
    QMarginsF m_padding{kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding};
    std::optional<QColor> m_colour;
    std::optional<QColor> m_outline;
    std::optional<QColor> m_accent;
    double m_radius = kDefaultRadius;
};

} // namespace dez
