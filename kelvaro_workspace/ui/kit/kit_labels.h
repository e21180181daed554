#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace dez {

class DezIcon;
class DezText;

// A label as a button or menu item shows it: "&" would otherwise mark a shortcut letter.
QString literalLabel(const QString &label);

// A small capsule tag: the colour at 9 % behind the icon and text in the toned colour.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString &text, QColor colour, char32_t icon = 0, QWidget *parent = nullptr);
    DezText *label() const { return m_text; }
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    DezIcon *m_icon = nullptr;
    DezText *m_text;
};

// The upper-case label over a section.
class Eyebrow : public QWidget {
    Q_OBJECT
public:
    explicit Eyebrow(const QString &text, QWidget *parent = nullptr);
    DezText *label() const { return m_text; }

private:
    DezText *m_text;
};

// A screen that draws its own app bar marks itself so page headings inside it leave their title out.
void markHasAppBar(QWidget *screen);
bool insideScreenWithAppBar(const QWidget *context);

// The app bar of a pushed page: flat on the page's ground, 52 high, the back chevron (when the page
// has a way back) and the title at the start.
class PageAppBar : public QWidget {
    Q_OBJECT
public:
    PageAppBar(const QString &title, std::function<void()> back, QWidget *parent = nullptr);
    // Gives the bar its back chevron, once it knows its way back.
    void setBack(std::function<void()> back);
    QToolButton *backButton() const { return m_back; }
    DezText *titleText() const { return m_title; }

private:
    QHBoxLayout *m_row;
    QToolButton *m_back = nullptr;
    DezText *m_title;
};

class PageHeading : public QWidget {
    Q_OBJECT
public:
    PageHeading(const QString &title, const QString &subtitle, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    bool titleShown() const;
    DezText *titleText() const { return m_title; }
    DezText *subtitleText() const { return m_subtitle; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    DezText *m_title;
    DezText *m_subtitle;
};

class TavioFeatureHeader : public QWidget {
    Q_OBJECT
public:
    TavioFeatureHeader(const QString &title, const QString &detail, char32_t icon, QWidget *parent = nullptr);
};

} // namespace dez
