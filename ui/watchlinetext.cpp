/*
 * Builds the watch status line as an English half and a Chinese half, each a list of clauses
 * joined by a middle dot, with the two halves joined by a slash.
 */
#include "ui/watchlinetext.h"

#include <QDateTime>
#include <QStringList>

namespace lumo {

QString watchLineText(const WatchLineState& state) {
    const QString network = QString::fromStdString(state.network);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(state.next.time_since_epoch()).count();
    // Local time to the minute; the date is left out.
    const QString next = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
    QStringList english;
    QStringList chinese;
    if (state.paused) {
        english << QStringLiteral("Watch of %1 paused: the network changed").arg(network)
                << QStringLiteral("next look %1").arg(next);
        chinese << QStringLiteral("%1 的监视已暂停：网络已变化").arg(network)
                << QStringLiteral("下次查看 %1").arg(next);
    } else {
        english << QStringLiteral("Watching %1").arg(network) << QStringLiteral("next scan %1").arg(next);
        chinese << QStringLiteral("监视中") << QStringLiteral("下次扫描 %1").arg(next);
    }
    // A missing server outranks a failed notice, so at most one of these two clauses is added.
    if (state.noServer) {
        english << QStringLiteral("no notification server");
        chinese << QStringLiteral("没有通知服务");
    } else if (!state.noticeFailure.empty()) {
        const QString why = QString::fromStdString(state.noticeFailure);
        english << QStringLiteral("notices failing: %1").arg(why);
        chinese << QStringLiteral("通知失败：%1").arg(why);
    }
    // Added after the notice clause, so with every flag set each half has four clauses.
    if (state.unprobed) {
        english << QStringLiteral("online status not checked: no probe could be sent");
        chinese << QStringLiteral("无法检查在线状态：无法发送探测");
    }
    return english.join(QStringLiteral(" · ")) + u'/' + chinese.join(QStringLiteral(" · "));
}

}  // namespace lumo
