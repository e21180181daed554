/*
 * Converts colour text into red, green, blue and alpha channels from 0 to 255, and back into hex
 * or CSS text. The constructor takes strict #RRGGBB or #RRGGBBAA, while fromCss() accepts looser
 * CSS notations and reduces them to that form before constructing. Text that fits neither raises a
 * FormatError.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace dez {

// Returns -1 for anything but an ASCII hex digit, which hexText() uses as its test. Both letter
// cases are accepted.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

namespace {

bool hexText(QStringView text)
{
    // The length is tested first, so an empty text is refused before its first character is read.
    if ((text.size() != 7 && text.size() != 9) || text[0] != u'#')
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (hexDigitValue(text[i]) < 0)
            return false;
    }
    return true;
}

QString hexPair(int value)
{
    // Zero-filled to two lower-case digits, so 5 gives 05. The width is a minimum, so the value
    // has to stay within 0 to 255.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// A real as the template CSS writes it: read after removing every "%".
std::optional<double> realPart(QString part)
{
    part.remove(u'%');
    bool ok = false;
    const double v = part.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

NativeChartColor::NativeChartColor(QStringView text)
{
    if (!hexText(text))
        throw FormatError(QStringLiteral("Use #RRGGBB or #RRGGBBAA."));
    // No digit check is needed here because hexText() has passed. In #ff000080 the alpha pair
    // gives 8 * 16 + 0 = 128.
    auto pair = [&](int at) { return hexDigitValue(text[at]) * 16 + hexDigitValue(text[at + 1]); };
    m_red = pair(1);
    m_green = pair(3);
    m_blue = pair(5);
    m_alpha = text.size() == 9 ? pair(7) : 255;
}

bool NativeChartColor::valid(QStringView text)
{
    return hexText(text);
}

QString NativeChartColor::rgb() const
{
    return u'#' + hexPair(m_red) + hexPair(m_green) + hexPair(m_blue);
}

QString NativeChartColor::css() const
{
    if (m_alpha == 255)
        return rgb();
    // Six decimals with trailing zeros cut: alpha 51 prints as 0.200000 and becomes 0.2, while
    // alpha 0 becomes 0. after the loop and 0 once the point is dropped.
    QString a = QString::number(m_alpha / 255.0, 'f', 6);
    while (a.endsWith(u'0'))
        a.chop(1);
    if (a.endsWith(u'.'))
        a.chop(1);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(m_red).arg(m_green).arg(m_blue).arg(a);
}

// Replaces the colour's own alpha and does not multiply with it.
QString NativeChartColor::withOpacity(double opacity) const
{
    if (!std::isfinite(opacity) || opacity < 0 || opacity > 1)
        throw FormatError(QStringLiteral("Color opacity must be between 0 and 1."));
    // 0.5 * 255 = 127.5 rounds to 128, written as 80. An opacity that rounds to 255 gives the
    // short form without alpha.
    const int alpha = int(std::lround(opacity * 255));
    return alpha == 255 ? rgb() : rgb() + hexPair(alpha);
}

NativeChartColor NativeChartColor::fromCss(QStringView input)
{
    // Lower-casing first lets the names and patterns below be written in one case.
    QString text = input.trimmed().toString().toLower();
    if (text == u"transparent")
        text = QStringLiteral("#00000000");
    else if (text == u"black")
        text = QStringLiteral("#000000");
    else if (text == u"white")
        text = QStringLiteral("#ffffff");
    static const QRegularExpression shortHex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-f]{3,4}")));
    if (shortHex.match(text).hasMatch()) {
        QString expanded(1, u'#');
        // Doubles each digit, so #1a2 becomes #11aa22 and a fourth digit becomes the alpha pair.
        for (qsizetype i = 1; i < text.size(); ++i)
            expanded += QString(2, text[i]);
        text = expanded;
    }
    if (hexText(text))
        return NativeChartColor(text);

    static const QRegularExpression notation(QRegularExpression::anchoredPattern(QStringLiteral("rgba?\\((.*)\\)")));
    const auto match = notation.match(text);
    if (!match.hasMatch())
        throw FormatError(QStringLiteral("Unsupported chart CSS color."));
    QString inner = match.captured(1);
    // Commas and the slash become spaces, so rgba(1, 2, 3, 0.5) and rgb(1 2 3 / 50%) split into
    // the same four parts.
    inner.replace(u',', u' ').replace(u'/', u' ');
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = inner.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (parts.size() != 3 && parts.size() != 4)
        throw FormatError(QStringLiteral("Invalid RGB chart color."));

    double opacity = 1;
    if (parts.size() == 4) {
        const auto v = realPart(parts[3]);
        if (!v || !std::isfinite(*v))
            throw FormatError(QStringLiteral("Invalid color opacity."));
        // 50% and 0.5 both give 0.5; the range check follows the division, so it covers both
        // forms.
        opacity = parts[3].endsWith(u'%') ? *v / 100 : *v;
        if (opacity < 0 || opacity > 1)
            throw FormatError(QStringLiteral("Invalid color opacity."));
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const bool percent = parts[i].endsWith(u'%');
        const auto v = realPart(parts[i]);
        if (!v || !std::isfinite(*v) || *v < 0 || *v > (percent ? 100 : 255))
            throw FormatError(QStringLiteral("Invalid RGB channel."));
        // Percentages scale to 255, so 50% is 127.5 and rounds to 128. The range check above keeps
        // the result within a channel.
        channels[i] = int(std::lround(percent ? *v * 255 / 100 : *v));
    }
    const NativeChartColor opaque(channels[0], channels[1], channels[2], 255);
    // Going through withOpacity() applies the same alpha rounding as elsewhere; its hex text is
    // then parsed by the constructor.
    return NativeChartColor(opaque.withOpacity(opacity));
}

} // namespace dez
