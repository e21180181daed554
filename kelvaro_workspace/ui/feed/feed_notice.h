#pragma once

#include <QString>
#include <QWidget>

namespace dez {

class DezText;

// The feed's one-line notice of a failure; a new sentence is announced to screen readers.
class FeedNotice : public QWidget {
    Q_OBJECT
public:
    explicit FeedNotice(const QString &text = QString(), QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

private:
    DezText *m_text;
};

} // namespace dez
