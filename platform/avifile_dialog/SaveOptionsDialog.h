// The modal "Video Compression" dialog behind AVISaveOptions.
#pragma once

#include <QDialog>
#include <QSize>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "avi/CodecOptions.h"
#include "avi/FourCc.h"
#include "platform/avifile/AviFile.h"

namespace Ui {
class SaveOptionsDialog;
}

namespace avi {
struct CompressorInfo;
}

namespace avifile {

// Shows one options record as controls (laid out in SaveOptionsDialog.ui)
// and turns the controls back into a record. It never touches the caller's
// record: the entry point decides whether the choice is written back.
class SaveOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    // flags: ICMF_CHOOSE_KEYFRAME and ICMF_CHOOSE_DATARATE show those rows.
    // frameSize: the stream's; compressors that cannot code it are listed
    // greyed with their reason. Without one every compressor is offered.
    SaveOptionsDialog(UINT flags, const AVICOMPRESSOPTIONS& options, std::optional<QSize> frameSize,
                      QWidget* owner);
    ~SaveOptionsDialog() override;

    // The record the dialog opened on, changed as the controls now say.
    AVICOMPRESSOPTIONS ChosenOptions() const;

  private:
    void SetUpControls();
    void FillCompressorList();
    void ShowAskedRows();
    void ConnectControls();
    void ShowOptions(const AVICOMPRESSOPTIONS& options);
    void OnCompressorChanged(int index);
    void OnQualityChanged(int quality);
    void OnKeyFrameEveryEdited(int frames);
    void OnConfigure();
    void OnAbout();
    void UpdateEnabledControls();
    void FitKeyFrameLimit();
    bool QualityInEffect() const;
    const avi::CompressorInfo& SelectedCompressor() const;
    avi::CodecChoices& ChoicesOf(avi::FourCc handler);

    AVICOMPRESSOPTIONS opened_;
    std::optional<QSize> frameSize_;
    bool showsKeyFrames_ = false;
    bool showsDataRate_ = false;
    std::vector<bool> offered_;  // per list entry: it can code the stream's frame size
    int lastOffered_ = 0;
    int keyFrameWish_ = 0;  // the interval typed, kept while a compressor takes less
    bool fittingLimit_ = false;
    // The compressor's own settings as the dialog holds them, per compressor,
    // and the compressors whose Configure dialog was confirmed.
    std::map<avi::FourCc, avi::CodecChoices> choices_;
    std::set<avi::FourCc> configured_;

    std::unique_ptr<Ui::SaveOptionsDialog> ui_;
};

}  // namespace avifile
