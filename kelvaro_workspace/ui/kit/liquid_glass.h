#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QToolButton;

namespace dez {

class DezText;

class WorkspaceKitStore;

enum GlassLevel : int { glassClear = 0, glassBalanced = 1, glassSolid = 2 };

// The glass level handed down a widget tree, with the high-contrast flag of the host.
struct LiquidGlassScope {
    int level = glassBalanced;
    bool highContrast = false;

    // The nearest scope installed on the widget or an ancestor.
    static std::optional<LiquidGlassScope> of(const QWidget *context);
    // Installs a scope on a subtree; its widgets repaint when the level or the flag differs.
    static void install(QWidget *host, LiquidGlassScope scope);

    friend bool operator==(const LiquidGlassScope &, const LiquidGlassScope &) = default;
};

struct GlassProfile {
    double opacity = 1;
    double blur = 0;
    double thickness = 0;
    double refraction = 1;

    static GlassProfile forLevel(int level, bool dark, bool highContrast);
    friend bool operator==(const GlassProfile &, const GlassProfile &) = default;
};

// Whether surfaces under this widget are drawn solid: the scope says so, or the platform asks
// for high contrast.
bool glassIsSolid(const QWidget *context);

// The glass surface: a tinted, rimmed rounded rectangle over a blur of what lies behind it.
// The refracting lens needs a shader this toolkit does not run, so the surface always takes the
// blurred, tinted form that stands in for it.
class LiquidSurface : public QWidget {
    Q_OBJECT
public:
    explicit LiquidSurface(QWidget *child = nullptr, double inset = 0, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    GlassProfile profile() const;
    bool solid() const { return glassIsSolid(this); }
    static constexpr double kRadius = 28;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    double m_inset;
};

// Strokes the surface's rim: a 1.25 px line inset 0.7 px through five light stops.
void paintGlassRim(QPainter &painter, const QRectF &rect, double radius, bool dark);
// The busy scene behind the preview: a gradient, a white grid and two discs.
void paintPreviewScene(QPainter &painter, const QRectF &rect);

class GlassModePreview : public QWidget {
    Q_OBJECT
public:
    explicit GlassModePreview(QWidget *parent = nullptr);
    LiquidSurface *surface() const { return m_surface; }
    QSize sizeHint() const override { return QSize(320, 105); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LiquidSurface *m_surface;
};

// The sentence under the glass choices.
QString glassLevelSentence(qint64 level, bool accessibilitySolid);

// The panel content of the glass chooser, following the store while it is open.
class GlassAppearancePanel : public QWidget {
    Q_OBJECT
public:
    GlassAppearancePanel(WorkspaceKitStore *store, bool outerHighContrast, QWidget *parent = nullptr);
    void refresh();
    QString lineText() const;
    GlassModePreview *preview() const { return m_preview; }

private:
    QPointer<WorkspaceKitStore> m_store;
    bool m_outerHighContrast;
    QWidget *m_previewScope;
    GlassModePreview *m_preview;
    QList<QPushButton *> m_segments;
    DezText *m_line;
};

class GlassAppearanceButton : public QWidget {
    Q_OBJECT
public:
    explicit GlassAppearanceButton(WorkspaceKitStore *store, QWidget *parent = nullptr);
    QToolButton *button() const { return m_button; }
    // Opens the chooser panel; gives the panel while it is open (for tests).
    GlassAppearancePanel *openPanel();

private:
    QPointer<WorkspaceKitStore> m_store;
    QToolButton *m_button;
};

} // namespace dez
