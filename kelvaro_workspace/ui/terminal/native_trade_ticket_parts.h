/*
 * Small builders turn labels and JSON values into the widgets of the ticket, mostly without a
 * parent; a widget belongs to the form once the caller adds it to a layout. The builders rest on
 * each other: sideButton() and segmented() start from makeButton(), lossLine() from line(), and
 * protection() from text(). The unnamed namespace gives each source file that includes this its
 * own copy, so the names do not clash at link time.
 */
#pragma once

// What the files of the trade ticket share: its glyphs and the small builders of its rows and
// buttons. Only those files include it.

#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace dez {

namespace {

const QString kDot = QStringLiteral(" · ");

constexpr char32_t kAccountGlyph = 0xE84F;  // Material "account_balance"
constexpr char32_t kLiveGlyph = 0xE1B8;     // Material "signal_cellular_alt"
constexpr char32_t kMoreGlyph = 0xE5D4;     // Material "more_vert"
constexpr char32_t kSettingsGlyph = 0xE8B8; // Material "settings"

// Strict on type: a missing key, null, 1 or the string "true" all give false, so a flag counts as
// set only when it is a real JSON true.
inline bool isTrue(const QJsonObject &map, const QString &key)
{
    return map.value(key) == QJsonValue(true);
}

inline QString text(const QJsonValue &value)
{
    return ticketText(value);
}

inline QString caps(const QString &value)
{
    return value.toUpper();
}

// Without a look the caller draws the button itself.
inline QPushButton *makeButton(const QString &label, const QString &name, std::optional<KitButtonLook> look,
                               QWidget *parent = nullptr)
{
    auto *b = new QPushButton(literalLabel(label), parent);
    b->setObjectName(name);
    if (look)
        setKitButtonLook(b, *look);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

inline QPushButton *sideButton(const QString &label, const QString &name, quint32 colour, const QString &price = {})
{
    // A price becomes a second line in the label, and the minimum height grows from 48 to 58 to
    // hold it.
    auto *b = makeButton(price.isEmpty() ? label : label + u'\n' + price, name, std::nullopt);
    b->setMinimumHeight(price.isEmpty() ? 48 : 58);
    // 0xFFC23B58 gives "#c23b58" for the normal state. The disabled colour needs HexArgb, because
    // plain name() drops the alpha and the button would not look faded.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;font-size:16px;"
                                    "font-weight:700;padding:8px;}QPushButton:disabled{background:%2;}")
                         .arg(argb(colour).name(), withOpacity(argb(colour), 0.35).name(QColor::HexArgb)));
    return b;
}

inline DezText *line(const QString &value, TextRole role = TextRole::bodyMedium, const QString &name = {})
{
    auto *t = new DezText(value, role);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

inline DezText *lossLine(QWidget *context, const QString &value, const QString &name)
{
    DezText *t = line(value, TextRole::bodyMedium, name);
    t->setColour(dezTone(context, argb(tone::lossRed)));
    t->setAccessibleDescription(QStringLiteral("live"));
    return t;
}

inline QWidget *box(QList<QWidget *> children, int spacing = 8, bool horizontal = false)
{
    // The list was passed by value, so the caller's own list keeps its null entries.
    children.removeAll(nullptr); // a part the form does not show this time
    return horizontal ? kitRow(children, spacing) : kitColumn(children, spacing);
}

// A two-part switch: the chosen part is filled.
inline QWidget *segmented(const QList<QPair<QString, QString>> &parts, const QString &chosen, bool enabled, const QString &name,
                   std::function<void(QString)> onChoose)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto &[label, value] : parts) {
        // The button name joins both parts: "ticket-side" with value "sell" gives
        // "ticket-side-sell".
        auto *b = makeButton(label, name + u'-' + value, KitButtonLook::segment);
        b->setCheckable(true);
        // If chosen matches no value, no part is filled.
        b->setChecked(value == chosen);
        b->setEnabled(enabled);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #8894A8;padding:6px 10px;}"
                                        "QPushButton:checked{background:#2864ED;color:white;border-color:#2864ED;}"));
        const QString v = value;
        QObject::connect(b, &QPushButton::clicked, w, [onChoose, v, b, chosen] {
            // Qt toggles a checkable button before it emits clicked, so this takes the toggle
            // back. With "sell" chosen, a click on Buy is undone here and then reported as "buy".
            // A click on the chosen part is reported too. onChoose() comes last, as it may lead to
            // a new form, and b is not used after it.
            b->setChecked(v == chosen); // the state decides; the redraw shows it
            onChoose(v);
        });
        row->addWidget(b, 1);
    }
    return w;
}

// An endless thin bar while the broker answers.
inline QProgressBar *busyBar()
{
    auto *bar = new QProgressBar;
    // With minimum and maximum both 0, QProgressBar shows a moving busy indicator instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setMaximumHeight(4);
    bar->setTextVisible(false);
    return bar;
}

// A tool button that opens its menu at once; the caller fills the menu.
inline QToolButton *menuButton(QWidget *context, char32_t glyph, int size, const QString &name, const QString &tip)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(tip);
    // The icon takes the theme's text colour at this moment; a later theme change needs a new
    // icon.
    b->setIcon(glyphIcon(glyph, size, dezThemeOf(context).textColour(), IconFont::material));
    b->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the button is made the menu's parent and deletes it
    // with itself.
    b->setMenu(new QMenu(b));
    return b;
}

inline QString protection(const QJsonValue &stop, const QJsonValue &target)
{
    return QStringLiteral("SL ") + text(stop) + QStringLiteral(" · TP ") + text(target);
}

} // namespace

} // namespace dez
