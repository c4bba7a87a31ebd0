#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lumo {
namespace {

struct Translation {
    const char* context;
    const char* source;
    const char* chinese;
};

// Texts of ours shown in the user's language; every other text of lumo is fixed, in both languages.
constexpr Translation kTranslations[] = {
    {"lumo", "Error", "错误"},
};

// A handful of strings do not need Qt's Linguist tools and their .qm files.
class OwnTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char*, int) const override {
        for (const Translation& entry : kTranslations) {
            if (qstrcmp(context, entry.context) == 0 && qstrcmp(source, entry.source) == 0) {
                return QString::fromUtf8(entry.chinese);
            }
        }
        return {};
    }
};

}  // namespace

void installTranslations(const QLocale& locale) {
    auto* toolkit = new QTranslator(qApp);
    if (toolkit->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(toolkit);
    } else {
        delete toolkit;
    }
    if (locale.language() == QLocale::Chinese) {
        QCoreApplication::installTranslator(new OwnTranslator(qApp));
    }
}

}  // namespace lumo
