// The lumo program as a shell or a session runs it: what it answers before it makes a window, and
// how it ends on a signal. It runs in a scratch working directory and is never asked to scan.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "history/history.h"
#include "tests/support/tempdir.h"

#include <csignal>

namespace lumo {
namespace {

// Four endings the test can expect: help text, a version line, a refusal for lack of a display, or
// a running window.
enum class Outcome { Help, Version, NoDisplay, Window };

}  // namespace
}  // namespace lumo

// QTest::addColumn<Outcome> needs the metatype, and the declaration must sit outside any
// namespace.
Q_DECLARE_METATYPE(lumo::Outcome)

namespace lumo {
namespace {

// lumo with an environment of PATH and HOME and the variables ("NAME=value") alone.
struct LumoRun {
    // The environment starts empty, so DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM from the test's
    // own environment never reach lumo. A row gets them only by naming them.
    LumoRun(const QStringList& arguments, const QStringList& variables) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        for (const QString& variable : variables) {
            // The name is split off at the first '=', and the value keeps everything after it.
            // "QT_QPA_PLATFORM=wayland;xcb" gives the value "wayland;xcb", and "DISPLAY=" sets
            // DISPLAY to empty rather than leaving it unset.
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(cwd.path().string()));
        // start does not block. Callers wait for the process to start or finish themselves.
        process.start(QStringLiteral(LUMO_EXECUTABLE), arguments);
    }
    // A process still running when a test ends, such as after a failed check, is killed and waited
    // for, so none outlives its test.
    ~LumoRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString file(const char* name) const { return QString::fromStdString(cwd.file(name)); }
    // Only files are listed, not directories, so any log or history file lumo writes shows up.
    QStringList filesLeft() const {
        return QDir(QString::fromStdString(cwd.path().string()))
            .entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // The window is up once its history is open, with both journals: the signals are caught from
    // before then.
    bool waitForWindow() {
        // Polls for up to 10 s for the history file's -wal and -shm journals. The first is checked
        // before the second.
        return QTest::qWaitFor(
            [&] {
                return QFile::exists(file(kHistoryFileName) + QStringLiteral("-wal")) &&
                       QFile::exists(file(kHistoryFileName) + QStringLiteral("-shm"));
            },
            10000);
    }
    // The signal is sent with kill to the process id QProcess reports.
    void signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }

