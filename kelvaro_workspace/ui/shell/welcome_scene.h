#pragma once

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace dez {

// The animated illustration before sign-in: 0 the accounts joined to one Dez, 1 the chart with
// its levels, any other value the set-up journey. As wide as offered, 310 px high.
class OnboardingScene : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 310;
    static constexpr int kDurationMs = 1700;

    explicit OnboardingScene(int scene, QWidget *parent = nullptr);
    int scene() const { return m_scene; }
    double progress() const { return m_progress; }
    // Paints a scene at a progress into an area (the scene painter).
    static void paintScene(QPainter &painter, QSizeF size, int scene, double progress);

    QSize sizeHint() const override { return QSize(413, kHeight); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_scene;
    double m_progress = 0;
    bool m_started = false;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace dez
