// Takes the picture of the kit page for docs/screens (run by scripts/screens, offscreen).
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/screens/kit_screen_page.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: dez_kit_screen <output.png>\n";
        return 2;
    }
    const QStringList missing = dez::loadDezFonts();
    for (const QString &file : missing)
        QTextStream(stderr) << "font not loaded: " << file << '\n';
    QWidget *page = dez::buildKitScreenPage();
    page->show();
    // Let the entrance animations (200 ms) settle before the picture is taken.
    QEventLoop settle;
    QTimer::singleShot(400, &settle, &QEventLoop::quit);
    settle.exec();
    const bool saved = page->grab().save(QString::fromLocal8Bit(argv[1]));
    delete page;
    return saved && missing.isEmpty() ? 0 : 1;
}
