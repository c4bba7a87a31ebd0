#include "app/exportfile.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include "ui/errormessage.h"

namespace lumo {

void writeExportFile(WindowState& state, QWidget* parent, const std::string& csv) {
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
    }
}

}  // namespace lumo
