#include "app/exportfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "ui/errormessage.h"
#include "ui/toast.h"

namespace lumo {
namespace {

// "✅ Exported 3 rows/已导出 3 行", and the file's name on a line of its own.
QString exportedText(std::size_t rows, const QString& fileName) {
    const QString said = rows == 1 ? QStringLiteral("✅ Exported 1 row/已导出 1 行")
                                   : QStringLiteral("✅ Exported %1 rows/已导出 %1 行").arg(rows);
    return said + QChar(u'\n') + fileName;
}

}  // namespace

void writeExportFile(WindowState& state, QWidget* parent, std::size_t rows, const std::string& csv) {
    const QString suggested = QDir::current().filePath(
        QDateTime::currentDateTime().toString(QStringLiteral("'lumo-devices-'yyyyMMdd-HHmmss'.csv'")));
    const QString path = state.chooseExportFile(parent, suggested);
    if (path.isEmpty()) {
        return;
    }
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size()) &&
        file.commit();
    if (!written) {
        showErrorMessage(parent, QStringLiteral("Export failed/导出失败: ") + file.errorString());
        return;
    }
    showToast(parent, exportedText(rows, QFileInfo(path).fileName()));
}

}  // namespace lumo
