// Tooltips that show their text as it is.
#pragma once

#include <QString>

namespace lumo {

// text as a tooltip shows it word for word: Qt would render anything that looks like HTML as rich
// text, images included. Spaces and line breaks stay, and long lines still wrap.
QString plainTooltip(const QString& text);

}  // namespace lumo
