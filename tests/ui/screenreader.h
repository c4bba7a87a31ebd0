// As if a screen reader were listening: the accessibility events Qt sends, kept for a test to read.
#pragma once

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QString>

#include <algorithm>
#include <vector>

namespace lumo::testing {

struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};

inline std::vector<Heard>& heard() {
    static std::vector<Heard> events;
    return events;
}

inline void listen(QAccessibleEvent* event) {
    if (QAccessibleInterface* source = event->accessibleInterface()) {
        heard().push_back({event->type(), source->role(), source->text(QAccessible::Name)});
    }
}

inline bool wasAlerted(QAccessible::Role role, const QString& name) {
    return std::any_of(heard().begin(), heard().end(), [&](const Heard& h) {
        return h.type == QAccessible::Alert && h.role == role && h.name == name;
    });
}

// Records every event from now on; Qt sends none while no reader listens, so this turns its
// accessibility on, as its own tests do. False where the platform has none.
inline bool listenAsAScreenReader() {
    QAccessible::installUpdateHandler(listen);
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (platform == nullptr) {
        return false;
    }
    platform->setActive(true);
    return true;
}

}  // namespace lumo::testing
