#pragma once

#include <QString>
#include <QtGlobal>

namespace dez {

// The value of one hexadecimal digit, or -1 for any other character.
int hexDigitValue(QChar c);

// A colour the chart engine keeps, stored as "#RRGGBB" or "#RRGGBBAA".
class NativeChartColor {
public:
    explicit NativeChartColor(QStringView text); // throws FormatError
    static bool valid(QStringView text);
    // Reads the CSS forms chart-settings templates carry: short hex, rgb()/rgba(), three names.
    static NativeChartColor fromCss(QStringView text); // throws FormatError

    int red() const { return m_red; }
    int green() const { return m_green; }
    int blue() const { return m_blue; }
    int alpha() const { return m_alpha; }

    QString rgb() const;   // "#rrggbb", alpha dropped
    QString css() const;   // rgb() when opaque, else "rgba(r, g, b, a)"
    quint32 argb() const { return quint32(m_alpha) << 24 | quint32(m_red) << 16 | quint32(m_green) << 8 | quint32(m_blue); }
    double opacity() const { return m_alpha / 255.0; }
    // This colour with its alpha replaced (not multiplied); throws FormatError outside 0 … 1.
    QString withOpacity(double opacity) const;

    friend bool operator==(const NativeChartColor &, const NativeChartColor &) = default;

private:
    NativeChartColor(int r, int g, int b, int a) : m_red(r), m_green(g), m_blue(b), m_alpha(a) {}
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_alpha = 255;
};

} // namespace dez
