// The history window on a screen of 1024 × 768: every column in view without a horizontal scroll,
// the long makers, names and remarks cut with their whole text in the tooltip.
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include "tests/ui/tooltipat.h"
#include "ui/historywindow.h"

namespace lumo {

using testing::tooltipAt;

namespace {

// The three free-text columns that can be too wide to show; everything else in a row has a fixed
// form.
struct Texts {
    QString vendor;
    QString name;
    QString remark;
};

// kShort fits its columns, so it gives no tooltip. kLong is meant to be cut at 1024 pixels wide.
const Texts kShort{QStringLiteral("Acme"), QStringLiteral("nas"), QStringLiteral("printer")};
const Texts kLong{QStringLiteral("Locally administered/本地管理地址"),
                  QStringLiteral("living-room-television.example.test"),
                  QStringLiteral("the printer by the lobby door, second floor, east wing")};

// count rows with texts, each with the 30 scans of the strip, the widest address and count.
std::vector<HistoryRow> rowsOf(const Texts& texts, int count) {
    std::vector<HistoryRow> rows;
    for (int n = 0; n < count; ++n) {
        HistoryRow row;
        // The last octet is n % 100 in two digits. For the 60-row case this gives 00 to 59, so no
        // MAC repeats.
        row.mac = QStringLiteral("02:00:00:00:01:%1").arg(n % 100, 2, 10, QLatin1Char('0'));
        row.vendor = texts.vendor;
        row.name = texts.name;
        row.remark = texts.remark;
        row.lastIp = QStringLiteral("198.51.100.254");
        // The same fixed times in every row, so each row has the same widths.
        row.firstSeenMs = 1'797'000'000'000;
        row.lastSeenMs = 1'797'500'000'000;
        row.scansSeen = 123'456;
        // Thirty marks: ten of each kind, in that order.
        row.presence = QString(10, QChar(kAnsweredMark)) + QString(10, QChar(kSilentMark)) +
                       QString(10, QChar(kAbsentMark));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A cell counts as cut when it has a tooltip. The presence strip is left out because its tooltip
// is always its legend.
bool isCut(QTableView& table, int column) {
    return !tooltipAt(table, 0, column).isEmpty() && column != HistoryPresence;
}

}  // namespace

class HistoryColumnsTest : public QObject {
    Q_OBJECT

private slots:
    // Every width check below assumes a 1024 × 768 primary screen. Anything else fails here first.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768)); }

    void everyColumnIsInView_data() {
        QTest::addColumn<bool>("longTexts");
        QTest::addColumn<int>("rows");
        QTest::newRow("short texts, a few rows") << false << 3;
        QTest::newRow("long texts, rows to scroll") << true << 60;
    }

    void everyColumnIsInView() {
        QFETCH(bool, longTexts);
        QFETCH(int, rows);
        HistoryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setRows(rowsOf(longTexts ? kLong : kShort, rows));
        // The whole frame, title bar included, must fit in the screen's available area.
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));

        QTableView& table = *window.table();
        // Twenty rows fit without scrolling: the 3-row case has no vertical bar and the 60-row
        // case has one. QTRY waits for the layout to settle.
        QTRY_COMPARE(table.verticalScrollBar()->isVisible(), rows > 20);
        QVERIFY(!table.horizontalScrollBar()->isVisible());
        const QHeaderView& header = *table.horizontalHeader();
        for (int column = 0; column < kHistoryColumns; ++column) {
            // A column's right edge is its viewport position plus its width. Both it and the left
            // edge must fall inside the viewport.
            const int end = header.sectionViewportPosition(column) + header.sectionSize(column);
            QVERIFY2(header.sectionViewportPosition(column) >= 0 && end <= table.viewport()->width(),
                     qPrintable(QStringLiteral("column %1 ends at %2 of %3")
                                    .arg(column)
                                    .arg(end)
                                    .arg(table.viewport()->width())));
        }
        // What has a fixed form is never cut; the strip's tooltip is its legend alone.
        for (const int column :
             {HistoryMac, HistoryLastIp, HistoryFirstSeen, HistoryLastSeen, HistoryScans}) {
            QVERIFY2(!isCut(table, column), qPrintable(tooltipAt(table, 0, column)));
        }
        QVERIFY(
            tooltipAt(table, 0, HistoryPresence).startsWith(QStringLiteral("Oldest to newest/从旧到新\n")));
        // Long makers, names and remarks are cut, and their tooltip says them whole.
        const Texts& shown = longTexts ? kLong : kShort;
        // With short texts these three have no tooltip because nothing is cut. With long texts the
        // tooltip is the full text.
        QCOMPARE(tooltipAt(table, 0, HistoryVendor), longTexts ? shown.vendor : QString());
        QCOMPARE(tooltipAt(table, 0, HistoryName), longTexts ? shown.name : QString());
        QCOMPARE(tooltipAt(table, 0, HistoryRemark), longTexts ? shown.remark : QString());

        // A screenshot is saved only when LUMO_SCREENSHOT names a path, and only for the long-text
        // case.
        if (const QByteArray picture = qgetenv("LUMO_SCREENSHOT"); !picture.isEmpty() && longTexts) {
            window.grab().save(QString::fromLocal8Bit(picture));
        }
    }

    // Wider, the cut texts take their room back; narrower again, they give it up.
    void theColumnsFollowTheWindowsWidth() {
        HistoryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setRows(rowsOf(kLong, 3));
        QTableView& table = *window.table();
        // Long texts in the default width must start out cut. Otherwise growing the window would
        // prove nothing.
        QVERIFY(isCut(table, HistoryName));
        const int narrow = window.width();
        window.resize(1800, window.height());
        // At 1800 pixels all three free-text columns show whole. QTRY waits because the columns
        // are resized after the resize event.
        QTRY_VERIFY(!isCut(table, HistoryName));
        QVERIFY(!isCut(table, HistoryVendor) && !isCut(table, HistoryRemark));
        window.resize(narrow, window.height());
        // Back at the old width the name is cut again, and the lost room still does not produce a
        // horizontal scroll bar.
        QTRY_VERIFY(isCut(table, HistoryName));
        QVERIFY(!table.horizontalScrollBar()->isVisible());
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::HistoryColumnsTest)
#include "historycolumns_test.moc"
