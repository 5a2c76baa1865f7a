// The About box of one compressor: what it is, which encoder and library
// version make it, what kind of stream it writes and who cannot play it.
// Laid out in CompressorAboutDialog.ui.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CompressorAboutDialog;
}

namespace avi {
struct CompressorInfo;
}

namespace avifile {

class CompressorAboutDialog : public QDialog {
    Q_OBJECT

  public:
    CompressorAboutDialog(const avi::CompressorInfo& compressor, QWidget* parent);
    ~CompressorAboutDialog() override;

  private:
    void ShowFacts(const avi::CompressorInfo& compressor);

    std::unique_ptr<Ui::CompressorAboutDialog> ui_;
};

}  // namespace avifile
