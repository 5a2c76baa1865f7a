/*
 * Checks ShowMessage's box and how it closes. The box has no icon, the application title as
 * caption, the text exactly as given and a single OK button that is both default and escape; it is
 * application-modal and centred on the primary screen. Return and Escape each close it.
 */
#include "platform/vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "ModalBox.h"
#include "platform/vcl/Forms.h"

namespace {

TEST(ShowMessage, ShowsTheTextPlainUnderTheTitleWithOneOkButton) {
    bool seen = false;
    WhenModalShown([&seen](QWidget& widget) {
        auto* box = qobject_cast<QMessageBox*>(&widget);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowTitle(), Application->Title());
        EXPECT_EQ(box->text(), "File successfully saved to disk");  // no period added
        ASSERT_EQ(box->buttons().size(), 1);
        QAbstractButton* ok = box->buttons().front();
        EXPECT_EQ(box->standardButton(ok), QMessageBox::Ok);
        EXPECT_EQ(box->defaultButton(), ok);
        EXPECT_EQ(box->escapeButton(), ok);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // A Manhattan distance of at most 4 allows a few pixels of rounding between the frame
        // centre and the screen centre.
        EXPECT_LE((box->frameGeometry().center() - screenCentre).manhattanLength(), 4);
    });
    ShowMessage("File successfully saved to disk");
    EXPECT_TRUE(seen);
}

TEST(ShowMessage, EnterAndEscapeBothCloseTheBox) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool seen = false;
        // The key is handed to WhenModalShown with the check, and seen confirms the box appeared
        // for each key.
        WhenModalShown([&seen](QWidget&) { seen = true; }, key);
        ShowMessage("File Save terminated with error");
        EXPECT_TRUE(seen) << key;
    }
}

}  // namespace
