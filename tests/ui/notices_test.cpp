// The window says what happened and what its marks mean: a remark that could not be saved, an
// export written, the status and presence marks, a history window that fits a small screen.
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "app/exportfile.h"
#include "tests/support/temphome.h"
#include "tests/ui/tooltipat.h"
#include "tests/ui/windowsession.h"
#include "ui/historywindow.h"
#include "ui/remarkdialog.h"

namespace lumo {

using testing::kSentinel;
using testing::Session;
using testing::tooltipAt;
namespace fs = std::filesystem;

namespace {

// The visible menu over window, once the event loop has shown it.
QMenu* shownMenu(QWidget& window) {
    // The menu is polled for up to 2000 ms and null is returned if none shows. If several menus
    // are visible, the last one findChildren lists wins.
    QMenu* shown = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QMenu* menu : window.findChildren<QMenu*>()) {
                shown = menu->isVisible() ? menu : shown;
            }
            return shown != nullptr;
        },
        2000);
    return shown;
}

// Only the first action whose text equals the UTF-8 text exactly is triggered, and the menu is
// closed after it. False when no action matches, so a caller's QVERIFY fails instead of waiting
// for a menu that stays open.
bool choose(QMenu* menu, const char* text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8(text)) {
            action->trigger();
            menu->close();
            return true;
        }
    }
    return false;
}

// Gives a readable placeholder instead of dereferencing null when no notice or label exists, so a
// failing QCOMPARE shows "(no notice)".
QString toastText(QWidget* toast) {
    const auto* label = toast != nullptr ? toast->findChild<QLabel*>() : nullptr;
    return label != nullptr ? label->text() : QStringLiteral("(no notice)");
}

// The notice shows its whole text inside the window, at the notice's height.
bool toastFits(QWidget* toast) {
    // The notice must sit at y 30, lie wholly inside its parent's rectangle, and be at least as
    // wide and as tall as its label's size hint, so no part of the text is cut off.
    const auto* label = toast->findChild<QLabel*>();
    return toast->y() == 30 && toast->parentWidget()->rect().contains(toast->geometry()) &&
           toast->width() >= label->sizeHint().width() && toast->height() >= label->sizeHint().height();
}

// The history window after one scan, with its rows in.
HistoryWindow* openHistory(Session& s) {
    // Null when the scan fails, so the caller's QVERIFY stops the test before the history window
    // is used.
    return s.scanAndWait() ? s.openHistoryWithRows() : nullptr;
}

}  // namespace

