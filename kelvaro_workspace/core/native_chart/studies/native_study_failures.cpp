/*
 * Builds refused-argument failures from a message or a named value: the base gets its finished
 * sentence, such as "Invalid argument (length): 2.5", before the argument is moved into its
 * member, so neither constructor reads a moved-from string.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <QLocale>

namespace dez::chart {

namespace {
QString namedSentence(const QString &name, double value)
{
    return QStringLiteral("Invalid argument (") + name + QStringLiteral("): ")
        + QString::number(value, 'g', QLocale::FloatingPointShortest);
}
} // namespace

NativeStudyArgumentError::NativeStudyArgumentError(QString message)
    : Failure(message)
    , m_message(std::move(message))
{
}

NativeStudyArgumentError::NativeStudyArgumentError(QString name, double value)
    : Failure(namedSentence(name, value))
    , m_name(std::move(name))
    , m_value(value)
{
}

} // namespace dez::chart
