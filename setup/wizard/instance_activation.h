// How a second start of the installer finds the running one and asks it
// to come to the front. The running wizard listens on a local socket
// whose name comes from the machine root and the wizard's window class
// name ("<program> Installer Program"), so runs on different roots never
// meet; the socket lives in the user's runtime directory, is open to its
// owner only, and each side checks that the other runs as the same user.
// A second instance meets the first only while the first holds the
// single-instance lock, so a socket left by a crashed run is simply
// replaced by the next one that listens.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;

// The socket's full path for a window class name on the current root.
QString ActivationSocketName(const std::string& windowClassName);

// Asks the running instance to come to the front; true when it answered.
// Needs no Qt application object.
bool ActivateRunningInstance(const std::string& windowClassName);

// The running instance's side: calls `activate` on the GUI thread for each
// request of a second instance of the same user.
class CInstanceActivationServer : public QObject {
    Q_OBJECT
public:
    CInstanceActivationServer(const std::string& windowClassName, std::function<void()> activate);
    ~CInstanceActivationServer() override;

    bool Listening() const;

private:
    void Answer();

    QLocalServer* server_;
    std::function<void()> activate_;
};
