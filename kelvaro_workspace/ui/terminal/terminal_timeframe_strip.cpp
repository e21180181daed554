/*
 * Shows the timeframes as a scrolling row of buttons with a custom button at the end. setInputs
 * records the current timeframe and the layout and rebuilds the row, while a click only calls back
 * to the owner. The highlight therefore moves when the owner answers with a new setInputs call,
 * not on the click itself.
 */
#include "kelvaro_workspace/ui/terminal/terminal_timeframe_strip.h"

#include "kelvaro_workspace/core/terminal/terminal_controls.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace dez {

namespace {
constexpr QRgb kStripAccent = 0xFF2864ED;
constexpr char32_t kCustomFrameGlyph = 0xE8B5; // Material "schedule"
} // namespace

TerminalTimeframeStrip::TerminalTimeframeStrip(std::function<void(const QString &)> frame, std::function<void()> custom,
                                               QWidget *parent)
    : QWidget(parent)
    , m_frame(std::move(frame))
    , m_custom(std::move(custom))
{
    setObjectName(QStringLiteral("terminal-timeframe-strip"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    m_row = new QHBoxLayout(inner);
    m_row->setContentsMargins(8, 2, 8, 2);
    m_row->setSpacing(2);
    // The layout is already on inner at this point, as QScrollArea requires for its content to
    // show; the scroll area owns inner from here on.
    scroll->setWidget(inner);
    // Has to follow setWidget, which turns the background fill on and would undo an earlier call.
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

void TerminalTimeframeStrip::setInputs(const QString &timeframe, bool wide)
{
    // m_built lets the first call through even if its values equal the members' starting ones.
    // Later calls with equal inputs keep the existing buttons.
    if (m_built && timeframe == m_timeframe && wide == m_wide)
        return;
    m_timeframe = timeframe;
    m_wide = wide;
    rebuild();
}

QPushButton *TerminalTimeframeStrip::button(const QString &code) const
{
    return findChild<QPushButton *>(QStringLiteral("terminal-strip-frame-") + code);
}

void TerminalTimeframeStrip::rebuild()
{
    m_built = true;
    // takeAt hands over the layout item, not the widget's lifetime: the item is deleted here and
    // the widget on its own. The trailing stretch is an item without a widget.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater(); // its own click may still be on its way
        }
        delete item;
    }
    QList<TerminalTimeframe> frames = terminalMenuTimeframes();
    // A current timeframe that the menu lacks still gets a button, with its code as the label, so
    // the strip can show what is selected. An empty one adds nothing.
    const bool listed = std::any_of(frames.begin(), frames.end(), [this](const TerminalTimeframe &f) { return f.code == m_timeframe; });
    if (!listed && !m_timeframe.isEmpty())
        frames.append({m_timeframe, m_timeframe});
    const QSize size = m_wide ? QSize(34, 30) : QSize(44, 40);
    // The extra 4 is the row's top and bottom margin of 2 each: 34 in the wide layout, 44
    // otherwise.
    setFixedHeight(size.height() + 4);
    const QColor text = dezThemeOf(this).textColour();
    QWidget *inner = m_row->parentWidget();
    for (const TerminalTimeframe &entry : std::as_const(frames)) {
        auto *button = new QPushButton(entry.label, inner);
        button->setObjectName(QStringLiteral("terminal-strip-frame-") + entry.code);
        button->setFixedSize(size);
        button->setFlat(true);
        const bool current = entry.code == m_timeframe;
        button->setCheckable(true);
        button->setChecked(current);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; font-weight: %1; color: %2; }")
                                  .arg(current ? 700 : 500)
                                  .arg(current ? QColor::fromRgba(kStripAccent).name() : text.name()));
        const QString code = entry.code;
        connect(button, &QPushButton::clicked, this, [this, button, code] {
            // The click has already toggled the checkable button, so this puts the mark back in
            // line with the current timeframe. It comes before the callback, which may lead to a
            // rebuild that retires this button.
            button->setChecked(code == m_timeframe);
            if (m_frame)
                m_frame(code);
        });
        m_row->addWidget(button);
        button->show(); // now, not a turn later: no frame shows the strip empty
    }
    auto *custom = new QToolButton(inner);
    custom->setObjectName(QStringLiteral("terminal-strip-custom"));
    custom->setToolTip(QStringLiteral("Custom timeframe"));
    custom->setAccessibleName(QStringLiteral("Custom timeframe"));
    custom->setAutoRaise(true);
    custom->setFixedSize(size);
    custom->setIcon(glyphIcon(kCustomFrameGlyph, 18, text, IconFont::material));
    custom->setIconSize(QSize(18, 18));
    connect(custom, &QToolButton::clicked, this, [this] {
        if (m_custom)
            m_custom();
    });
    m_row->addWidget(custom);
    custom->show();
    // Takes up the spare width, so the buttons stay together at the left.
    m_row->addStretch(1);
}

} // namespace dez

#include "moc_terminal_timeframe_strip.cpp"
