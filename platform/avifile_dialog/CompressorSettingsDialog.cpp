#include "CompressorSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "avi/Compressors.h"

namespace avifile {

CompressorSettingsDialog::CompressorSettingsDialog(const avi::CompressorInfo& compressor,
                                                   const avi::CodecChoices& choices,
                                                   bool qualityInEffect, QWidget* parent)
    : QDialog(parent), handler_(compressor.handler), qualityInEffect_(qualityInEffect) {
    setObjectName(QStringLiteral("configureDialog"));
    setWindowTitle(
        QStringLiteral("Configure %1").arg(QString::fromStdString(compressor.displayName)));
    const std::vector<avi::CodecOption>& options = avi::CodecOptionsOf(handler_);
    auto* form = new QFormLayout;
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
        form->addRow(label, list);
        labels_.push_back(label);
        lists_.push_back(list);
        connect(list, &QComboBox::currentIndexChanged, this,
                &CompressorSettingsDialog::UpdateEnabledOptions);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);  // once inside the dialog
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateEnabledOptions();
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
