#include "CompressorAboutDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "avi/Compressors.h"
#include "avi/FourCc.h"

namespace avifile {
namespace {

QLabel* Value(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CompressorAboutDialog::CompressorAboutDialog(const avi::CompressorInfo& compressor, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    const QString name = QString::fromStdString(compressor.displayName);
    setWindowTitle(QStringLiteral("About %1").arg(name));
    const avi::CompressorAbout about = avi::AboutCompressor(compressor);
    QString encoder = QString::fromStdString(about.encoder);
    if (!about.encoderDescription.empty()) {
        encoder += QStringLiteral(": %1").arg(QString::fromStdString(about.encoderDescription));
    }
    const QString unplayable = about.knownUnplayableBy.empty()
                                   ? QStringLiteral("None known")
                                   : QString::fromStdString(about.knownUnplayableBy);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Compressor:"), Value(name, "name"));
    form->addRow(QStringLiteral("FourCC:"),
                 Value(QString::fromStdString(avi::FourCcText(compressor.handler)), "fourcc"));
    form->addRow(QStringLiteral("Encoder:"), Value(encoder, "encoder"));
    form->addRow(QStringLiteral("Library:"),
                 Value(QString::fromStdString(about.library), "library"));
    form->addRow(QStringLiteral("Compression:"),
                 Value(about.lossless ? QStringLiteral("Lossless: decoded frames equal the input")
                                      : QStringLiteral("Lossy"),
                       "compression"));
    form->addRow(QStringLiteral("Frames:"),
                 Value(about.intraOnly ? QStringLiteral("Intra-only: every frame a key frame")
                                       : QStringLiteral("Key frames and inter frames"),
                       "frames"));
    form->addRow(QStringLiteral("Known not to play it:"), Value(unplayable, "unplayableBy"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->setObjectName(QStringLiteral("buttons"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

}  // namespace avifile
