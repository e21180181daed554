/*
 * Settles the origin from the environment first, then decodes the runner's arguments and builds
 * the engine on them; without an origin it prints the sentence and gives null.
 */
#include "app/app_engine.h"

#include "platform/dez_origin.h"

#include <cstdio>

// The application library's one export: the runner calls it once, with the UTF-8 arguments.
extern "C" Q_DECL_EXPORT dez::DezEngine *kelvaro_app_main(const char *dataFolder, int argumentCount,
                                                         const char *const *arguments)
{
    QString sentence;
    const auto origin = dez::DezOrigin::fromEnvironment(&sentence);
    if (!origin) {
        std::fprintf(stderr, "%s\n", qPrintable(sentence));
        return nullptr;
    }
    dez::DezOrigin::set(*origin);

    dez::EngineProject project;
    // A null or empty folder becomes an empty string, for which AppEngine sets no assets folder or
    // module paths.
    project.dataFolder = QString::fromUtf8(dataFolder);
    for (int i = 0; i < argumentCount; ++i)
        project.arguments.append(QString::fromUtf8(arguments[i]));
    return new dez::AppEngine(std::move(project));
}
