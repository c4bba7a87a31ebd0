// What assistive technology and the pointer's tooltips get from the window: names for the cells
// that show no words, alerts for the notice and the end of a scan, the full text of cut cells.
#include <QAccessible>
#include <QDate>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "tests/ui/screenreader.h"
#include "tests/ui/windowsession.h"
#include "ui/remarkdialog.h"

#include <sqlite3.h>

namespace lumo {

using testing::heard;
using testing::Session;
using testing::wasAlerted;

namespace {

QString cellName(DeviceTableView& table, int row, int column) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&table);
    QAccessibleInterface* cell = view->tableInterface()->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)");
}

// What the tooltip label on screen shows, as plain text: rendered the way its QLabel renders it.
QString shownTooltip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        if (label != nullptr && widget->inherits("QTipLabel") && widget->isVisible()) {
            QTextDocument shown;
            if (Qt::mightBeRichText(label->text())) {
                shown.setHtml(label->text());
            } else {
                shown.setPlainText(label->text());
            }
            return shown.toPlainText();
        }
    }
    return QStringLiteral("(no tooltip label)");
}

// The tooltip the pointer gets resting on a cell, as shown; empty when none shows.
QString tooltipOf(DeviceTableView& table, int row, int column) {
    QToolTip::hideText();  // it goes after a short delay
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) {
        return QStringLiteral("(the last tooltip stayed)");
    }
    const QPoint at = table.cellRect(row, column).center();
    QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &help);
    return QToolTip::isVisible() ? shownTooltip() : QString();
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!testing::listenAsAScreenReader()) {
            QSKIP("this platform has no accessibility");
        }
        QVERIFY(QAccessible::isActive());
    }
    void init() { heard().clear(); }

    void cellsWithoutWordsHaveNames() {
        Session s;
        QVERIFY(s.scanAndWait());
        QCOMPARE(cellName(s.table(), 1, 0), QStringLiteral("198.51.100.11"));
        QCOMPARE(cellName(s.table(), 1, 3), QStringLiteral("Online/在线"));
        QCOMPARE(cellName(s.table(), 3, 3), QStringLiteral("Offline/离线"));
        QCOMPARE(cellName(s.table(), 3, 4),
                 QStringLiteral("Edit the remark of 198.51.100.16/编辑 198.51.100.16 的备注"));
        QCOMPARE(tooltipOf(s.table(), 3, 4),
                 QStringLiteral("Edit the remark of 198.51.100.16/编辑 198.51.100.16 的备注"));
    }

    // The only button speaks Chinese: whoever reads none learns what it does from its tooltip, and
    // a screen reader says it after the button's name.
    void theScanButtonSaysWhatItDoesInEnglish() {
        Session s;
        QPushButton* button = s.state->scanBtn;
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(said->role(), QAccessible::Button);
        QCOMPARE(said->text(QAccessible::Name), QStringLiteral("扫描局域网"));
        QCOMPARE(said->text(QAccessible::Description), QStringLiteral("Scan the LAN"));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint at = button->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(shownTooltip(), QStringLiteral("Scan the LAN"));
    }

    void theNoticeTheEndOfAScanAndAnArpFailureAreHeard() {
        {
            Session s;
            QVERIFY(s.scanAndWait());
            QTRY_VERIFY(wasAlerted(QAccessible::StatusBar, QStringLiteral("扫描完成")));
            s.clickCell(1, 0);
            QVERIFY(wasAlerted(QAccessible::AlertMessage, QStringLiteral("✅ Copy Success/复制成功")));
        }
        Session failing("exit 1");
        failing.pressScan();
        QTRY_VERIFY(wasAlerted(QAccessible::StatusBar, QStringLiteral("读取 ARP 表失败")));
    }

    void cutTextShowsWholeInTheTooltip() {
        Session s;
        const std::string longRemark = "the printer in the lobby, second floor, beside the coffee machine";
        saveRemarks({{"02:00:00:00:01:01", longRemark}, {"02:00:00:00:01:02", "line\u2028two\nthree"}});
        s.state->remarks = loadRemarks();
        QVERIFY(s.scanAndWait());
        QCOMPARE(tooltipOf(s.table(), 0, 4), QStringLiteral("Edit/编辑"));  // "Edi…" at the width of 40
        QCOMPARE(tooltipOf(s.table(), 0, 0), QString());
        QCOMPARE(tooltipOf(s.table(), 1, 0), QString());
        QCOMPARE(tooltipOf(s.table(), 1, 2), QString::fromStdString(longRemark));

        // Line breaks would cut the cell at the first one: it shows them as marks, the clipboard keeps them.
        QCOMPARE(s.cell(2, 2), QStringLiteral("line↵two↵three"));
        s.clickCell(2, 2);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line\u2028two\nthree"));
    }

    // A remark that looks like HTML shows as the characters it is: no bold, no image read from a path.
    void tooltipsShowTextFromFilesAsItIs() {
        Session s;
        const std::string tail = " long long long long long long long long long long long long";
        const std::string bold = "<b>x</b>" + tail;
        const std::string image = "<img src=\"missing\">" + tail;
        saveRemarks({{"02:00:00:00:01:01", bold}, {"02:00:00:00:01:02", image}});
        s.state->remarks = loadRemarks();
        QVERIFY(s.scanAndWait());
        QCOMPARE(tooltipOf(s.table(), 1, 2), QString::fromStdString(bold));
        QCOMPARE(tooltipOf(s.table(), 2, 2), QString::fromStdString(image));
    }

    // Names arrive by themselves after the scan: the IP cell's tooltip lists them by source, and the
    // remark form of a device without a remark offers the first as its placeholder.
    void namesReachTheTooltipAndThePlaceholder() {
        Session s;
        (*s.names)["198.51.100.11"] = {"nas.example.test", "printer.local", "WINBOX"};
        (*s.names)["198.51.100.12"] = {"", "<b>office</b>.local", "OFFICE"};
        QVERIFY(s.scanAndWait());
        // Each name stands in a bidirectional isolate (U+2068 … U+2069) beside lumo's own words.
        const QString first = QStringLiteral(
            "\u2068nas.example.test\u2069 (DNS)\n\u2068printer.local\u2069 (mDNS)\n"
            "\u2068WINBOX\u2069 (NetBIOS)");
        QTRY_COMPARE(tooltipOf(s.table(), 1, 0), first);
        QCOMPARE(tooltipOf(s.table(), 2, 0),
                 QStringLiteral("\u2068<b>office</b>.local\u2069 (mDNS)\n\u2068OFFICE\u2069 (NetBIOS)"));
        QCOMPARE(tooltipOf(s.table(), 3, 0), QString());
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&s.table());
        QCOMPARE(view->tableInterface()->cellAt(1, 0)->text(QAccessible::Description), first);

        s.clickCell(2, 4);
        RemarkDialog* form = nullptr;
        QTRY_VERIFY((form = s.window().findChild<RemarkDialog*>()) != nullptr);
        const auto* entry = form->findChild<QLineEdit*>();
        QCOMPARE(entry->text(), QString());
        QCOMPARE(entry->placeholderText(), QStringLiteral("<b>office</b>.local"));
        form->cancelButton()->click();
    }

    // Another interface's neighbour in the ARP table stays in the table; its IP cell says it is not
    // on the network scanned, as is heard by a screen reader, and no name is asked for it.
    void aDeviceOfAnotherNetworkSaysSoInItsTooltip() {
        Session s(
            "echo '? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0'\n"
            "echo '? (192.0.2.7) at 02:00:00:00:02:07 [ether] on wlan0'");
        (*s.names)["192.0.2.7"] = {"elsewhere.example.test", "", ""};
        (*s.names)["198.51.100.11"] = {"nas.example.test", "", ""};
        QVERIFY(s.scanAndWait());
        QCOMPARE(s.cell(1, 0), QStringLiteral("192.0.2.7"));  // in address order, before the scanned network
        QTRY_COMPARE(tooltipOf(s.table(), 2, 0), QStringLiteral("\u2068nas.example.test\u2069 (DNS)"));
        const QString outside = QStringLiteral(
            "Not on the scanned network (198.51.100.0/24)/不在所扫描的网络（198.51.100.0/24）内");
        QCOMPARE(tooltipOf(s.table(), 1, 0), outside);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&s.table());
        QCOMPARE(view->tableInterface()->cellAt(1, 0)->text(QAccessible::Description), outside);
    }

    // After a second scan, the address tooltip tells the device that came in between from the others.
    void theHistoryTellsWhatIsNewInTheAddressTooltip() {
        testing::TempDir dir;
        const std::string list = dir.file("arp-list");
        const std::string first = "? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0\n";
        testing::writeFile(list, first);
        Session s(("cat '" + list + "'").c_str(), dir.file(kHistoryFileName));
        (*s.names)["198.51.100.11"] = {"nas.example.test", "", ""};
        // The first scan's day, whichever side of midnight it ran on.
        const QString dayBefore = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(s.scanAndWait());
        QTRY_VERIFY(tooltipOf(s.table(), 1, 0).contains(QStringLiteral("\nFirst seen/首次发现 ")));
        const QString dayAfter = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString firstSeen = tooltipOf(s.table(), 1, 0).section(QStringLiteral("首次发现 "), 1).left(10);
        QVERIFY2(firstSeen == dayBefore || firstSeen == dayAfter, qPrintable(firstSeen));

        testing::writeFile(list, first + "? (198.51.100.12) at 02:00:00:00:01:02 [ether] on eth0\n");
        QVERIFY(s.scanAndWait());
        QTRY_COMPARE(tooltipOf(s.table(), 2, 0), QStringLiteral("New/新设备"));
        QVERIFY(tooltipOf(s.table(), 1, 0)
                    .startsWith(QStringLiteral("\u2068nas.example.test\u2069 (DNS)\nFirst seen/首次发现 ") +
                                firstSeen));

        // The names of the pass are in the history too.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(dir.file(kHistoryFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT mac, ip, value FROM identity_records WHERE source = 'dns' AND kind = 'name'", -1,
            &row, nullptr);
        QCOMPARE(sqlite3_step(row), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0))),
                 QStringLiteral("02:00:00:00:01:01"));
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 2))),
                 QStringLiteral("nas.example.test"));
        sqlite3_finalize(row);
        sqlite3_close(db);
    }

    void theWindowNeverGetsTooNarrowForTheColumns() {
        Session s;
        QCOMPARE(s.window().size(), QSize(800, 600));
        s.window().resize(500, 300);
        QVERIFY(s.scanAndWait());
        QTRY_VERIFY(s.table().isVisible());
        QVERIFY(s.window().width() > 500);
        const QRect viewport = s.table().viewport()->rect();
        QVERIFY2(viewport.contains(s.table().cellRect(1, 4)), "the edit buttons are out of reach");
        QVERIFY(viewport.contains(s.table().cellRect(3, 3)));
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::AccessibilityTest)
#include "accessibility_test.moc"
