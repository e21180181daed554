#pragma once

#include "kelvaro_workspace/core/fund/fund_picture.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

// How a picture fills its thumbnail.
enum class FundThumbFit { contain, cover };

struct FundThumbOptions {
    double padding = 0;
    double radius = 8;
    char32_t empty = 0; // the icon while there is no picture (yet)
    FundThumbFit fit = FundThumbFit::cover;
    std::function<void()> onTap;
};

// A stored picture in a small white frame, or a dashed outline when there is none. The picture
// shows once its read ends; a read that gives none, or bytes that do not decode, show a broken
// picture.
class FundThumb : public QWidget {
    Q_OBJECT
public:
    FundThumb(std::optional<FundPictureRead> picture, int width, int height, FundThumbOptions options = {},
              QWidget *parent = nullptr);

    enum class Shows { dashed, waiting, picture, broken };
    Shows shows() const;
    const QImage &image() const { return m_image; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> follow();

    std::optional<FundPictureRead> m_picture;
    QSize m_size;
    FundThumbOptions m_options;
    QImage m_image;
    bool m_done = false;
};

} // namespace dez
