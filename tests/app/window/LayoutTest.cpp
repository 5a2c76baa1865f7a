// The window's layout. The table holds the places, sizes, texts and creation
// order that the window is required to have, not values read from its
// description: a change to resources/Main.ui or to the toolkit's form loader
// that moves, resizes or renames a control fails here.
#include <QFile>
#include <QFontDatabase>
#include <QScrollBar>
#include <vector>

#include "WindowFixture.h"
#include "tests/vcl/QtPrinters.h"

namespace {

struct ControlRow {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;
};

const std::vector<ControlRow> kControls{
    {"Label1", "TLabel", {320, 16, 66, 13}, "AVI File Name"},
    {"Image1", "TImage", {8, 256, 145, 137}, nullptr},
    {"Image4", "TImage", {8, 399, 145, 137}, nullptr},
    {"Image2", "TImage", {159, 256, 145, 137}, nullptr},
    {"Image5", "TImage", {159, 399, 145, 137}, nullptr},
    {"TargetImage", "TImage", {8, 8, 281, 234}, nullptr},
    {"Image3", "TImage", {310, 256, 145, 137}, nullptr},
    {"Image6", "TImage", {310, 399, 145, 137}, nullptr},
    {"Edit1", "TEdit", {320, 35, 192, 21}, "C:\\Test.AVI"},
    {"Button1", "TButton", {320, 156, 137, 25}, "Write Images to AVI File"},
    {"RadioButton1", "TRadioButton", {320, 70, 113, 17}, "Color Images"},
    {"RadioButton2", "TRadioButton", {320, 93, 113, 17}, "B&W Images"},
    {"RadioButton3", "TRadioButton", {320, 116, 113, 17}, "All Images"},
};

QString TextOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    return {};
}

std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

std::vector<QWidget*> Controls(TForm1& form) {
    std::vector<QWidget*> controls;
    for (const ControlRow& row : kControls) {
        controls.push_back(qobject_cast<QWidget*>(form.FindComponent(row.name)));
    }
    return controls;
}

TEST_F(WindowTest, ControlsComeInCreationOrderWithTheirPlacesAndTexts) {
    std::vector<QString> created;
    for (QObject* child : form->children()) {
        if (child->isWidgetType()) {
            created.push_back(child->objectName());
        }
    }
    ASSERT_EQ(created.size(), kControls.size());
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlRow& row = kControls[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(created[i], row.name);
        auto* control = qobject_cast<QWidget*>(form->FindComponent(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.className);
        EXPECT_EQ(control->parentWidget(), form.get());
        if (row.name != QLatin1String("Label1")) {  // the label sizes itself to its caption
            EXPECT_EQ(control->geometry(), row.geometry);
        } else {
            EXPECT_EQ(control->pos(), row.geometry.topLeft());
        }
        if (row.text != nullptr) {
            EXPECT_EQ(TextOf(control), row.text);
        }
    }
}

// What a person needs of any layout, whatever the numbers: every control
// wholly inside the client area, no two on top of each other, and every
// button's caption shown whole at the window's font.
TEST_F(WindowTest, ControlsLieInsideTheClientAreaApartAndShowTheirTextsWhole) {
    ShowActive();
    const QRect client = form->rect();
    const std::vector<QWidget*> controls = Controls(*form);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QWidget& control = *controls[i];
        SCOPED_TRACE(control.objectName().toStdString());
        EXPECT_TRUE(control.isVisible());
        EXPECT_TRUE(client.contains(control.geometry()))
            << Describe(control.geometry()) << " outside " << Describe(client);
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(control.geometry().intersects(controls[j]->geometry()))
                << "overlaps " << controls[j]->objectName().toStdString();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
            // The size Qt's style needs for the caption and, for a radio
            // button, its indicator.
            EXPECT_LE(button->sizeHint().width(), button->width());
            EXPECT_LE(button->sizeHint().height(), button->height());
        }
    }
}

TEST_F(WindowTest, WindowHasItsClientSizeFontAndSevenStretchedImages) {
    EXPECT_EQ(form->size(), QSize(527, 562));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_FALSE(form->font().bold());
    // Wine's Tahoma stands in where the system has none registered.
    const bool tahomaAvailable =
        QFontDatabase::hasFamily("Tahoma") || QFile::exists("/usr/share/wine/fonts/tahoma.ttf");
    EXPECT_EQ(form->font().family(), tahomaAvailable ? "Tahoma" : "DejaVu Sans");
    for (QWidget* control : Controls(*form)) {
        EXPECT_EQ(control->font(), form->font()) << control->objectName().toStdString();
        if (auto* image = qobject_cast<TImage*>(control)) {
            EXPECT_TRUE(image->Stretch()) << control->objectName().toStdString();
            EXPECT_EQ(image->focusPolicy(), Qt::NoFocus);
        }
    }
    EXPECT_FALSE(form->Button1->isDefault());
    EXPECT_FALSE(form->Button1->autoDefault());
    // The label is as high as a line of its font and as wide as its caption.
    EXPECT_EQ(form->Label1->height(), QFontMetrics(form->font()).height());
    EXPECT_EQ(form->Label1->width(), QFontMetrics(form->font()).horizontalAdvance("AVI File Name"));
}

TEST_F(WindowTest, ResizingMovesNoControlAndShowsNoScrollBar) {
    ShowActive();
    std::vector<QRect> before;
    for (QWidget* control : Controls(*form)) {
        before.push_back(control->geometry());
    }
    for (QSize size : {QSize(200, 150), QSize(900, 800), QSize(527, 562)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        const std::vector<QWidget*> controls = Controls(*form);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(controls[i]->geometry(), before[i])
                << controls[i]->objectName().toStdString();
        }
        EXPECT_TRUE(form->findChildren<QScrollBar*>().isEmpty());
    }
}

TEST_F(WindowTest, AfterCreationTheCaptionIsSetAndColourImagesChosen) {
    EXPECT_EQ(form->Caption(), "AVI Compressed File Writer by Tolvaran");
    EXPECT_TRUE(form->RadioButton1->Checked());
    EXPECT_FALSE(form->RadioButton2->Checked());
    EXPECT_FALSE(form->RadioButton3->Checked());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
