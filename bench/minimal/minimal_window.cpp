// The floor the program's start-up is compared with: the smallest Qt Widgets
// program with a main window, shown, and its event loop.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fenêtre minimale"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
