#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"

#include <QHBoxLayout>
#include <QList>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace dez {

// The small building blocks that every section of the Tools page lays out with.

inline DezText *toolsLine(const QString &value, TextRole role, const QString &name)
{
    auto *t = new DezText(value, role);
    t->setObjectName(name);
    return t;
}

inline QPushButton *toolsButton(const QString &label, const QString &name, bool filled)
{
    auto *b = new QPushButton(literalLabel(label));
    b->setObjectName(name);
    b->setProperty("dezButton", filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
    return b;
}

inline QWidget *toolsColumn(const QList<QWidget *> &children, int spacing)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget *c : children)
        v->addWidget(c);
    return w;
}

// Left-aligned, 8 apart.
inline QWidget *toolsRow(const QList<QWidget *> &children)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (QWidget *c : children)
        h->addWidget(c);
    h->addStretch(1);
    return w;
}

} // namespace dez
