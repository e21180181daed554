#pragma once

#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class QMouseEvent;
class QVariantAnimation;
class QVBoxLayout;

namespace dez {

class DezText;
struct TextStyle;

// The fund's screens are built from these small views. Sizes differ between the desktop look
// (nativeDesktop) and the denser-to-roomier phone look.

inline constexpr quint32 kFundBlue = 0xFF2864ED;

bool fundDark(const QWidget *context);
// "$1,234.50", "−$1.00" with the minus sign U+2212, "+$1.00" when signed and positive. Formed from
// the integer cents, so every amount is exact.
QString fundMoney(qint64 cents, bool signedText = false);
// fundMoney without a final ".00".
QString fundRoundMoney(qint64 cents);
QString fundPaidLabel(const FundPayout &payout);
QColor fundResultColor(const QWidget *context, qint64 cents);
// Gives a text the colour of a result, taken from the theme of the window it paints in, so that a
// text made before it has a parent follows its window all the same.
void setFundResultColour(DezText *text, qint64 cents);
// A wrapping text in a fixed style, muted when asked, keyed when a key is given.
DezText *fundWords(const QString &text, const TextStyle &style, bool muted = false, const QString &key = {});
// The rounded box every fund surface is drawn as: a fill with a 1 px edge set half a pixel inside.
void paintFundBox(QWidget *widget, QColor fill, QColor edge, double radius);
// Runs a row's tap action for a left-button release inside it; false when there is none to run.
bool runFundTap(const std::function<void()> &onTap, const QWidget *row, const QMouseEvent *event);

// A fund view whose colours follow the theme of the window it is shown in: it takes them each time
// it is shown and whenever the theme of its subtree changes, never when it is made (a screen makes
// its views before they have a parent).
class FundThemed : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void recolour() = 0;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// The muted capitals over a figure.
class FundEyebrow : public QWidget {
    Q_OBJECT
public:
    FundEyebrow(const QString &text, double size, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    DezText *label() const { return m_text; }

private:
    DezText *m_text;
};

// A status pill in the colours of one tone.
class FundPill : public FundThemed {
    Q_OBJECT
public:
    FundPill(const QString &text, FundTone tone, char32_t icon = 0, QWidget *parent = nullptr);
    // Background, then text and icon colour, for the theme in force at the context.
    static std::pair<QColor, QColor> colors(const QWidget *context, FundTone tone);
    FundTone tone() const { return m_tone; }
    DezText *label() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void recolour() override;

private:
    FundTone m_tone;
    class DezIcon *m_icon = nullptr;
    DezText *m_text;
};

// A fully rounded tag in fixed colours, for the dark hero ("Active", the last night's chip).
class FundTag : public QWidget {
    Q_OBJECT
public:
    FundTag(const QString &text, QColor ink, QColor ground, char32_t icon = 0, QWidget *parent = nullptr);
    DezText *label() const { return m_text; }
    QColor ground() const { return m_ground; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_ground;
    DezText *m_text;
};

// The card every fund screen puts its content on.
class FundCard : public QWidget {
    Q_OBJECT
public:
    explicit FundCard(QWidget *child, std::optional<QMarginsF> inset = std::nullopt, QWidget *parent = nullptr);
    double radius() const;
    QMarginsF inset() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QMarginsF> m_inset;
};

// The 1 px divider between rows.
class FundLine : public QWidget {
    Q_OBJECT
public:
    explicit FundLine(QWidget *parent = nullptr);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Children one under the other with a FundLine between each two.
class FundRows : public QWidget {
    Q_OBJECT
public:
    explicit FundRows(const QList<QWidget *> &children, QWidget *parent = nullptr);
    int lineCount() const;
};

// A row whose end part takes at most a share of the width, right-aligned, after a gap.
class FundEnds : public QWidget {
    Q_OBJECT
public:
    FundEnds(QWidget *start, QWidget *end, double endShare, int gap, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_end;
    double m_share;
};

class FundHeading : public QWidget {
    Q_OBJECT
public:
    explicit FundHeading(const QString &text, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    DezText *title() const { return m_title; }

private:
    DezText *m_title;
};

enum class FundButtonKind { primary, ghost, white };

struct FundButtonOptions {
    char32_t icon = 0;
    std::function<void()> onTap;
    QString note;
    bool compact = false;
    bool busy = false;
    bool locked = false;
};

class FundButton : public QAbstractButton {
    Q_OBJECT
public:
    FundButton(const QString &label, FundButtonKind kind, FundButtonOptions options = {}, QWidget *parent = nullptr);

    bool reacts() const;
    double opacity() const;
    // Fill, label and icon, edge.
    QColor fill() const;
    QColor labelColour() const;
    QColor edge() const;
    double radius() const;
    bool spinning() const { return m_options.busy; }
    // The fill as last painted: a new colour (a press, a theme switch) is eased in over 200 ms.
    QColor shownFill() const { return m_shown[0]; }
    bool rippling() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    double labelSize() const;
    QFont labelFont() const;
    QFont noteFont() const;
    // Fill, label and edge as they should be now.
    std::array<QColor, 3> targetColours() const;

    FundButtonKind m_kind;
    FundButtonOptions m_options;
    int m_spinTimer = 0;
    int m_spinAngle = 0;
    std::array<QColor, 3> m_shown{};
    std::array<QColor, 3> m_from{};
    std::array<QColor, 3> m_to{};
    QVariantAnimation *m_ease = nullptr;
    QVariantAnimation *m_ripple = nullptr;
    QPointF m_rippleAt;
};

// The progress of the four joining steps.
class FundStepLine : public QWidget {
    Q_OBJECT
public:
    explicit FundStepLine(int step, QWidget *parent = nullptr);
    // The colour of segment 1 to 4.
    QColor segmentColour(int segment) const;
    DezText *caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_step;
    DezText *m_caption;
};

// The agreement tick: it shows the owner's value and reports taps as the opposite value.
class FundTick : public QCheckBox {
    Q_OBJECT
public:
    FundTick(bool value, const QString &label, std::function<void(bool)> onChanged = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // How far the box shows the ticked look, 0 to 1.
    double look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void nextCheckState() override;

private:
    QFont labelFont() const;
    std::function<void(bool)> m_onChanged;
    double m_look = 0;
};

} // namespace dez
