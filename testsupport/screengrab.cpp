// propfee-screengrab FILE.png: saves a picture of the whole screen of the
// X display in $DISPLAY (the walks through the program on a virtual desktop
// take their screenshots with it).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: propfee-screengrab FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "propfee-screengrab: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
