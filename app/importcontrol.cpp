/*
 * Imports known devices from a chosen file in three steps: it parses the file, builds a plan
 * against the current remarks, and shows the plan's verdicts in a dialog that blocks input to the
 * parent. Toggling replace rebuilds the same shared plan from the same parsed file, so the plan
 * always matches what the dialog last showed. When the user accepts, applyImport saves the remarks
 * and copies them onto the devices. It then refreshes the table, posts the imported MACs to the
 * history worker, and reports either a save error or a toast.
 */
#include "app/importcontrol.h"

#include <memory>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>

#include "app/historycontrol.h"
#include "app/tableactions.h"
#include "import/importplan.h"
#include "import/importreport.h"
#include "ui/errormessage.h"
#include "ui/importdialog.h"
#include "ui/inputblocker.h"
#include "ui/toast.h"

namespace lumo {
namespace {

// An unknown format gets a fixed reason; any other problem shows the parser's own error string.
QString unusableText(const ParsedImport& parsed, const QString& path) {
    const QString why = parsed.problem == ParsedImport::Problem::UnknownFormat
                            ? QStringLiteral("no known format of devices/不是已知的设备文件格式")
                            : QString::fromStdString(parsed.error);
    return QStringLiteral("Import failed/导入失败: %1: %2").arg(path, why);
}

// The plan as the dialog shows it; it may import when it changes a remark, or has devices for the
// history to know.
void showPlan(const WindowState& state, ImportDialog& dialog, const ImportPlan& plan,
              const QString& fileName) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(plan.verdicts.size()));
    for (const ImportVerdict& verdict : plan.verdicts) {
        lines << QString::fromStdString(verdictText(verdict));
    }
    // The dialog may import only when the plan changes a remark, or when a history worker exists
    // and the plan imports at least one MAC to mark known.
    const bool toHistory = state.historyWorker && !importedMacs(plan).empty();
    dialog.showVerdicts(fileName + QStringLiteral(" — ") + QString::fromStdString(summaryText(plan)), lines,
                        plan.changesRemarks() || toHistory);
}

// "✅ Imported/已导入: 3 added/已添加, 1 changed/已更改"
QString importedText(const ImportPlan& plan) {
    return QStringLiteral("✅ Imported/已导入: %1 added/已添加, %2 changed/已更改")
        .arg(plan.count(ImportVerdict::Kind::Added))
        .arg(plan.count(ImportVerdict::Kind::Changed));
}

void applyImport(WindowState& state, QWidget* parent, const ImportPlan& plan) {
    // The save result is held until the end: devices, table and history are updated either way,
    // and only then does an error take the place of the toast.
    const std::string error = saveImportedRemarks(plan, state.remarks);
    // Every device takes its remark from the map, so a device with no entry ends up with an empty
    // remark.
    for (Device& device : state.devices) {
        const auto remark = state.remarks.find(device.MAC);
        device.Remark = remark != state.remarks.end() ? remark->second : std::string();
    }
    state.refreshTable();
    if (state.historyWorker) {
        // The MACs are moved into the posted task; nothing is posted when the plan imports none.
        if (std::vector<std::string> macs = importedMacs(plan); !macs.empty()) {
            state.historyWorker->post(
                [macs = std::move(macs)](History& history) { history.markKnown(macs); });
        }
    }
    refreshHistoryWindow(state);  // queued behind the marks, with the remarks as they are now
    if (!error.empty()) {
        showErrorMessage(parent, remarkNotSavedText(error));
        return;
    }
    showToast(parent, importedText(plan));
}

}  // namespace

void importKnownDevices(WindowState& state, QWidget* parent) {
    const QString path = state.chooseImportFile ? state.chooseImportFile(parent) : QString();
    if (path.isEmpty()) {
        return;
    }
    // Shared because the replace handler plans again from it for as long as the dialog lives.
    auto parsed = std::make_shared<const ParsedImport>(readImport(QFile::encodeName(path).toStdString()));
    if (parsed->problem != ParsedImport::Problem::None) {
        showErrorMessage(parent, unusableText(*parsed, path));
        return;
    }
    auto* dialog = new ImportDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    new InputBlocker(parent, dialog);  // over the window as a form is, yet the window can still close
    // The first plan has replace off; the toggle handler overwrites *plan in place, so the
    // finished handler applies whichever plan was last shown.
    auto plan = std::make_shared<ImportPlan>(planImport(*parsed, state.remarks, false));
    const QString fileName = QFileInfo(path).fileName();
    showPlan(state, *dialog, *plan, fileName);
    QObject::connect(dialog, &ImportDialog::replaceToggled, dialog,
                     [&state, dialog, parsed, plan, fileName](bool on) {
                         *plan = planImport(*parsed, state.remarks, on);
                         showPlan(state, *dialog, *plan, fileName);
                     });
    QObject::connect(dialog, &QDialog::finished, dialog, [&state, parent, plan](int result) {
        // Focus returns to the parent whether the dialog was accepted or cancelled.
        parent->activateWindow();
        if (result == QDialog::Accepted) {
            applyImport(state, parent, *plan);
        }
    });
    dialog->show();
    dialog->activateWindow();
}

}  // namespace lumo
