// The baseline of the start-up benchmark: a bare Qt Widgets window of the program's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setGeometry(10, 10, 1440, 900);
    window.show();
    return application.exec();
}
