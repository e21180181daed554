#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace dez {

// Base of every failure the system raises: it carries the sentence a member may be shown.
// Header-only, in the ground layer, so the platform can raise failures as every layer above it does.
class Failure : public std::exception {
public:
    explicit Failure(QString sentence)
        : m_sentence(std::move(sentence))
        , m_utf8(m_sentence.toUtf8())
    {
    }
    const QString &sentence() const { return m_sentence; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_sentence;
    QByteArray m_utf8;
};

// Data that does not have the expected form (a stored file, an answer, a setting).
class FormatError : public Failure {
public:
    using Failure::Failure;
};

// An operation asked of an object in a state that does not allow it.
class StateError : public Failure {
public:
    using Failure::Failure;
};

// The sentence of a caught failure: a Failure's own, else the exception's text.
inline QString failureSentence(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &known) {
        return known.sentence();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    }
}

} // namespace dez
