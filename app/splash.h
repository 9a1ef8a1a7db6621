// The splash screen: shown during the start-up detection and by Help > About.
#pragma once

#include <QSplashScreen>
#include <QTimer>

namespace app {

class Splash : public QSplashScreen {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 3000;

    Splash();

    // The first text line under the picture ("Detecting Devices. Please wait...").
    void set_first_item(const QString& text);
    QString first_item() const { return first_item_; }
    // Closes the screen kTimeoutMs after this call.
    void close_at_timeout();

private:
    QString first_item_;
    QTimer timeout_;
};

}  // namespace app
