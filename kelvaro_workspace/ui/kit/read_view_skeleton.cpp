/*
 * Draws a placeholder of pale bars in a card while content loads, in a full or a compact form. The
 * outer widget holds the card and the card holds the bars, which are painted from the current
 * width and theme. For assistive technology an accessibility factory, installed when the first
 * skeleton is built, presents it as one childless notification. Each show event raises an alert
 * for it.
 */
#include "kelvaro_workspace/ui/kit/read_view_skeleton.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

constexpr double kRowGap = 12;
constexpr double kListSquare = 32;
constexpr double kListRowsGap = 18;
// The first four numbers add up to 82, where the list rows start; three squares and two gaps add
// 132, giving 214. The positions in paintEvent() repeat these sums, so change both together.
constexpr double kFullHeight = 12 + 18 + 28 + 24 + 3 * kListSquare + 2 * kListRowsGap;

// The bars, sized from the width inside the card; square bars keep their size.
class SkeletonBones : public QWidget {
public:
    SkeletonBones(bool compact, QWidget *parent)
        : QWidget(parent)
        , m_compact(compact)
    {
        setFixedHeight(compact ? 24 : int(kFullHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("read-view-skeleton-bars"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Taken per paint from the theme in force, so the bars follow light and dark.
        p.setBrush(withOpacity(dezThemeOf(this).textColour(), 0.07));
        const double w = width();
        const auto bone = [&p](double x, double y, double bw, double bh) {
            // On a narrow widget the text width can come out as zero, and such a bar is skipped.
            if (bw > 0)
                p.drawRoundedRect(QRectF(x, y, bw, bh), 6, 6);
        };
        if (m_compact) {
            // The bar is 12 high at offset 6, which centres it on the 24 square.
            bone(0, 0, 24, 24);
            bone(24 + kRowGap, 6, 0.55 * w, 12);
            return;
        }
        bone(0, 0, 0.38 * w, 12);
        bone(0, 30, 0.56 * w, 28);
        const double textX = kListSquare + kRowGap;
        const double end = 0.16 * w;
        // At width 300 the text starts at 44 and the end bar takes 48, leaving 208, so the first
        // bar keeps its 126. At width 100 only 40 is left, and the bar is cut from 42 to 40
        // instead of running into the end bar.
        const double textWidth = std::max(0.0, w - textX - end); // the part between square and end bar
        for (int row = 0; row < 3; ++row) {
            // Rows are 50 apart, so they start at 82, 132 and 182, and the last square ends at
            // 214, the fixed height.
            const double top = 82 + row * (kListSquare + kListRowsGap);
            bone(0, top, kListSquare, kListSquare);
            bone(textX, top + 3, std::min(0.42 * w, textWidth), 10);
            bone(textX, top + 21, std::min(0.26 * w, textWidth), 8);
            bone(w - end, top + 10, end, 12);
        }
    }

private:
    bool m_compact;
};

// The whole placeholder is one region for assistive technology: its parts are not listed.
class SkeletonAccessible : public QAccessibleWidget {
public:
    explicit SkeletonAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Notification, ReadViewSkeleton::kAccessibleName)
    {
    }
    // These four overrides have to agree, or a reader could reach the card or the bars by another
    // route.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface *skeletonAccessible(const QString &key, QObject *object)
{
    // Qt passes the class name as the key, namespace included, so renaming or moving the class
    // means changing this text. Null leaves other objects to other factories.
    if (key == u"dez::ReadViewSkeleton" && object && object->isWidgetType())
        return new SkeletonAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

const QString ReadViewSkeleton::kAccessibleName = QStringLiteral("Loading account information");

ReadViewSkeleton::ReadViewSkeleton(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
{
    // A function-local static is initialised once, so further skeletons do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(skeletonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("read-view-skeleton"));
    setAccessibleName(kAccessibleName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassCard(new SkeletonBones(compact, nullptr), this);
    card->setPadding(18);
    layout->addWidget(card);
}

void ReadViewSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A live region: announced when it appears.
    QAccessibleEvent shown(this, QAccessible::Alert);
    // Sent after the base class has handled the event. The event object can live on the stack,
    // since it is used only during this call.
    QAccessible::updateAccessibility(&shown);
}

} // namespace dez

#include "moc_read_view_skeleton.cpp"
