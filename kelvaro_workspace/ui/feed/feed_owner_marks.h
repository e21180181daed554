#pragma once

#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

// The founder's gradient, top-left to bottom-right of an area.
void fillFeedFounderGradient(QPainter &painter, const QRectF &area, bool round);
// The scalloped rosette with its white tick, centred in the area at its shorter side.
void paintFeedOwnerSeal(QPainter &painter, const QRectF &area);

// The founder's seal: a square of the given size, or filling what its parent gives it.
class FeedOwnerSeal : public QWidget {
    Q_OBJECT
public:
    explicit FeedOwnerSeal(std::optional<double> size = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_size;
};

// The mark beside the founder's name: the seal and the "Founder" pill.
class FeedOwnerBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSealSize = 17;
    explicit FeedOwnerBadge(QWidget *parent = nullptr);
};

// The founder's picture: the gradient disc with the initials of the first two words, or a person.
class FeedOwnerAvatar : public QWidget {
    Q_OBJECT
public:
    FeedOwnerAvatar(double size, const QString &name, QWidget *parent = nullptr);
    QString initials() const { return m_initials; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    QString m_initials;
};

} // namespace dez
