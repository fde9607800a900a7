// The floor of the start figures in bench/figures: the least a Qt 6 Widgets program can do to
// show a window like Pocketglass's. A 1120 × 780 window with a dark fill and one line of Inter;
// at the end of its first paint it writes the moment (CLOCK_MONOTONIC, in ns) to the file
// FLOOR_STAMP_FILE names, then stays up until it is closed or terminated.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

class Floor : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x14, 0x15, 0x24));
        QFont font("Inter");
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(QColor(0xf3, 0xf4, 0xf8));
        p.drawText(QPointF(32, 48), "Plug in with USB, or connect on the Wi-Fi page.");
        p.end();
        if (stamped_) return;
        stamped_ = true;
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        if (const char* file = std::getenv("FLOOR_STAMP_FILE")) {
            QFile out(QString::fromLocal8Bit(file));
            if (out.open(QIODevice::WriteOnly))
                out.write(std::to_string(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())
                              .c_str());
        }
    }

private:
    bool stamped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Floor window;
    window.setWindowTitle("Floor");
    window.resize(1120, 780);
    window.show();
    return app.exec();
}
