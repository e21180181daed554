#pragma once

#include "app/dez_engine.h"

#include <QByteArrayList>
#include <QString>

#include <memory>

namespace dez {

// The program's arguments after its name, as UTF-8 texts in their order; one that is not valid
// UTF-8 becomes an empty text and keeps its place.
QByteArrayList commandLineArguments(int argc, const char *const *argv);

// The "data" folder beside the program whose path is given: the path's parent joined with "data".
QString dataFolderOf(const QString &programPath);

// Loads "app.so" from the project's data folder and starts the application with the project's
// arguments; none (and a line on standard error) when it cannot be loaded or refuses to start.
std::unique_ptr<DezEngine> loadApplication(const EngineProject &project, const QByteArrayList &arguments);

} // namespace dez
