#pragma once

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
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
    setKitButtonLook(b, filled ? KitButtonLook::filled : KitButtonLook::outlined);
    return b;
}

} // namespace dez
