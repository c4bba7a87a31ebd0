// The user's language for the texts of the toolkit, and for the few of ours it does not carry.
#pragma once

#include <QLocale>

namespace lumo {

// Installs Qt's own translations for locale (Debian's qt6-translations-l10n) and ours, on the
// application object, which owns them. Nothing changes for a locale without them, such as C.
void installTranslations(const QLocale& locale = QLocale());

}  // namespace lumo
