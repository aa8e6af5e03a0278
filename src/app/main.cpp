#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Nuravo");
    QApplication::setApplicationName("Nuravo");
    QLabel window(QStringLiteral("نورافو — Nuravo"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
