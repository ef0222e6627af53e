// The peer of the start-up benchmark: a Qt Widgets program that shows one
// window of a wizard page's size with a label and a button, and writes
// "shown" to the file its argument names once the window has been painted;
// then it waits to be ended.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
public:
    explicit Window(QString marker) : marker_(std::move(marker)) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (painted_)
            return;
        painted_ = true;
        // After the children have been painted too.
        QTimer::singleShot(0, [this]() {
            QFile file(marker_);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write("shown\n");
        });
    }

private:
    QString marker_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    Window window(QString::fromLocal8Bit(argv[1]));
    window.resize(600, 420);
    auto* label = new QLabel(QStringLiteral("Welcome"), &window);
    label->move(20, 80);
    auto* button = new QPushButton(QStringLiteral("Next >"), &window);
    button->setGeometry(390, 382, 90, 26);
    window.show();
    return QApplication::exec();
}
