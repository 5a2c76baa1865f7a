// The About box of one compressor: what it is, which encoder and library
// version make it, what kind of stream it writes and who cannot play it.
#pragma once

#include <QDialog>

namespace avi {
struct CompressorInfo;
}

namespace avifile {

class CompressorAboutDialog : public QDialog {
    Q_OBJECT

  public:
    CompressorAboutDialog(const avi::CompressorInfo& compressor, QWidget* parent);
};

}  // namespace avifile
