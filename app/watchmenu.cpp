#include "app/watchmenu.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QToolTip>

#include "app/historycontrol.h"
#include "app/watchcontrol.h"
#include "scan/watchevents.h"

namespace lumo {
namespace {

// The watch keeps each network's state in the history: it cannot work unless the history records.
bool historyRecords(const WindowState& state) {
    return state.historyWorker && !state.history->isReadOnly();
}

// The keyboard skips greyed items, and the pointer alone shows a menu's tooltips: this menu lets
// the keyboard rest on them and shows the reason there too, where a screen reader reads it.
void letKeyboardReachGreyed(QMenu* menu) {
    class ReachGreyed : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            return hint == SH_Menu_AllowActiveAndDisabled
                       ? 1
                       : QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    if (menu->property("reachGreyed").toBool()) {
        return;
    }
    menu->setProperty("reachGreyed", true);
    auto* style = new ReachGreyed;
    style->setParent(menu);
    menu->setStyle(style);
    QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction* action) {
        if (!action->isEnabled() && !action->toolTip().isEmpty()) {
            QToolTip::showText(menu->mapToGlobal(menu->actionGeometry(action).bottomLeft()),
                               action->toolTip(), menu);
        }
    });
}

// A menu item that cannot work without the history says why in its tooltip.
void greyForHistoryOff(const WindowState& state, QMenu* menu, QAction* action) {
    letKeyboardReachGreyed(menu);
    action->setEnabled(false);
    // offReason's text: Qt shows a tooltip as plain text. A newer lumo's file is only read.
    action->setToolTip(state.historyWorker ? QStringLiteral("Device history is read-only/设备历史为只读")
                                           : historyOffText(state));
    action->setStatusTip(action->toolTip());
    menu->setToolTipsVisible(true);
}

}  // namespace

void addWatchMenu(WindowState& state, QMenu* menu) {
    QMenu* watch = menu->addMenu(QString::fromUtf8(kWatchAction));
    if (!historyRecords(state)) {
        greyForHistoryOff(state, menu, watch->menuAction());
        return;
    }
    const std::optional<std::chrono::minutes> chosen = watchInterval(state);
    for (std::size_t at = 0; at < std::size(kWatchIntervals); ++at) {
        const std::chrono::minutes interval = kWatchIntervals[at];
        QAction* every = watch->addAction(QString::fromUtf8(kWatchIntervalActions[at]), menu,
                                          [&state, interval] { startWatch(state, interval); });
        every->setCheckable(true);
        every->setChecked(chosen == interval);
    }
    watch->addAction(QString::fromUtf8(kStopWatchAction), menu, [&state] { stopWatch(state); })
        ->setEnabled(chosen.has_value());
}

void addTellMeAction(WindowState& state, QMenu* menu, const std::string& prefix, const std::string& mac,
                     bool tellMe, const std::function<void(bool on)>& toggled) {
    QAction* tell = menu->addAction(QString::fromUtf8(kTellMeAction));
    tell->setCheckable(true);
    tell->setChecked(tellMe);
    // When a device counts as gone, where the user asks to be told of it.
    const auto grace = std::chrono::duration_cast<std::chrono::minutes>(kDefaultGrace).count();
    tell->setToolTip(
        QStringLiteral("A watch tells when it has been absent from two scans in a row and unseen for "
                       "%1 min, and when it returns/监视在它连续两次扫描未出现且 %1 分钟未见时通知，"
                       "回来时也通知")
            .arg(grace));
    tell->setStatusTip(tell->toolTip());
    menu->setToolTipsVisible(true);
    if (!historyRecords(state)) {
        greyForHistoryOff(state, menu, tell);
        return;
    }
    QObject::connect(tell, &QAction::toggled, menu, [&state, prefix, mac, toggled](bool on) {
        state.tellMeChosen[{prefix, historyMacKey(mac).value_or(mac)}] = on;
        state.historyWorker->post(
            [prefix, mac, on](History& history) { history.setTellMe(prefix, mac, on); });
        if (toggled) {
            toggled(on);
        }
    });
}

bool tellMeOf(const WindowState& state, const std::string& prefix, const Device& device, bool historySays) {
    const auto chosen = state.tellMeChosen.find({prefix, historyMacKey(device.MAC).value_or(device.MAC)});
    return chosen != state.tellMeChosen.end() ? chosen->second : historySays;
}

void keepTellMeChoices(WindowState& state, const std::string& prefix, const ScanHistory& recorded) {
    if (!state.historyWorker) {
        return;
    }
    for (const auto& [device, history] : recorded) {
        const std::string mac = historyMacKey(device.first).value_or(device.first);
        const auto chosen = state.tellMeChosen.find({prefix, mac});
        if (chosen != state.tellMeChosen.end() && chosen->second != history.tellMe) {
            state.historyWorker->post(
                [prefix, mac, on = chosen->second](History& kept) { kept.setTellMe(prefix, mac, on); });
        }
    }
}

}  // namespace lumo
