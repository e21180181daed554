#pragma once

#include "kelvaro_workspace/core/academy/academy_library.h"
#include "kelvaro_workspace/core/academy/academy_reading.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/ui/academy/academy_page_turn.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QGraphicsProxyWidget;
class QGraphicsView;
class QSlider;
class QToolButton;
class QVariantAnimation;

namespace dez {

class AcademyPictureStream;
class DezText;

// One page picture of the reader's window: the stream it listens to and the latest picture.
struct AcademySheet {
    QUrl address;
    std::shared_ptr<AcademyPictureStream> stream;
    QList<QMetaObject::Connection> listener;
    PagePicture info;
    bool failed = false;

    // Stops listening and lets the picture go; closing twice is harmless.
    void close();
};

// One academy book read a page at a time, turned like paper bound at the left edge: by dragging
// the page sideways, tapping its outer thirds, the keys, and the bottom bar's buttons and slider.
// It opens at the member's place and reports every page reached to the library.
class AcademyReader : public QWidget {
    Q_OBJECT
public:
    AcademyReader(AcademyLibrary *library, AcademyBook book, QWidget *parent = nullptr);
    ~AcademyReader() override;

    // The full page that shows the reader, in the look of the screen that opens it.
    static DezRoute route(const QWidget *context, const AcademyBook &book, AcademyLibrary *library);

    void next();
    void previous();
    void open(qint64 n);

    qint64 page() const { return m_page; }
    qint64 pages() const { return m_book.pages; }
    // The page a turn in progress heads for, else the current page.
    qint64 heading() const { return m_turn ? m_target : m_page; }
    const std::optional<AcademyTurn> &turn() const { return m_turn; }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    bool sideways() const { return m_sideways; }
    bool bars() const { return m_bars; }
    bool sidewaysOffered() const;
    QSizeF pageSize() const { return m_pageSize; }
    // The page whose picture state shows over the view: the one that covers most of it.
    qint64 coveringPage() const;

    // The picture window.
    QList<qint64> sheetPages() const;
    PagePicture picture(qint64 page) const;
    bool sheetFailed(qint64 page) const;
    void again(qint64 page);

    // The stage's input, in its own (upright) coordinates; the stage widget feeds them.
    void dragStart(QPointF focal);
    void dragUpdate(QPointF focal, int pointers, double scale);
    void dragEnd(double velocityX);
    void tap(QPointF position, double width);
    void toggleZoom();
    void turnSideways();

Q_SIGNALS:
    // Every change of what the reader shows.
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class AcademyStage;
    bool still() const;
    void settle();
    void run(AcademyTurn turn, QPointF to, qint64 target, double lift = 0);
    void moved(double value);
    void arrive();
    void close();
    void wanted();
    QCoro::Task<> ask(qint64 page, bool again = false);
    QCoro::Task<> retry(qint64 page);
    // Lays the pages a turn from here may paint at the size the stage paints them, in a worker,
    // so that a turn's first frame copies them instead of scaling them.
    void layAhead(const QTransform &device);
    static QCoro::Task<> lay(QPointer<AcademyReader> self, PagePicture picture, QSize size);
    void dropSheet(qint64 page);
    void lifecycleChanged(AppLifecycleState state);
    void flushPlaces();
    void rebuild();
    void relayout();
    void buildBars();
    QToolButton *button(const QString &key, const QString &tooltip, char32_t icon);
    void setBarsShown(bool shown);
    void restyle();
    // Moves the bars and the chip onto the turned layer in the sideways layout, back onto the
    // reader upright.
    void placeTurned();
    void maskTurned();

    QPointer<AcademyLibrary> m_library;
    AcademyBook m_book;
    bool m_phone = false;

    qint64 m_page = 1;
    std::optional<AcademyTurn> m_turn;
    QVariantAnimation *m_motion = nullptr;
    QPointF m_from;
    QPointF m_to;
    double m_lift = 0;
    qint64 m_target = 1;
    std::optional<QPointF> m_origin;
    QPointF m_lastFocal;
    bool m_turning = false;
    double m_startZoom = 1;
    QHash<qint64, std::shared_ptr<AcademySheet>> m_sheets;
    bool m_bars = true;
    bool m_sideways = false;
    double m_zoom = 1;
    QPointF m_pan;
    std::optional<double> m_sliding;
    QSizeF m_pageSize;
    bool m_closed = false;
    QSet<qint64> m_laying; // pictures (cache keys) in a worker now
    bool m_restyling = false;

    class AcademyStage *m_stage = nullptr;
    QWidget *m_top = nullptr;
    QWidget *m_bottom = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_rotate = nullptr;
    QToolButton *m_zoomButton = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QSlider *m_slider = nullptr;
    QWidget *m_sliderBox = nullptr;
    DezText *m_label = nullptr;
    DezText *m_title = nullptr;
    QToolButton *m_offer = nullptr;
    QWidget *m_chip = nullptr;
    DezText *m_chipText = nullptr;
    QGraphicsOpacityEffect *m_topFade = nullptr;
    QGraphicsOpacityEffect *m_bottomFade = nullptr;
    QVariantAnimation *m_fade = nullptr;
    // The sideways layout's bars and chip, turned a quarter clockwise; only their places take
    // the pointer, the rest of the stage's gestures pass through.
    QGraphicsView *m_turnedView = nullptr;
    QGraphicsProxyWidget *m_turnedProxy = nullptr;
    QGraphicsProxyWidget *m_chipProxy = nullptr;
    QMetaObject::Connection m_lifecycle;
};

// Pushes the reader of a book over the screen that holds the context, on its page stack; completes
// when the reader closes. The academy shelf opens its books through it.
QCoro::Task<> openAcademyReader(QWidget *context, AcademyBook book, AcademyLibrary *library);

} // namespace dez
