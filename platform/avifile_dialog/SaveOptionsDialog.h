// The modal "Video Compression" dialog behind AVISaveOptions.
#pragma once

#include <QDialog>
#include <QSize>
#include <cstdint>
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

// The frames of the stream a choice is for.
struct StreamFrames {
    QSize size;
    std::uint32_t rate = 0;  // rate / scale frames per second
    std::uint32_t scale = 0;
};

// Shows one options record as controls (laid out in SaveOptionsDialog.ui)
// and turns the controls back into a record. It never touches the caller's
// record: the entry point decides whether the choice is written back.
class SaveOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    // flags: ICMF_CHOOSE_KEYFRAME and ICMF_CHOOSE_DATARATE show those rows.
    // stream: unless flags hold ICMF_CHOOSE_ALLCOMPRESSORS, compressors that
    // cannot code its frame size are listed greyed with their reason; the
    // data-rate field states the chosen compressor's floor for its size and
    // rate. Without one every compressor is offered and no floor is stated.
    SaveOptionsDialog(UINT flags, const AVICOMPRESSOPTIONS& options,
                      std::optional<StreamFrames> stream, QWidget* owner);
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
    void StateDataRateFloor();
    int DataRateFloorKilobytes(avi::FourCc handler);
    bool QualityInEffect() const;
    bool HasCompressors() const;
    const avi::CompressorInfo& SelectedCompressor() const;
    avi::CodecChoices& ChoicesOf(avi::FourCc handler);

    AVICOMPRESSOPTIONS opened_;
    std::optional<StreamFrames> stream_;
    bool offersAll_ = true;  // no compressor is greyed for the stream's frame size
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
    // Per compressor, the data-rate floor in kilobytes: measured by
    // compressing a picture, so only once.
    std::map<avi::FourCc, int> floors_;

    std::unique_ptr<Ui::SaveOptionsDialog> ui_;
};

}  // namespace avifile
