// Draws the six preset pictures into a resources folder.
//
//   generate_presets <resources dir>
//
// writes <dir>/presets/<name>.bmp for each preset. The output depends on
// nothing but this program, so regenerating leaves the committed files unchanged.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "PresetPictures.h"

namespace {

bool WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    return file.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_presets <resources dir>\n");
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    if (!resources.mkpath("presets")) {
        std::fprintf(stderr, "cannot create %s/presets\n", argv[1]);
        return 1;
    }
    for (const presets::PresetPicture& preset : presets::PresetPictures()) {
        const QString path = resources.filePath(QStringLiteral("presets/") + preset.fileName);
        if (!WriteFile(path, presets::EncodePreset(preset))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
