// A private session bus and a real notification server on it (dunst), which records every notice
// it is sent: what the tests of lumo's notices read back.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <string>
#include <vector>

#include <signal.h>

#include "tests/support/tempdir.h"

namespace lumo::testing {

// dbus-daemon with a configuration of its own: no service directories unless serviceDir is given,
// so that nothing starts on demand. It listens on a socket of its own, where a restart listens again.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& serviceDir = {}) {
        const std::string services = serviceDir.empty() ? "" : "<servicedir>" + serviceDir + "</servicedir>";
        writeFile(m_dir.file("bus.conf"),
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" +
                      m_dir.file("socket") + "</listen><auth>EXTERNAL</auth>" + services +
                      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        start();
    }
    ~PrivateBus() {
        if (m_daemon.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_daemon.processId()), SIGCONT);  // a test may have stopped it
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The daemon and its clients' connections gone at once, as when it crashes.
    void kill() {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    // A new daemon at the same socket, as when the session starts its bus again; false if it did not.
    bool restart() {
        kill();
        start();
        return !m_address.isEmpty();
    }

    // Empty when the daemon did not start. It names the daemon (its guid): a new one has another.
    const QString& address() const { return m_address; }
    // The bus as a session names it in DBUS_SESSION_BUS_ADDRESS: its socket, the same after a restart.
    QString sessionAddress() const {
        return QStringLiteral("unix:path=") + QString::fromStdString(m_dir.file("socket"));
    }
    qint64 pid() const { return m_daemon.processId(); }

    // A connection of the test's own, one per name and bus.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(m_address, name + u' ' + m_address);
    }

private:
    void start() {
        m_address.clear();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + QString::fromStdString(m_dir.file("bus.conf"))});
        if (m_daemon.waitForReadyRead(10000)) {
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        }
    }

    TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// What dunst was sent, as its rule's script saw it.
struct ReceivedNotice {
    QString appName;
    QString summary;
    QString body;
    QString icon;      // as sent: a name of the icon theme
    QString iconPath;  // the file dunst found for it
};

// dunst on bus, on the X display of the environment, with markup on or off (it lists body-markup
// only when on) and lumo's icons where it looks for icons.
class Dunst {
public:
    Dunst(const PrivateBus& bus, bool markup) {
        writeFile(m_dir.file("record"), "");
        writeFile(m_dir.file("record.sh"),
                  "#!/bin/sh\n"
                  "# dunst's arguments: app name, summary, body, icon, urgency\n"
                  "printf '%s\\0%s\\0%s\\0%s\\0%s\\0' \"$1\" \"$2\" \"$3\" \"$4\" "
                  "\"$DUNST_ICON_PATH\" >>'" +
                      m_dir.file("record") + "'\n");
        QFile::setPermissions(QString::fromStdString(m_dir.file("record.sh")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(m_dir.file("dunstrc"), std::string("[global]\n    markup = ") + (markup ? "full" : "no") +
                                             "\n    icon_path = " LUMO_ICON_DIR
                                             "\n"
                                             "[record]\n    summary = \"*\"\n    script = " +
                                             m_dir.file("record.sh") + "\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_dunst.setProcessEnvironment(environment);
        m_environment = environment;
        m_dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_dunst.start(QStringLiteral("dunst"),
                      {QStringLiteral("-conf"), QString::fromStdString(m_dir.file("dunstrc"))});
        m_bus = bus.connect(QStringLiteral("dunst watcher"));
    }
    ~Dunst() { stop(); }
    Dunst(const Dunst&) = delete;
    Dunst& operator=(const Dunst&) = delete;

    // Whether dunst holds the name of the notification server by now.
    bool waitForServer() {
        return QTest::qWaitFor([this] {
            return m_bus.interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                .value();
        });
    }

    void stop() {
        if (m_dunst.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_dunst.processId()), SIGCONT);  // a test may have stopped it
            m_dunst.terminate();
            m_dunst.waitForFinished();
        }
    }

    qint64 pid() const { return m_dunst.processId(); }

    // dunstctl's action on the newest notice: its default action, as a click on it.
    bool invokeAction() {
        QProcess dunstctl;
        dunstctl.setProcessEnvironment(m_environment);
        dunstctl.start(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")});
        return dunstctl.waitForFinished() && dunstctl.exitStatus() == QProcess::NormalExit &&
               dunstctl.exitCode() == 0;
    }

    std::vector<ReceivedNotice> received() const {
        const QList<QByteArray> fields =
            QByteArray::fromStdString(readFile(m_dir.file("record"))).split('\0');
        std::vector<ReceivedNotice> notices;
        for (qsizetype i = 0; i + 5 <= fields.size(); i += 5) {
            notices.push_back({QString::fromUtf8(fields[i]), QString::fromUtf8(fields[i + 1]),
                               QString::fromUtf8(fields[i + 2]), QString::fromUtf8(fields[i + 3]),
                               QString::fromUtf8(fields[i + 4])});
        }
        return notices;
    }

private:
    TempDir m_dir;
    QProcess m_dunst;
    QProcessEnvironment m_environment;
    QDBusConnection m_bus{QString()};
};

// Why a notification test cannot run here; empty when it can.
inline QString missingNotificationTools() {
    QStringList missing;
    for (const char* tool : {"dbus-daemon", "dunst", "dunstctl"}) {
        if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) {
            missing << QString::fromUtf8(tool);
        }
    }
    return missing.isEmpty() ? QString()
                             : QStringLiteral("missing: ") + missing.join(u' ') +
                                   QStringLiteral(" (scripts/install-deps.sh --test installs them)");
}

}  // namespace lumo::testing
