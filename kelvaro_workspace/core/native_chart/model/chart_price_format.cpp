/*
 * Turns prices into display text using decimal digit strings instead of floating-point arithmetic,
 * and translates precision keys to and from their minimum-tick form. A key is first parsed into a
 * default, decimal or fraction precision, and keys that do not parse are refused. Formatting takes
 * the shortest digits of the price, scales them by a power of ten or by the denominator, rounds to
 * a whole number and then places the point or apostrophe. The sign is added last, because the
 * digit helpers work on magnitudes.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <charconv>
#include <cmath>
#include <string>

namespace dez {

namespace {

constexpr int kMaxDecimals = 15;
// Both the accepted denominators and their order in the settings table.
constexpr int kFractions[] = {2, 4, 8, 16, 32, 64, 128, 320};

struct Precision {
    enum Kind { Default, Decimals, Fraction } kind = Default;
    int value = 0; // decimals, or the fraction's denominator
};

// Compares with the canonical spelling of each number, so "02" and "1/02" are refused. Zero
// decimals is spelled "integer"; "0" is not a key.
std::optional<Precision> parseKey(QStringView key)
{
    if (key == u"default")
        return Precision{Precision::Default, 0};
    if (key == u"integer")
        return Precision{Precision::Decimals, 0};
    if (key.startsWith(u"1/")) {
        for (int n : kFractions) {
            if (key.mid(2) == QString::number(n))
                return Precision{Precision::Fraction, n};
        }
        return std::nullopt;
    }
    for (int k = 1; k <= kMaxDecimals; ++k) {
        if (key == QString::number(k))
            return Precision{Precision::Decimals, k};
    }
    return std::nullopt;
}

// Digit-string arithmetic on non-negative integers written without leading zeros ("0" for zero):
// the shortest decimal form of a double may scale to hundreds of digits (1e300 with 15 decimals).

std::string multiplySmall(const std::string &digits, int factor)
{
    // Multiplies from the last digit with a carry. "12" times 32: 2 gives 64, so write 4 and carry
    // 6; 1 gives 38, so write 8 and carry 3; the loop below puts the 3 in front, making "384".
    std::string out(digits.size(), '0');
    int carry = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        const int v = (digits[i] - '0') * factor + carry;
        out[i] = char('0' + v % 10);
        carry = v / 10;
    }
    while (carry > 0) {
        out.insert(out.begin(), char('0' + carry % 10));
        carry /= 10;
    }
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : out.substr(first);
}

// "199" becomes "200"; with nines alone, "999" turns to "000" and gains a leading 1.
std::string incremented(std::string digits)
{
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return '1' + digits;
}

// Rounds digits × 10^exponent to a whole number, halves up.
std::string roundScaled(const std::string &digits, int exponent)
{
    // Returned early, as appending zeros to "0" would break the rule against leading zeros.
    if (digits == "0")
        return digits;
    if (exponent >= 0)
        return digits + std::string(size_t(exponent), '0');
    const size_t dropped = size_t(-exponent);
    if (dropped > digits.size())
        return "0"; // below a tenth
    // At least one digit is dropped here, so digits[kept] exists and alone decides the rounding.
    // "1005" with exponent -1 keeps "100", sees 5 and gives "101"; "5" with exponent -1 keeps
    // nothing and gives "1".
    const size_t kept = digits.size() - dropped;
    std::string whole = kept == 0 ? std::string("0") : digits.substr(0, kept);
    if (digits[kept] >= '5')
        whole = whole == "0" ? std::string("1") : incremented(whole);
    return whole;
}

// Long division by a small divisor: quotient digits and the remainder.
std::pair<std::string, int> divideSmall(const std::string &digits, int divisor)
{
    // The remainder stays below the divisor, so each step yields one quotient digit. "3237" by 32
    // gives "0101" with remainder 5, trimmed to "101".
    std::string quotient;
    int remainder = 0;
    for (char c : digits) {
        const int v = remainder * 10 + (c - '0');
        quotient += char('0' + v / divisor);
        remainder = v % divisor;
    }
    const auto first = quotient.find_first_not_of('0');
    return {first == std::string::npos ? std::string("0") : quotient.substr(first), remainder};
}

// |x| as digits × 10^exponent, from the shortest digits that read back as x.
std::pair<std::string, int> exactDecimal(double x)
{
    // The shortest scientific form of a double takes at most 24 characters, so the buffer cannot
    // run out.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const auto e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return {"0", 0};
    // The exponent drops by the number of digits after the point: 1.005e+00 becomes "1005" with
    // exponent -3.
    return {digits.substr(first), exponent - int(digits.size() - 1)};
}

QString latin(const std::string &s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

} // namespace

const QList<NativeChartPrecision> &nativeChartPrecisions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<NativeChartPrecision> table = [] {
        QList<NativeChartPrecision> t;
        t.append({QStringLiteral("default"), QStringLiteral("Default")});
        t.append({QStringLiteral("integer"), QStringLiteral("Integer")});
        t.append({QStringLiteral("1"), QStringLiteral("1 decimal")});
        for (int k = 2; k <= kMaxDecimals; ++k)
            t.append({QString::number(k), QString::number(k) + QStringLiteral(" decimals")});
        for (int n : kFractions) {
            const QString key = QStringLiteral("1/") + QString::number(n);
            t.append({key, key});
        }
        return t;
    }();
    return table;
}

bool nativeChartPrecisionSupported(QStringView key)
{
    return parseKey(key).has_value();
}

QString nativeChartFormatPrice(int digits, QStringView key, double price)
{
    const auto precision = parseKey(key);
    // The range of digits is checked even when the key sets its own number of decimals. "default"
    // can show 16 decimals, one more than the largest numeric key.
    if (!precision || digits < 0 || digits > 16)
        throw FormatError(QStringLiteral("Choose a supported display precision."));
    // Must precede exactDecimal(), which expects an exponent in the text and finds none for
    // infinity or NaN.
    if (!std::isfinite(price))
        return QStringLiteral("\u2014");
    const auto [n, exponent] = exactDecimal(price);
    std::string text;
    bool zero = false;
    if (precision->kind == Precision::Fraction) {
        const int denominator = precision->value;
        // Counts the price in fraction units before rounding. For 101.15625 in 1/32, 10115625
        // times 32 scaled by 10^-5 is 3237, which divides into 101 and 5, shown as 101'05.
        const std::string s = roundScaled(multiplySmall(n, denominator), exponent);
        zero = s == "0";
        const auto [whole, part] = divideSmall(s, denominator);
        const std::string partText = std::to_string(part);
        // The largest remainder sets the width: 31 needs two digits, 319 needs three.
        const size_t width = std::to_string(denominator - 1).size();
        text = whole + '\'' + std::string(width > partText.size() ? width - partText.size() : 0, '0') + partText;
    } else {
        const int k = precision->kind == Precision::Default ? digits : precision->value;
        // Adding k to the exponent multiplies by 10^k, so the last digit kept is the last one
        // shown.
        std::string s = roundScaled(n, exponent + k);
        zero = s == "0";
        // Leaves at least one digit before the point: 0.5 with three decimals is "500", padded to
        // "0500" and shown as 0.500.
        if (s.size() < size_t(k) + 1)
            s.insert(0, size_t(k) + 1 - s.size(), '0');
        if (k > 0)
            s.insert(s.size() - size_t(k), 1, '.');
        text = std::move(s);
    }
    // Uses the rounded value, so -0.004 at two decimals reads 0.00 without a sign.
    if (price < 0 && !zero)
        text.insert(text.begin(), '-');
    return latin(text);
}

// The first part is the number of ticks in one unit, and the last tells fractions from decimals:
// "1/32" gives "32,1,true" and "integer" gives "1,1,false".
QString nativeChartPrecisionMinTick(QStringView key)
{
    const auto precision = parseKey(key);
    if (!precision)
        throw FormatError(QStringLiteral("Unknown chart precision."));
    switch (precision->kind) {
    case Precision::Default:
        return QStringLiteral("default");
    case Precision::Fraction:
        return QString::number(precision->value) + QStringLiteral(",1,true");
    case Precision::Decimals:
        break;
    }
    return QStringLiteral("1") + QString(precision->value, u'0') + QStringLiteral(",1,false");
}

std::optional<QString> nativeChartPrecisionFromMinTick(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text == u"default")
        return text;
    const QStringList parts = text.split(u',');
    if (parts.size() != 3 || parts[1] != u"1")
        return std::nullopt;
    if (parts[2] == u"true") {
        // Going through parseKey() limits the denominators to the supported ones.
        const QString key = QStringLiteral("1/") + parts[0];
        const auto precision = parseKey(key);
        if (precision && precision->kind == Precision::Fraction)
            return key;
        return std::nullopt;
    }
    if (parts[2] == u"false") {
        // Compares text, not numbers, so "0100" does not pass for "100". A bare "1" is k = 0, the
        // integer key.
        for (int k = 0; k <= kMaxDecimals; ++k) {
            if (parts[0] == QStringLiteral("1") + QString(k, u'0'))
                return k == 0 ? QStringLiteral("integer") : QString::number(k);
        }
    }
    return std::nullopt;
}

} // namespace dez
