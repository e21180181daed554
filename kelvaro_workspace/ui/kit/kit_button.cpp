#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QPushButton>
#include <QStyle>

namespace dez {

namespace {
QString lookName(KitButtonLook look)
{
    switch (look) {
    case KitButtonLook::filled: return QStringLiteral("filled");
    case KitButtonLook::tonal: return QStringLiteral("tonal");
    case KitButtonLook::outlined: return QStringLiteral("outlined");
    case KitButtonLook::text: return QStringLiteral("text");
    case KitButtonLook::segment: return QStringLiteral("segment");
    case KitButtonLook::chip: return QStringLiteral("chip");
    }
    return {};
}
} // namespace

QPushButton *kitButton(const QString &text, KitButtonLook look, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    setKitButtonLook(button, look);
    return button;
}

void setKitButtonLook(QAbstractButton *button, KitButtonLook look)
{
    const QString name = lookName(look);
    if (button->property("dezButton").toString() == name)
        return;
    button->setProperty("dezButton", name);
    // The theme's rules match the property when the button is polished: one polished already
    // takes the new look only when styled again.
    if (button->testAttribute(Qt::WA_WState_Polished)) {
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
}

} // namespace dez
