#pragma once

#include <QLabel>
#include <QList>
#include <QString>

#include <utility>

namespace dez::flow {

// A label that keeps its heights for the widths it was asked for. A column of sections that come
// in one by one asks each of its labels again and again at the same few widths (with the scroll
// bar and without, each cell at its least and its share), and a rich or wrapped text is laid out
// anew for every ask.
class FlowTextLabel : public QLabel {
public:
    static constexpr qsizetype kWidths = 8;

    explicit FlowTextLabel(const QString &text = {}, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    // How many times the text was laid out for a height since it was made.
    int layouts() const { return m_layouts; }

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Look {
        QString text;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        friend bool operator==(const Look &, const Look &) = default;
    };
    mutable Look m_look;
    mutable QList<std::pair<int, int>> m_heights; // width, height; the oldest first
    mutable int m_layouts = 0;
};

} // namespace dez::flow
