#include "CompressorSettingsDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "TabOrder.h"
#include "avi/Compressors.h"
#include "ui_CompressorSettingsDialog.h"

namespace avifile {

CompressorSettingsDialog::CompressorSettingsDialog(const avi::CompressorInfo& compressor,
                                                   const avi::CodecChoices& choices,
                                                   bool qualityInEffect, QWidget* parent)
    : QDialog(parent),
      handler_(compressor.handler),
      qualityInEffect_(qualityInEffect),
      ui_(std::make_unique<Ui::CompressorSettingsDialog>()) {
    ui_->setupUi(this);
    setWindowTitle(
        QStringLiteral("Configure %1").arg(QString::fromStdString(compressor.displayName)));
    AddOptionRows(choices);
    SetUpButtons();
    UpdateEnabledOptions();
}

CompressorSettingsDialog::~CompressorSettingsDialog() = default;

// One row per option of this compressor, so the rows are made here rather
// than in the form description.
void CompressorSettingsDialog::AddOptionRows(const avi::CodecChoices& choices) {
    const std::vector<avi::CodecOption>& options = avi::CodecOptionsOf(handler_);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const avi::CodecOption& option = options[i];
        auto* list = new QComboBox;
        list->setObjectName(QString::fromStdString(option.name));
        for (const avi::CodecChoice& choice : option.choices) {
            list->addItem(QString::fromStdString(choice.label),
                          QString::fromStdString(choice.name));
        }
        const int chosen = i < choices.size() ? choices[i] : option.defaultChoice;
        list->setCurrentIndex(chosen >= 0 && chosen < list->count() ? chosen
                                                                    : option.defaultChoice);
        auto* label = new QLabel(QString::fromStdString(option.label));
        label->setBuddy(list);
        ui_->optionsLayout->addRow(label, list);
        labels_.push_back(label);
        lists_.push_back(list);
        connect(list, &QComboBox::currentIndexChanged, this,
                &CompressorSettingsDialog::UpdateEnabledOptions);
    }
}

// The lists come first in the tab order, although the buttons were made
// before them, and Return presses OK unless another button has the focus.
void CompressorSettingsDialog::SetUpButtons() {
    QPushButton* ok = ui_->buttons->button(QDialogButtonBox::Ok);
    std::vector<QWidget*> order(lists_.begin(), lists_.end());
    order.push_back(ok);
    order.push_back(ui_->buttons->button(QDialogButtonBox::Cancel));
    ChainTabOrder(order);
    ok->setDefault(true);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

avi::CodecChoices CompressorSettingsDialog::Choices() const {
    avi::CodecChoices choices;
    for (const QComboBox* list : lists_) {
        choices.push_back(list->currentIndex());
    }
    return choices;
}

// The main dialog's rule here too: an option that would change nothing now
// (FFV1's slices below version 3) is greyed and keeps its choice.
void CompressorSettingsDialog::UpdateEnabledOptions() {
    const avi::CodecChoices choices = Choices();
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const bool inEffect = avi::CodecOptionInEffect(handler_, choices, i, qualityInEffect_);
        lists_[i]->setEnabled(inEffect);
        labels_[i]->setEnabled(inEffect);
    }
}

}  // namespace avifile
