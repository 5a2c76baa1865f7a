/*
 * Resolves a font family name to one Qt can draw. An installed family is used as it is. Otherwise
 * a matching file from kKnownFontFiles is registered with the application, under the family name
 * the file reports. Failing both, the fixed family kStandIn is used.
 */
#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <array>

namespace {

struct FontSource {
    const char* family;
    const char* file;
};

// Debian's fonts-wine ships these without registering them with fontconfig.
constexpr std::array kKnownFontFiles{
    FontSource{"Tahoma", "/usr/share/wine/fonts/tahoma.ttf"},
};

constexpr const char* kStandIn = "DejaVu Sans";

QString RegisteredFamily(const QString& family) {
    for (const FontSource& source : kKnownFontFiles) {
        if (family.compare(QLatin1String(source.family), Qt::CaseInsensitive) != 0) {
            continue;
        }
        // A file that cannot be loaded gives a negative id, and the search moves on to the next
        // entry.
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(source.file));
        if (id < 0) {
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            return families.front();
        }
    }
    return {};
}

}  // namespace

QString AvailableFontFamily(const QString& family) {
    if (QFontDatabase::hasFamily(family)) {
        return family;
    }
    if (QString registered = RegisteredFamily(family); !registered.isEmpty()) {
        return registered;
    }
    return QString::fromUtf8(kStandIn);
}
