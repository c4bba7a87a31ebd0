// The lumo program as a shell or a session runs it: how it ends on a signal. It runs in a scratch
// working directory and is never asked to scan.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "history/history.h"
#include "tests/support/tempdir.h"

#include <csignal>

namespace lumo {
namespace {

// lumo with an environment of PATH and HOME and the variables ("NAME=value") alone.
struct LumoRun {
    LumoRun(const QStringList& arguments, const QStringList& variables) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        for (const QString& variable : variables) {
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(cwd.path().string()));
        process.start(QStringLiteral(LUMO_EXECUTABLE), arguments);
    }
    ~LumoRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString file(const char* name) const { return QString::fromStdString(cwd.file(name)); }
    QStringList filesLeft() const {
        return QDir(QString::fromStdString(cwd.path().string()))
            .entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // The window is up once its history is open, with both journals: the signals are caught from
    // before then.
    bool waitForWindow() {
        return QTest::qWaitFor(
            [&] {
                return QFile::exists(file(kHistoryFileName) + QStringLiteral("-wal")) &&
                       QFile::exists(file(kHistoryFileName) + QStringLiteral("-shm"));
            },
            10000);
    }
    void signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }

    testing::TempDir home;
    testing::TempDir cwd;  // 0700, so the history is kept
    QProcess process;
};

}  // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    // A session's end (SIGHUP), a service manager's stop (SIGTERM) or Ctrl+C in the shell (SIGINT)
    // closes the window as its close button does: the idle history is closed, its journal folded
    // back.
    void aSignalEndsTheWindowAsClosingItDoes_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void aSignalEndsTheWindowAsClosingItDoes() {
        QFETCH(int, number);
        LumoRun lumo({}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        QVERIFY(lumo.waitForWindow());
        lumo.signal(number);
        QVERIFY2(lumo.process.waitForFinished(3000), "still running 3 s after the signal");
        QCOMPARE(lumo.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumo.process.exitCode(), 0);
        QCOMPARE(lumo.filesLeft(), (QStringList{kHistoryFileName, "lumo.log"}));
        QVERIFY(History(lumo.cwd.file(kHistoryFileName)).isOn());
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::ProgramRunTest)
#include "programrun_test.moc"
