// A window that stands for the one a photo is meant for: it says on its standard output when
// it is on screen ("exposed") and when it has the keyboard focus ("focused"), and at each Ctrl+V it
// says when the key came (the steady clock, in microseconds: "ctrl-v"), then writes the clipboard's
// PNG to the file it was given and says how many bytes it found ("pasted").
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

long long steady_micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Target : public QWidget {
public:
    explicit Target(QString out) : out_(std::move(out)) {
        setWindowTitle(QStringLiteral("zantrel-paste-target"));
        resize(400, 300);
        // The focus is reported once the window has it, and again if it comes back.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            // A desktop without a keyboard gives no focus: the window is on screen first.
            if (!exposed_ && windowHandle() && windowHandle()->isExposed()) {
                exposed_ = true;
                std::printf("exposed\n");
                std::fflush(stdout);
            }
            const bool active = isActiveWindow();
            if (active != active_) {
                active_ = active;
                std::printf("%s\n", active ? "focused" : "unfocused");
                std::fflush(stdout);
            }
        });
        poll->start(20);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_V || !(event->modifiers() & Qt::ControlModifier)) {
            std::printf("key %d %d\n", event->key(), static_cast<int>(event->modifiers()));
            std::fflush(stdout);
            return;
        }
        const long long at = steady_micros();
        std::printf("ctrl-v %lld\n", at);
        std::fflush(stdout);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        const QByteArray png = mime ? mime->data(QStringLiteral("image/png")) : QByteArray();
        QFile file(out_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(png);
        file.close();
        std::printf("pasted %lld\n", static_cast<long long>(png.size()));
        std::fflush(stdout);
    }

private:
    QString out_;
    bool active_ = false;
    bool exposed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    Target target(QString::fromLocal8Bit(argv[1]));
    target.show();
    target.activateWindow();
    return app.exec();
}