    testing::TempDir home;
    testing::TempDir cwd;  // 0700, so the history is kept
    QProcess process;
};

}  // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    // With no variables, none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set. --version and
    // --help answer even then, -h counts after another argument, and a platform list counts as a
    // window when offscreen appears in it.
    void answersBeforeTheWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<Outcome>("outcome");
        const QStringList none;
        QTest::newRow("no display") << none << none << Outcome::NoDisplay;
        QTest::newRow("--version, no display") << QStringList{"--version"} << none << Outcome::Version;
        QTest::newRow("-V") << QStringList{"-V"} << none << Outcome::Version;
        QTest::newRow("--help, no display") << QStringList{"--help"} << none << Outcome::Help;
        QTest::newRow("-h after another argument")
            << QStringList{"--frobnicate", "-h"} << none << Outcome::Help;
        QTest::newRow("--version, offscreen")
            << QStringList{"--version"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << Outcome::Version;
        QTest::newRow("DISPLAY empty") << none << QStringList{"DISPLAY="} << Outcome::NoDisplay;
        QTest::newRow("WAYLAND_DISPLAY empty")
            << none << QStringList{"WAYLAND_DISPLAY="} << Outcome::NoDisplay;
        QTest::newRow("platform empty") << none << QStringList{"QT_QPA_PLATFORM="} << Outcome::NoDisplay;
        QTest::newRow("xcb") << none << QStringList{"QT_QPA_PLATFORM=xcb"} << Outcome::NoDisplay;
        QTest::newRow("wayland") << none << QStringList{"QT_QPA_PLATFORM=wayland"} << Outcome::NoDisplay;
        QTest::newRow("wayland-egl") << none << QStringList{"QT_QPA_PLATFORM=wayland-egl"}
                                     << Outcome::NoDisplay;
        QTest::newRow("wayland, then xcb")
            << none << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << Outcome::NoDisplay;
        QTest::newRow("-platform xcb over offscreen")
            << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"}
            << Outcome::NoDisplay;
        QTest::newRow("offscreen") << none << QStringList{"QT_QPA_PLATFORM=offscreen"} << Outcome::Window;
        QTest::newRow("minimal") << none << QStringList{"QT_QPA_PLATFORM=minimal"} << Outcome::Window;
        QTest::newRow("xcb, then offscreen")
            << none << QStringList{"QT_QPA_PLATFORM=xcb;offscreen"} << Outcome::Window;
        QTest::newRow("-platform offscreen")
            << QStringList{"-platform", "offscreen"} << none << Outcome::Window;
        QTest::newRow("--platform offscreen")
            << QStringList{"--platform", "offscreen"} << none << Outcome::Window;
        QTest::newRow("an unknown argument, ignored")
            << QStringList{"--frobnicate"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << Outcome::Window;
    }

    void answersBeforeTheWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(Outcome, outcome);
        LumoRun lumo(arguments, variables);
        QVERIFY(lumo.process.waitForStarted());
        // A window must come up and keep running until SIGTERM, then end normally with code 0. On
        // failure, the message shows lumo's stderr.
        if (outcome == Outcome::Window) {
            QVERIFY2(lumo.waitForWindow(), qPrintable(lumo.process.readAllStandardError()));
            QCOMPARE(lumo.process.state(), QProcess::Running);
            lumo.signal(SIGTERM);
            QVERIFY(lumo.process.waitForFinished(3000));
            QCOMPARE(lumo.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(lumo.process.exitCode(), 0);
            return;
        }
        // Every other outcome must end by itself within 10 s.
        QVERIFY(lumo.process.waitForFinished(10000));
        QCOMPARE(lumo.process.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(lumo.process.readAllStandardOutput());
        const QString err = QString::fromUtf8(lumo.process.readAllStandardError());
        QCOMPARE(lumo.filesLeft(), QStringList());  // not even a log: no window was started
        if (outcome == Outcome::NoDisplay) {
            // The refusal exits with 1, writes nothing to stdout, and writes exactly one line to
            // stderr, which names lumo-scan.
            QCOMPARE(lumo.process.exitCode(), 1);
            QCOMPARE(out, QString());
            QCOMPARE(err.count(QLatin1Char('\n')), 1);
            QVERIFY2(err.startsWith(QStringLiteral("lumo: no display")) &&
                         err.contains(QStringLiteral("lumo-scan")),
                     qPrintable(err));
            return;
        }
        // Version and help exit with 0 and write nothing to stderr.
        QCOMPARE(lumo.process.exitCode(), 0);
        QCOMPARE(err, QString());
        if (outcome == Outcome::Version) {
            QCOMPARE(out, QStringLiteral("lumo " LUMO_VERSION "\n"));
            return;
        }
        QVERIFY2(out.startsWith(QStringLiteral("Usage: lumo ")) && out.contains(QStringLiteral("lumo-scan")),
                 qPrintable(out));
        // Splitting on '\n' also yields one empty piece after the final newline. Counting it,
        // there may be at most 24 lines, each at most 100 characters.
        const QStringList lines = out.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() <= 24, "more than one screen");
        for (const QString& line : lines) {
            QVERIFY2(line.size() <= 100, qPrintable(line));
        }
    }

    // A session's end (SIGHUP), a service manager's stop (SIGTERM) or Ctrl+C in the shell (SIGINT)
    // closes the window as its close button does: the idle history is closed, its journal folded
    // back.
    void aSignalEndsTheWindowAsClosingItDoes_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // The window is up before the signal is sent, so the signal meets a started window.
    void aSignalEndsTheWindowAsClosingItDoes() {
        QFETCH(int, number);
        LumoRun lumo({}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        QVERIFY(lumo.waitForWindow());
        lumo.signal(number);
        QVERIFY2(lumo.process.waitForFinished(3000), "still running 3 s after the signal");
        QCOMPARE(lumo.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumo.process.exitCode(), 0);
        // Only the history file and the log remain: the -wal and -shm journals are gone.
        QCOMPARE(lumo.filesLeft(), (QStringList{kHistoryFileName, "lumo.log"}));
        // Reopening the history file afterwards must give isOn true.
        QVERIFY(History(lumo.cwd.file(kHistoryFileName)).isOn());
    }
};

}  // namespace lumo

// QTEST_MAIN builds the application object and runs each private slot in turn.
QTEST_MAIN(lumo::ProgramRunTest)
#include "programrun_test.moc"
