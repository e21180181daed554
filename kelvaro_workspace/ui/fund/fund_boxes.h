#pragma once

#include "kelvaro_workspace/ui/fund/fund_kit.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;

namespace dez {

class DezIcon;
class DezText;

struct FundKvOptions {
    std::optional<QColor> valueColor;
    FundPill *pill = nullptr;
    std::function<void()> onTap;
    QString valueKey;
};

// A label on the left, a bold value on the right taking at most 62% of the row.
class FundKv : public QWidget {
    Q_OBJECT
public:
    FundKv(const QString &label, const QString &value, FundKvOptions options = {}, QWidget *parent = nullptr);
    DezText *labelText() const { return m_label; }
    DezText *valueText() const { return m_value; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    DezText *m_label;
    DezText *m_value;
};

// The red box of a failure, with an optional title.
class FundAlert : public FundThemed {
    Q_OBJECT
public:
    FundAlert(const QString &text, const QString &title = {}, bool strong = false, QWidget *parent = nullptr);
    // Background, edge, title, text.
    struct Colours {
        QColor background, edge, title, text;
    };
    Colours colours() const;
    DezText *body() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void recolour() override;

private:
    FundEyebrow *m_title = nullptr;
    DezText *m_text;
};

// The amber box of a warning; its text may hold bold parts.
class FundWarn : public FundThemed {
    Q_OBJECT
public:
    FundWarn(char32_t icon, const QString &richText, QWidget *parent = nullptr);
    FundAlert::Colours colours() const; // background, edge, icon, text
    QLabel *body() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void recolour() override;

private:
    DezIcon *m_glyph;
    QLabel *m_text;
};

class FundNote : public FundThemed {
    Q_OBJECT
public:
    FundNote(char32_t icon, const QString &text, QWidget *parent = nullptr);

protected:
    void recolour() override;

private:
    DezIcon *m_glyph;
};

// A numbered step: the number in a circle of tone due, then the title and an optional detail.
class FundNumbered : public QWidget {
    Q_OBJECT
public:
    FundNumbered(int number, const QString &title, const QString &detail = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    int m_circleTop = 0;
};

// A tile of the dark hero.
class FundGlass : public QWidget {
    Q_OBJECT
public:
    FundGlass(const QString &label, const QString &value, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class FundGlassRow : public QWidget {
    Q_OBJECT
public:
    explicit FundGlassRow(const QList<std::pair<QString, QString>> &items, QWidget *parent = nullptr);
};

class FundSmallPrint : public QWidget {
    Q_OBJECT
public:
    explicit FundSmallPrint(const QString &text, QWidget *parent = nullptr);
};

} // namespace dez