class NoticesTest : public QObject {
    Q_OBJECT

private slots:
    // Each way the file refuses also refuses root, who runs these tests here.
    void aRemarkThatWasNotSavedSaysWhyAndStaysInTheTable() {
        // Each case pairs a name, a step that breaks or leaves the remark file between the scan
        // and the save, and the reason the message must give.
        const struct {
            const char* name;
            std::function<void()> prepare;
            QString why;  // empty: the save works and nothing is said
        } cases[] = {
            {"a directory where the file should be",
             [] {
                 // The file is removed first, so that a directory can take its exact name in the
                 // working directory.
                 fs::remove(kRemarkFileName);
                 fs::create_directory(kRemarkFileName);
             },
             QStringLiteral("not a regular file")},
            {"a file made read-only", [] { ::chmod(kRemarkFileName, 0444); }, QStringLiteral("read-only")},
            {"a link into a directory that is gone",
             [] {
                 fs::remove(kRemarkFileName);
                 // A dangling link: its target's directory does not exist. The expected reason is
                 // strerror(ENOENT) in the local encoding, so it matches the system's own wording.
                 fs::create_symlink("gone/device_remarks.json", kRemarkFileName);
             },
             QString::fromLocal8Bit(std::strerror(ENOENT))},
            {"a file that can be written", [] {}, QString()},
        };
        // Each case resets the clipboard and builds a new Session, so that a copy or a message
        // from the previous case cannot pass for this one.
        for (const auto& c : cases) {
            QGuiApplication::clipboard()->setText(kSentinel);
            Session s;
            QVERIFY(s.scanAndWait());
            c.prepare();
            // Row 2, column 4 is the edit cell of the device whose MAC ends 01:02.
            s.clickCell(2, 4);
            RemarkDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
            // The angle brackets, together with the PlainText check below, show that the message
            // is not read as markup.
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("router <hall>"));
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(s.window().findChild<RemarkDialog*>() == nullptr);

            // The remark stays in the table and in the session's state whether or not the file
            // accepted it.
            QCOMPARE(s.cell(2, 2), QStringLiteral("router <hall>"));
            QCOMPARE(s.state->remarks.at("02:00:00:00:01:02"), std::string("router <hall>"));
            auto* box = s.window().findChild<QMessageBox*>();
            if (c.why.isEmpty()) {
                QVERIFY2(box == nullptr, c.name);
                QCOMPARE(loadRemarks().at("02:00:00:00:01:02"), std::string("router <hall>"));
                continue;
            }
            QVERIFY2(box != nullptr && box->isVisible(), c.name);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            // The message names the absolute path of device_remarks.json in the current directory,
            // followed by the case's reason.
            QCOMPARE(
                box->text(),
                QStringLiteral("Remark not saved/备注未保存: %1: %2")
                    .arg(QDir::current().absoluteFilePath(QStringLiteral("device_remarks.json")), c.why));
            s.clickCell(1, 0);  // the message takes the window's input until it is dismissed
            // The clipboard still holding the sentinel proves that the click never reached the
            // table.
            QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            QTRY_VERIFY(s.window().findChild<QMessageBox*>() == nullptr);
            // Once the message is dismissed, the same click copies the row's IP address.
            s.clickCell(1, 0);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.11"));
        }
    }

    // The notice names the file's whole path: started from the menu, the dialog's folder is not
    // where the user would look first.
    void anExportNamesItsFileAndItsRows() {
        // A Documents folder under a temporary home is the folder each export is expected to
        // offer.
        testing::InTempHome home;
        const QDir documents(QString::fromStdString(home.file("Documents")));
        QVERIFY(documents.mkpath(QStringLiteral(".")));
        testing::TempDir dir;
        Session s(testing::kArpOutput, dir.file(kHistoryFileName));
        QVERIFY(s.scanAndWait());
        QString path;  // the name offered, time-stamped: longer than a notice's usual width
        QStringList offers;
        // The file dialog is replaced with a function that records the folder of each offered
        // name. It accepts the offered name while path is empty, and path once it has been set.
        s.state->chooseExportFile = [&](QWidget*, const QString& offered) {
            offers << QFileInfo(offered).absolutePath();
            return path.isEmpty() ? offered : path;
        };
        // The click goes to the window handle, so the cell's centre is mapped from the table
        // viewport's coordinates into the window's.
        const QPoint cell = s.table().viewport()->mapTo(&s.window(), s.table().cellRect(1, 0).center());
        QTest::mouseClick(s.window().windowHandle(), Qt::RightButton, {}, cell);
        QMenu* menu = shownMenu(s.window());
        QVERIFY(menu != nullptr);
        QVERIFY(choose(menu, kExportAction));
        QTRY_VERIFY(s.toast() != nullptr);
        // Exactly one time-stamped CSV must have been written in Documents. Its name completes the
        // expected notice text.
        const QStringList written = documents.entryList({QStringLiteral("lumo-devices-*.csv")});
        QCOMPARE(written.size(), 1);
        QCOMPARE(toastText(s.toast()),
                 QStringLiteral("✅ Exported 3 rows/已导出 3 行\n") + documents.filePath(written[0]));
        QVERIFY(toastFits(s.toast()));
        // Waiting until this notice is gone keeps it from being mistaken for the history window's
        // notice later on.
        QVERIFY(s.waitToastGone());

        // The history window exports the rows it shows: one, after the filter.
        HistoryWindow* window = nullptr;
        // Ctrl+H opens the history window, and the test waits until its table holds all 3 rows.
        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY((window = s.window().findChild<HistoryWindow*>()) != nullptr &&
                    window->table()->model()->rowCount() == 3);
        QTest::keyClicks(window->filterField(), QStringLiteral("00:01:06"));
        QCOMPARE(window->table()->model()->rowCount(), 1);
        // Setting path now makes the second export go to a chosen name in the current directory, a
        // name with a space in it.
        path = QDir::current().filePath(QStringLiteral("one device.csv"));
        QTableView* table = window->table();
        const QPoint at = table->visualRect(table->model()->index(0, 0)).center();
        // A context-menu event sent straight to the viewport opens the row's menu without a real
        // right-click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        menu = shownMenu(*window);
        QVERIFY(menu != nullptr);
        QVERIFY(choose(menu, kExportAction));
        QWidget* toast = nullptr;
        // The history window's notice is a child found by its object name, "toast".
        QTRY_VERIFY((toast = window->findChild<QWidget*>(QStringLiteral("toast"))) != nullptr);
        QCOMPARE(toastText(toast), QStringLiteral("✅ Exported 1 row/已导出 1 行\n") + path);
        QVERIFY(toastFits(toast));
        // Both exports offered the Documents folder, though the second was then written elsewhere.
        QCOMPARE(offers, QStringList(2, documents.path()));  // both exports offer the same folder
        const QString csv = QString::fromStdString(testing::readFile(path.toStdString()));
        // Two CRLFs: the title line and the one filtered row, each ended by CRLF.
        QCOMPARE(csv.count(QStringLiteral("\r\n")), 2);
        // The titles as one line each, though the window's header shows them on two.
        QCOMPARE(csv.section(QStringLiteral("\r\n"), 0, 0),
                 QStringLiteral("\"MAC\",\"Vendor/厂商\",\"Name/名称\",\"Remark/备注\",\"Last IP/最后地址\","
                                "\"First seen/首次发现\",\"Last seen/最后发现\",\"Scans seen/出现次数\""));
    }

    void theStatusMarkSaysWhatItMeans() {
        Session s;
        QVERIFY(s.scanAndWait());
        const QString answered = QStringLiteral("Answered the probe/已响应探测");
        const QString silent =
            QStringLiteral("In the ARP table without an answer to the probe/在 ARP 表中，但未响应探测");
        // The row answering the probe and the silent row carry different tooltips. The silent text
        // is also the cell's accessible description, and the header row has no tooltip.
        QCOMPARE(tooltipAt(s.table(), 1, ColumnStatus), answered);
        QCOMPARE(tooltipAt(s.table(), 3, ColumnStatus), silent);
        QCOMPARE(s.state->tableModel->index(3, ColumnStatus).data(Qt::AccessibleDescriptionRole).toString(),
                 silent);
        QCOMPARE(tooltipAt(s.table(), 0, ColumnStatus), QString());  // the header
    }

    // The screen here is smaller than the window would like, and a long remark widens its column.
    void theHistoryWindowFitsTheScreenWithItsStripInView() {
        // The long remark widens the remark column. The check below requires a screen narrower
        // than 1240, so that the window really has to shrink to fit.
        testing::TempDir dir;
        Session s(testing::kArpOutput, dir.file(kHistoryFileName));
        s.state->remarks["02:00:00:00:01:01"] =
            "the printer by the lobby door, second floor, east wing, next to the coffee machine";
        HistoryWindow* window = openHistory(s);
        QVERIFY(window != nullptr);
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(screen.width() < 1240, "the screen is wide enough for the whole window");
        QVERIFY(window->frameGeometry().width() <= screen.width());
        QVERIFY(window->frameGeometry().height() <= screen.height());

        QHeaderView* header = window->table()->horizontalHeader();
        // The right edge of the presence column, in viewport coordinates. It must fall within the
        // viewport's width so the strip is seen without scrolling.
        const int stripEnd =
            header->sectionViewportPosition(HistoryPresence) + header->sectionSize(HistoryPresence);
        QVERIFY2(stripEnd <= window->table()->viewport()->width(),
                 qPrintable(QStringLiteral("the strip ends at %1 of %2")
                                .arg(stripEnd)
                                .arg(window->table()->viewport()->width())));
        QCOMPARE(
            window->filterField()->placeholderText(),
            QStringLiteral("Filter by MAC, vendor, name, remark or IP/按 MAC、厂商、名称、备注或地址筛选"));

        const QString legend = QStringLiteral(
            "Oldest to newest/从旧到新\n● answered/已响应\n○ there without an answer/在场但未响应\n· "
            "absent/不在场");
        QTableView* table = window->table();
        // The presence column carries the legend, while the MAC column has no tooltip.
        QCOMPARE(tooltipAt(*table, 0, HistoryPresence), legend);
        QCOMPARE(tooltipAt(*table, 0, HistoryMac), QString());
        // The tooltip is hidden first, so that its reappearing can only come from the help event
        // sent to the header.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        // A point 5 pixels into the presence section, at half the header's height.
        const QPoint at(header->sectionViewportPosition(HistoryPresence) + 5, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), legend);
    }
};

}  // namespace lumo

// QTEST_MAIN builds the application object and runs each private slot in turn.
QTEST_MAIN(lumo::NoticesTest)
#include "notices_test.moc"
