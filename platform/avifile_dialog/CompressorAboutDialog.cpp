/*
 * Builds a modal About box for one compressor from the facts avi::AboutCompressor reports, filling
 * the form's labels once in the constructor; the dialog only shows them and returns nothing to its
 * caller.
 */
#include "CompressorAboutDialog.h"

#include <QPushButton>

#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "ui_CompressorAboutDialog.h"

namespace avifile {

CompressorAboutDialog::CompressorAboutDialog(const avi::CompressorInfo& compressor, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CompressorAboutDialog>()) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("About %1").arg(QString::fromStdString(compressor.displayName)));
    ShowFacts(compressor);
    // Only accepted is connected, and OK is the default so Return closes the box.
    ui_->buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

CompressorAboutDialog::~CompressorAboutDialog() = default;

void CompressorAboutDialog::ShowFacts(const avi::CompressorInfo& compressor) {
    const avi::CompressorAbout about = avi::AboutCompressor(compressor);
    QString encoder = QString::fromStdString(about.encoder);
    // The encoder's description is appended only when present, giving "encoder: description" or
    // the bare encoder name.
    if (!about.encoderDescription.empty()) {
        encoder += QStringLiteral(": %1").arg(QString::fromStdString(about.encoderDescription));
    }
    ui_->name->setText(QString::fromStdString(compressor.displayName));
    ui_->fourcc->setText(QString::fromStdString(avi::FourCcText(compressor.handler)));
    ui_->encoder->setText(encoder);
    ui_->library->setText(QString::fromStdString(about.library));
    // Each flag becomes a fixed sentence rather than yes or no, so the user reads what lossless or
    // intra-only means.
    ui_->compression->setText(about.lossless
                                  ? QStringLiteral("Lossless: decoded frames equal the input")
                                  : QStringLiteral("Lossy"));
    ui_->frames->setText(about.intraOnly ? QStringLiteral("Intra-only: every frame a key frame")
                                         : QStringLiteral("Key frames and inter frames"));
    // An empty string means no player is known to fail, shown as "None known" rather than a blank
    // field.
    ui_->unplayableBy->setText(about.knownUnplayableBy.empty()
                                   ? QStringLiteral("None known")
                                   : QString::fromStdString(about.knownUnplayableBy));
}

}  // namespace avifile
