#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"

#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"
#include "kelvaro_workspace/ui/feed/feed_skin_painter.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr int kGlowRoom = 24;

// One skin layer over its parent's whole area, on the clock only when the layer moves.
class SkinLayer : public QWidget {
public:
    SkinLayer(const FeedLook &look, FeedSkinPart part, bool moves, double radius, QWidget *parent)
        : QWidget(parent)
        , m_effect(look.effectAs(FeedDecorKind::skin))
        , m_colours(look.colors)
        , m_part(part)
        , m_radius(radius)
        , m_binding(new FeedDecorClockBinding(this, moves))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        parent->installEventFilter(this); // fills its parent through every resize
        connect(m_binding, &FeedDecorClockBinding::tick, this, qOverload<>(&QWidget::update));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_part == FeedSkinPart::edge)
            raise(); // over every part of the card, also those added after it
        m_binding->bind();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        FeedSkinPainter(m_effect, m_colours, m_binding->clock(), m_radius, m_part).paint(painter, size());
    }

private:
    QString m_effect;
    decor::Colours m_colours;
    FeedSkinPart m_part;
    double m_radius;
    FeedDecorClockBinding *m_binding;
};
} // namespace

FeedDecorSkin::FeedDecorSkin(std::optional<FeedLook> look, QWidget *card, double radius, QWidget *parent)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_card(card)
    , m_radius(radius)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_card)
        layout->addWidget(m_card);
    if (!m_look)
        return;
    m_effect = m_look->effectAs(FeedDecorKind::skin);
    if (m_effect == QStringLiteral("ember") || m_effect == QStringLiteral("neon")) {
        m_aroundClock = new FeedDecorClockBinding(this, m_effect == QStringLiteral("neon"));
        connect(m_aroundClock, &FeedDecorClockBinding::tick, this, qOverload<>(&QWidget::update));
        if (m_card) {
            // The glow behind the card reaches past it: it lies beneath the skin on a layer of its own.
            m_around = new FeedDecorSpill(this, QMargins(kGlowRoom, kGlowRoom, kGlowRoom, kGlowRoom), FeedDecorSpill::Layer::under,
                                          [this](QPainter &painter, const QRectF &box) { paintAround(painter, box); });
            connect(m_aroundClock, &FeedDecorClockBinding::tick, m_around, qOverload<>(&QWidget::update));
        }
    }
    const bool edgeMoves = m_effect == QStringLiteral("ember") || m_effect == QStringLiteral("foil");
    if (m_card)
        m_edge = new SkinLayer(*m_look, FeedSkinPart::edge, edgeMoves, radius, m_card);
}

QWidget *FeedDecorSkin::inside(const std::optional<FeedLook> &look, double radius, QWidget *card)
{
    if (!look)
        return nullptr;
    const QString effect = look->effectAs(FeedDecorKind::skin);
    if (effect != QStringLiteral("ember") && effect != QStringLiteral("ice"))
        return nullptr;
    auto *layer = new SkinLayer(*look, FeedSkinPart::inside, effect == QStringLiteral("ice"), radius, card);
    layer->lower();
    return layer;
}

void FeedDecorSkin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_aroundClock)
        m_aroundClock->bind();
}

FeedDecorSkin::~FeedDecorSkin()
{
    delete m_around;
}

void FeedDecorSkin::paintAround(QPainter &painter, const QRectF &box) const
{
    painter.save();
    painter.translate(box.topLeft());
    FeedSkinPainter(m_effect, m_look->colors, m_aroundClock->clock(), m_radius, FeedSkinPart::around)
        .paint(painter, box.size());
    painter.restore();
}

void FeedDecorSkin::paintEvent(QPaintEvent *)
{
    if (!m_around)
        return;
    // The glow is painted on its layer, which follows the card and is asked for a paint when the
    // glow changes; asking from here would paint both again at every frame.
    if (m_around->parentWidget())
        return;
    // A skin with no parent to spill into keeps its glow within its own box.
    QPainter painter(this);
    paintAround(painter, rect());
}

} // namespace dez

#include "moc_feed_decor_skin.cpp"
