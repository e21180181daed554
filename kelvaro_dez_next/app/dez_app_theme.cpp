/*
 * Builds the application's light theme once and derives from it a Qt style sheet for text fields,
 * buttons and dividers. Installing sets the theme on a host widget first, then the sheet, which
 * also reaches the host's descendants.
 */
#include "kelvaro_dez_next/app/dez_app_theme.h"

#include <QWidget>

namespace dez {

namespace {

// Writes the channels as 0 to 255 and the alpha as a fraction with three decimals, so opaque black
// becomes rgba(0,0,0,1.000).
QString css(QColor c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace

const DezTheme &dezAppTheme()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const DezTheme theme = [] {
        DezTheme t;
        t.dark = false;
        t.density = DezDensity::desktop;
        t.scheme = materialSchemeFromSeed(false);
        t.pageBackground = QColor(Qt::transparent);
        // The sheet below writes its 10px corners out itself, so a new radius here must be changed
        // there too.
        t.controlRadius = 10;
        return t;
    }();
    return theme;
}

QString dezAppStyleSheet()
{
    const DezTheme &theme = dezAppTheme();
    const QString text = css(theme.textColour());
    const QString primary = css(theme.primary());
    // The two faint colours mark disabled controls: 12% for fills and outlines, 38% for text.
    const QString faintFill = css(withOpacity(theme.textColour(), 0.12));
    const QString faintText = css(withOpacity(theme.textColour(), 0.38));
    // Each block fills its own placeholders before it is appended, so %1 starts afresh in every
    // block.
    QString sheet;
    sheet += QStringLiteral("QWidget { font-family: \"%1\"; }\n").arg(textFontFamily());
    // Text fields: filled, with the same fine outline whether idle or enabled; the focus ring is
    // the primary colour, two pixels, inside the same outer size.
    sheet += QStringLiteral(
                 "QLineEdit, QPlainTextEdit, QTextEdit { background: #F5F7FD; border: 1px solid #DCE2EF; "
                 "border-radius: 10px; padding: 17px; color: %1; font-size: 14px; }\n"
                 "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %2; padding: 16px; }\n"
                 "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %3; }\n")
                 .arg(text, primary, faintText);
    // Buttons: at least 44 by 44 with 18 by 13 of padding (sizes here are of the content box).
    sheet += QStringLiteral(
                 "QPushButton[dezButton=\"filled\"] { background: #2864ED; color: white; border: none; "
                 "border-radius: 10px; padding: 13px 18px; min-width: 8px; min-height: 18px; "
                 "font-size: 14px; font-weight: 500; }\n"
                 "QPushButton[dezButton=\"filled\"]:disabled { background: %1; color: %2; }\n"
                 "QPushButton[dezButton=\"outlined\"] { background: transparent; color: #2864ED; "
                 "border: 1px solid #CEDAEF; border-radius: 10px; padding: 12px 17px; min-width: 8px; "
                 "min-height: 18px; font-size: 14px; font-weight: 500; }\n"
                 "QPushButton[dezButton=\"outlined\"]:disabled { color: %2; border-color: %1; }\n"
                 "QPushButton[dezButton=\"text\"] { background: transparent; color: %3; border: none; "
                 "border-radius: 10px; padding: 10px 12px; min-height: 20px; font-size: 14px; font-weight: 500; }\n"
                 "QPushButton[dezButton=\"text\"]:disabled { color: %2; }\n"
                 "QPushButton:hover[dezButton=\"outlined\"], QPushButton:hover[dezButton=\"text\"] { background: %4; }\n")
                 .arg(faintFill, faintText, primary, css(withOpacity(theme.primary(), 0.08)));
    // Equal minimum and maximum heights hold the line at one pixel whatever the layout offers.
    sheet += QStringLiteral(
        "QFrame[dezDivider=\"true\"] { background: #E4E8EE; border: none; max-height: 1px; min-height: 1px; }\n");
    sheet += scrollGroundRules();
    return sheet;
}

void installDezAppTheme(QWidget *host)
{
    installDezTheme(host, dezAppTheme());
    // Replaces any style sheet the host already had; the host must not be null.
    host->setStyleSheet(dezAppStyleSheet());
}

} // namespace dez
