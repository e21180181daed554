#pragma once

#include "kelvaro_workspace/core/academy/academy_library.h"
#include "kelvaro_workspace/ui/academy/academy_page_turn.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCoroTask>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace dez {

class AcademyPictureStream;

// A small turning circle shown while something of the Academy loads.
class AcademySpinner : public QWidget {
public:
    explicit AcademySpinner(QColor colour, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    QTimer m_timer;
    int m_angle = 0;
};

// The cover of an academy item at the item's aspect ratio: a book as a white page with the
// sheets behind it, a video as a dark frame with a play mark and its length. It keeps 6 px free
// to the right and below, where a book's back sheets show. The picture is fetched with whatever
// pass the library holds; until it comes nothing but the frame is drawn.
class AcademyCover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 6;

    // `marks` off leaves a video's frame without its play mark and badge.
    AcademyCover(AcademyBook book, AcademyLibrary *library, bool marks = true, QWidget *parent = nullptr);
    ~AcademyCover() override;

    bool failed() const { return m_failed; }
    bool pictured() const { return bool(m_picture); }
    // Sheets drawn behind a book's page.
    int backSheets() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fetch();
    void drop();

    AcademyBook m_book;
    QPointer<AcademyLibrary> m_library;
    bool m_marks;
    std::shared_ptr<AcademyPictureStream> m_stream;
    QList<QMetaObject::Connection> m_listener;
    PagePicture m_picture;
    bool m_failed = false;
    QWidget *m_playMark = nullptr;
};

// Pushes an academy page on the page stack that holds the context; completes when it closes.
QCoro::Task<> pushAcademyRoute(QWidget *context, DezRoute route);

} // namespace dez
