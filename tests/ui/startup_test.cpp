/*
 * Tests how the program starts: the window built from a stubbed interface list, the application's
 * identity, remarks loaded from the working directory, the error dialog when no interface is
 * usable, Qt's own translations, and where log messages and logging failures go. withInterfaces
 * replaces interface discovery, so no test depends on the machine's network. Each test runs inside
 * InTempDir, so lumo.log and device_remarks.json are created in a fresh directory. One test starts
 * the real executable against an unreachable display and reads its standard error and log.
 */
#include <QComboBox>
#include <QImage>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "app/logsetup.h"
#include "app/startup.h"
#include "app/translations.h"
#include "logging/logger.h"
#include "store/remarkfile.h"
#include "tests/support/tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

// The lambda captures the three values by copy, so the seams stay usable after this function
// returns.
StartupSeams withInterfaces(std::vector<std::string> names, std::map<std::string, std::string> subnets,
                            std::string error = {}) {
    StartupSeams seams;
    seams.listInterfaces = [=] { return Interfaces{names, subnets, error}; };
    seams.scan.lookUpNames = nullptr;  // nothing here looks names up
    return seams;
}

// Both entries share the interface veth0 but differ in address and prefix. This lets a test see
// that a new choice changes the prefix while the interface name stays the same.
StartupSeams twoInterfaces() {
    return withInterfaces({"veth0 (198.51.100.1)", "veth0 (10.0.0.5)"},
                          {{"veth0 (198.51.100.1)", "198.51.100."}, {"veth0 (10.0.0.5)", "10.0.0."}});
}

