// A stand-in Kinect Studio for the start tests: its window, and a connection
// dialog that closes only at the POSTURION_TEST_STUDIO_ENTERS-th Enter (1
// when unset). Each Enter it takes appends a line to POSTURION_TEST_STUDIO_LOG.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class ConnectDialog : public QDialog {
public:
    ConnectDialog(int enters, QWidget* parent) : QDialog(parent), enters_(enters) {
        setWindowTitle(QStringLiteral("Connect to a Kinect App & Sensor"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Press Enter to connect"), this));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return;
        QFile log(qEnvironmentVariable("POSTURION_TEST_STUDIO_LOG"));
        if (!log.fileName().isEmpty() && log.open(QIODevice::Append))
            log.write("enter\n");
        if (++taken_ >= enters_)
            accept();
    }

private:
    int enters_;
    int taken_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int enters = qEnvironmentVariableIsSet("POSTURION_TEST_STUDIO_ENTERS")
                           ? qEnvironmentVariableIntValue("POSTURION_TEST_STUDIO_ENTERS")
                           : 1;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kinect Studio"));
    window.setCentralWidget(new QLabel(QStringLiteral("Test studio"), &window));
    window.resize(320, 200);
    window.show();
    auto* dialog = new ConnectDialog(enters, &window);
    QTimer::singleShot(0, dialog, &QDialog::open);
    return QApplication::exec();
}
