/*
 * Writes a CSV export to a file the user chooses. The proposed name is time-stamped. The text goes
 * through QSaveFile, which replaces the target only on commit. A cancelled dialog does nothing;
 * afterwards a toast or an error message tells the outcome.
 */
#include "app/exportfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "ui/errormessage.h"
#include "ui/toast.h"

namespace lumo {
namespace {

// "✅ Exported 3 rows/已导出 3 行", and the file's whole path on a line of its own.
QString exportedText(std::size_t rows, const QString& path) {
    // Only 1 takes the singular, so 0 reads "0 rows".
    const QString said = rows == 1 ? QStringLiteral("✅ Exported 1 row/已导出 1 行")
                                   : QStringLiteral("✅ Exported %1 rows/已导出 %1 行").arg(rows);
    return said + QChar(u'\n') + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QString suggestedExportPath(const QDateTime& now) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Home is used when the documents location is empty or is not an existing directory.
    const QDir folder(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
    return folder.filePath(now.toString(QStringLiteral("'lumo-devices-'yyyyMMdd-HHmmss'.csv'")));
}

void writeExportFile(WindowState& state, QWidget* parent, std::size_t rows, const std::string& csv) {
    const QString path = state.chooseExportFile(parent, suggestedExportPath(QDateTime::currentDateTime()));
    if (path.isEmpty()) {
        return;
    }
    QSaveFile file(path);
    // The chain stops at the first failure; a short write skips commit, so QSaveFile drops its
    // temporary file and the target stays untouched.
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size()) &&
        file.commit();
    if (!written) {
        showErrorMessage(parent, QStringLiteral("Export failed/导出失败: ") + file.errorString());
        return;
    }
    showToast(parent, exportedText(rows, path));
}

}  // namespace lumo
