#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QtGlobal>

#include <optional>

class QWidget;

namespace dez {

// The longest data text of one journal picture, its prefix included.
inline constexpr qsizetype kMostJournalPhotoChars = 300000;

// A chart screenshot for a journal entry: {"label": "Chart screenshot", "data": a data URL}.
// Throws FormatError when the bytes are neither JPEG nor PNG, or the data text is too long.
QJsonObject journalPhoto(const QByteArray &bytes);

// The journal pictures waiting to be taken into the next journal entry. Dropped whenever the
// session changes, so one member's pictures never reach another's entry.
class JournalPhotos {
public:
    static void clear();
    // Counted up by every clear(); a picture prepared under an older generation is not kept.
    static qint64 generation();
    // Asks the member for one picture with the run's image picker (fitted into 800 x 800 at
    // quality 55); none when the member cancels or the session changed meanwhile. Throws the
    // FormatError of journalPhoto, and the picker's own failures unchanged.
    static QCoro::Task<std::optional<QJsonObject>> pick(QWidget *context = nullptr);
};

} // namespace dez