// The first line setUpLogging says on standard output; empty when it says nothing.
QString whatLoggingSays() {
    // setUpLogging writes its complaint to the given stream. Rewinding lets fgets read back the
    // first line, at most 255 bytes with its newline. A null QString means setUpLogging wrote
    // nothing.
    std::FILE* out = std::tmpfile();
    setUpLogging(out);
    std::rewind(out);
    char line[256] = {};
    const bool said = std::fgets(line, sizeof line, out) != nullptr;
    std::fclose(out);
    return said ? QString::fromUtf8(line) : QString();
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // The build number and release flag are read as qApp properties after startMainWindow. The
    // logo resource must be 400×370 with an alpha channel.
    void declaresTheIdentityAndIcon() {
        declareIdentity();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("lumo"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(LUMO_VERSION));
        QVERIFY(QGuiApplication::desktopFileName().endsWith(QStringLiteral(".lumo")));
        testing::InTempDir cwd;
        auto state = startMainWindow(twoInterfaces());
        QCOMPARE(qApp->property("buildNumber").toInt(), 1);
        QCOMPARE(qApp->property("releaseBuild").toBool(), false);
        QVERIFY(!QApplication::windowIcon().isNull());
        const QImage logo(QStringLiteral(":/logo.png"));
        QCOMPARE(logo.size(), QSize(400, 370));
        QVERIFY(logo.hasAlphaChannel());
    }

    void showsSelectorAndScanButton() {
        testing::InTempDir cwd;
        auto state = startMainWindow(twoInterfaces());
        QMainWindow& window = *state->myWindow;
        QCOMPARE(window.windowTitle(), QStringLiteral("局域网设备扫描"));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(800, 600));

        QComboBox* select = window.findChild<QComboBox*>();
        QVERIFY(select);
        QCOMPARE(select->count(), 2);
        QCOMPARE(select->itemText(1), QStringLiteral("veth0 (10.0.0.5)"));
        QCOMPARE(select->placeholderText(), QStringLiteral("(Select one)"));
        QCOMPARE(select->currentText(), QStringLiteral("veth0 (198.51.100.1)"));
        QCOMPARE(state->selectedSubnet, std::string("198.51.100."));
        QCOMPARE(state->selectedIfaceName, std::string("veth0"));

        QPushButton* scan = window.findChild<QPushButton*>();
        QVERIFY(scan);
        QCOMPARE(scan->text(), QStringLiteral("扫描局域网"));
        QVERIFY(!scan->icon().isNull());
        QVERIFY(select->geometry().bottom() < scan->geometry().top());
        QVERIFY(window.findChild<QMessageBox*>() == nullptr);
    }

    // One Down key moves the selector to its second entry. That changes the selected name and
    // prefix to 10.0.0., but the interface name stays veth0.
    void choosingAnotherInterfaceChangesThePrefixOnly() {
        testing::InTempDir cwd;
        auto state = startMainWindow(twoInterfaces());
        QComboBox* select = state->myWindow->findChild<QComboBox*>();
        select->setFocus();
        QTest::keyClick(select, Qt::Key_Down);
        QCOMPARE(state->selectedName, std::string("veth0 (10.0.0.5)"));
        QCOMPARE(state->selectedSubnet, std::string("10.0.0."));
        QCOMPARE(state->selectedIfaceName, std::string("veth0"));
    }

    // Remarks saved in the working directory before start-up are the remarks the window starts
    // with.
    void loadsRemarksFromTheWorkingDirectory() {
        testing::InTempDir cwd;
        saveRemarks({{"02:00:00:00:00:0a", "printer"}});
        auto state = startMainWindow(twoInterfaces());
        QCOMPARE(state->remarks, (RemarkMap{{"02:00:00:00:00:0a", "printer"}}));
    }

    void noUsableInterfaceShowsOnlyTheErrorDialog_data() {
        QTest::addColumn<bool>("listFails");
        QTest::newRow("empty list") << false;
        QTest::newRow("list unreadable") << true;
    }

    // An empty list and an unreadable list both lead to the same dialog. The error string is not
    // shown in the dialog text. The window keeps its title but gets no central widget and no
    // selector, and clicking OK removes the box.
    void noUsableInterfaceShowsOnlyTheErrorDialog() {
        QFETCH(bool, listFails);
        testing::InTempDir cwd;
        auto state = startMainWindow(withInterfaces({}, {}, listFails ? "getifaddrs: failed" : ""));
        QMainWindow& window = *state->myWindow;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.findChild<QMessageBox*>() != nullptr);
        QMessageBox* box = window.findChild<QMessageBox*>();
        QCOMPARE(box->text(), QStringLiteral("未找到可用网卡"));
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("局域网设备扫描"));
        QVERIFY(window.centralWidget() == nullptr);
        QVERIFY(window.findChild<QComboBox*>() == nullptr);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(window.findChild<QMessageBox*>() == nullptr);
    }

    // The message box's title is ours, its button and the entries' context menus are Qt's.
    void theToolkitSpeaksTheUsersLanguage_data() {
        // translated says whether Qt's own texts, the OK button and the line edit's Undo entry,
        // should differ from their English source.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("translated");
        QTest::newRow("zh_CN") << "zh_CN"
                               << "错误" << true;
        QTest::newRow("C") << "C"
                           << "Error" << false;
    }

    void theToolkitSpeaksTheUsersLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(bool, translated);
        testing::InTempDir cwd;
        // Both lookups are done before the QTranslators under qApp are removed. Removal comes
        // before the QCOMPAREs, because a failing QCOMPARE returns early and would leave the
        // translators installed for later tests.
        installTranslations(QLocale(locale));
        auto state = startMainWindow(withInterfaces({}, {}));
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = state->myWindow->findChild<QMessageBox*>()) != nullptr);
        const QString ok = box->button(QMessageBox::Ok)->text();
        // Qt's "&Undo" in the QLineEdit context serves as a sample of the toolkit's translations,
        // independent of the program's own.
        const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(ok != QStringLiteral("&OK") && ok != QStringLiteral("OK"), translated);
        QCOMPARE(undo != QStringLiteral("&Undo"), translated);
    }

    // A qWarning from the toolkit must reach lumo.log as a line at level INFO with the message
    // quoted.
    void toolkitMessagesLandInTheLog() {
        testing::InTempDir cwd;
        setUpLogging();
        qWarning("toolkit says hi");
        const std::string log = testing::readFile("lumo.log");
        QVERIFY2(log.find("level=INFO msg=\"toolkit says hi\"\n") != std::string::npos, log.c_str());
    }

    // A display that cannot be reached makes the toolkit abort the program: what it says goes to
    // the terminal too, the cause before the last words. The program gets no further than its log,
    // so sends nothing.
    void aFatalToolkitErrorIsSaidOnStandardError() {
        // DISPLAY names a server that does not exist and Wayland is removed, so only xcb is tried
        // and it fails. The child must crash-exit. Its standard error must carry the final message
        // and, where the xcb plugin is installed, the connection failure before it. The same final
        // message must be in lumo.log.
        testing::InTempDir cwd;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":98765"));  // no such server
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess lumo;
        lumo.setProcessEnvironment(environment);
        lumo.start(QStringLiteral(LUMO_EXECUTABLE), {});
        QVERIFY(lumo.waitForFinished(10000));
        QCOMPARE(lumo.exitStatus(), QProcess::CrashExit);
        const QString said = QString::fromUtf8(lumo.readAllStandardError());
        const QString lastWords = QStringLiteral("no Qt platform plugin could be initialized");
        QVERIFY2(said.contains(lastWords), qPrintable(said));
        const bool hasXcb = QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                          QStringLiteral("/platforms/libqxcb.so"));
        const qsizetype cause = said.indexOf(QStringLiteral("could not connect to display"));
        QVERIFY2(!hasXcb || (cause >= 0 && cause < said.indexOf(lastWords)), qPrintable(said));
        const std::string log = testing::readFile("lumo.log");
        QVERIFY2(log.find(lastWords.toStdString()) != std::string::npos, log.c_str());
    }

    // A FIFO would hold a blocking open until a reader or writer came, and there is none.
    void fifosInPlaceOfTheFilesNeverHoldUpStartUp() {
        // Both files are FIFOs with no other end. Start-up must still show the window with no
        // remarks, and its first line of output must report that the log file could not be
        // created.
        testing::InTempDir cwd;
        QCOMPARE(::mkfifo("lumo.log", 0644), 0);
        QCOMPARE(::mkfifo("device_remarks.json", 0644), 0);
        std::FILE* out = std::tmpfile();
        setUpLogging(out);
        auto state = startMainWindow(twoInterfaces());
        QVERIFY(QTest::qWaitForWindowExposed(state->myWindow.get()));
        QVERIFY(state->remarks.empty());
        std::rewind(out);
        char line[256] = {};
        QVERIFY(std::fgets(line, sizeof line, out));
        std::fclose(out);
        QVERIFY2(QString::fromUtf8(line).startsWith(QStringLiteral("无法创建日志文件： open lumo.log: ")),
                 line);
    }

    // Only the user's own link is followed to the log: another user's counts as a log that cannot
    // be opened, and what it points to stays as it was.
    void theLogFollowsOnlyTheUsersOwnLink() {
        // Only root can give a link to another user, here the effective uid plus one. A gid of -1
        // leaves the link's group unchanged. The target's content must be untouched, and once the
        // link is the user's own again, logging writes through it.
        if (::geteuid() != 0) {
            QSKIP("needs root to give a link to another user");
        }
        testing::InTempDir cwd;
        testing::writeFile("target", "theirs\n");
        QCOMPARE(::symlink("target", "lumo.log"), 0);
        QCOMPARE(::lchown("lumo.log", ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
        QCOMPARE(whatLoggingSays(),
                 QStringLiteral("无法创建日志文件： open lumo.log: a symbolic link of another user\n"));
        QCOMPARE(testing::readFile("target"), std::string("theirs\n"));

        QCOMPARE(::lchown("lumo.log", ::geteuid(), static_cast<gid_t>(-1)), 0);
        setUpLogging();
        qWarning("through my own link");
        QVERIFY(testing::readFile("target").find("through my own link") != std::string::npos);
    }

    void unwritableLogSaysSoOnStandardOutput() {
        testing::InTempDir cwd;
        std::filesystem::create_directory("lumo.log");  // root writes anywhere, so fail the open this way
        // Opening a directory as the log fails with "Is a directory", and that reason ends the
        // message.
        QCOMPARE(whatLoggingSays(), QStringLiteral("无法创建日志文件： open lumo.log: Is a directory\n"));
    }
};

}  // namespace lumo

// QTEST_MAIN creates the application and runs StartupTest's slots.
QTEST_MAIN(lumo::StartupTest)
#include "startup_test.moc"
