#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QValidator;

namespace dez {

class DezText;

// What the on-screen keyboard capitalises.
enum class FundCapitalization { none, words, sentences, characters };

struct FundFieldOptions {
    QString text; // the text the field starts with
    std::function<void(const QString &)> onChanged;
    QString hint;
    QString help;
    bool helpIsError = false;
    bool isMoney = false;
    std::optional<Qt::InputMethodHints> keyboard;
    // Owned by the field once given.
    QValidator *inputFilter = nullptr;
    FundCapitalization capitalization = FundCapitalization::sentences;
};

// The form field of the joining and money steps: a bold label over the input, an optional help
// line under it. A money field takes only figures, points and commas, up to 16 of them, between
// "$" and "USD"; its text is read as whole cents.
class FundField : public QWidget {
    Q_OBJECT
public:
    FundField(const QString &fieldKey, const QString &label, FundFieldOptions options = {}, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QString text() const;
    // The money field's amount; none when the text is no amount.
    std::optional<qint64> cents() const;
    // The help line under the input; none when it is empty. The steps follow every keystroke.
    DezText *helpText() const;
    void setHelp(const QString &help, bool error);
    bool helpIsError() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolour();

    FundFieldOptions m_options;
    DezText *m_label;
    QLineEdit *m_input;
    DezText *m_help = nullptr;
};

// The child shrunk, never enlarged, until it fits, placed by the alignment. A shrunk child is
// drawn as a picture of itself: it is for texts and tags, not for controls.
class FundFit : public QWidget {
    Q_OBJECT
public:
    FundFit(QWidget *child, Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // 1 when the child fits, else the factor it is drawn at.
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    QRectF placed(QSizeF size) const;

    QWidget *m_child;
    Qt::Alignment m_alignment;
};

} // namespace dez
