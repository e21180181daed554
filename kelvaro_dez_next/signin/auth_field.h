/*
 * Pairs a line edit with one line of text below it, which shows the validation error or, while
 * there is none, the hint. The owner does the checking and passes the result to setError(); the
 * field itself only limits the length. setHint() also ends in setError(), so text, colour and
 * visibility are decided in one place.
 */
#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace dez {

// One text field of the form with its icon, its validation sentence and, when asked, its counter.
class AuthField : public QWidget {
    Q_OBJECT
public:
    AuthField(const QString &label, char32_t icon, int maxLength, bool counter, QWidget *parent)
        : QWidget(parent)
        , m_edit(new QLineEdit(this))
        , m_error(new DezText(QString(), TextStyle{12, 400}, this))
        , m_counter(counter ? new DezText(QString(), TextStyle{12, 400, 0, 0, true}, this) : nullptr)
        , m_maxLength(maxLength)
    {
        m_edit->setPlaceholderText(label);
        m_edit->setAccessibleName(label);
        m_edit->setMaxLength(maxLength);
        m_edit->addAction(glyphIcon(icon, 20, QColor::fromRgba(0xFF6A6D78), IconFont::material),
                          QLineEdit::LeadingPosition);
        m_error->setObjectName(QStringLiteral("field-error"));
        m_error->setColour(QColor::fromRgba(0xFF8F2436));
        m_error->hide();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(m_edit);
        auto *below = new QHBoxLayout;
        below->setContentsMargins(12, 0, 12, 0);
        below->addWidget(m_error, 1);
        if (m_counter) {
            below->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
            connect(m_edit, &QLineEdit::textChanged, this, &AuthField::count);
            // textChanged has not fired yet, so the first value, such as 0/80, is written here.
            count();
        }
        column->addLayout(below);
    }

    QLineEdit *edit() const { return m_edit; }
    // A line under the field while it shows no error.
    void setHint(const QString &hint)
    {
        // A shown error stays; the new hint appears once the error is cleared.
        m_hint = hint;
        showBelow();
    }
    QString text() const { return m_edit->text(); }
    QString error() const { return m_shownError; }
    void setError(const QString &error)
    {
        m_error->setText(error.isEmpty() ? m_hint : error);
        m_error->setColour(error.isEmpty() ? QColor::fromRgba(0xFF6A6D78) : QColor::fromRgba(0xFF8F2436));
        // Kept apart from the label, which may hold the hint. showBelow() passes this very member
        // by reference, so it must not change before this line.
        m_shownError = error;
        m_error->setVisible(!m_error->text().isEmpty());
    }

private:
    void showBelow() { setError(m_shownError); }
    void count() { m_counter->setText(QStringLiteral("%1/%2").arg(m_edit->text().size()).arg(m_maxLength)); }

    QLineEdit *m_edit;
    DezText *m_error;
    // Null when no counter was asked for; count() is then never connected or called.
    DezText *m_counter;
    int m_maxLength;
    QString m_hint;
    QString m_shownError;
};

} // namespace dez
