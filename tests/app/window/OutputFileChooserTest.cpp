// The output name chosen in a save dialog, opened from the name field's own
// icon or with Ctrl+Shift+S; a typed name works as before.
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>

#include "WriteCommandFixture.h"

namespace apptest {
namespace {

class OutputFileChooserTest : public WriteCommandTest {
  protected:
    QAction* ChooserAction() const {
        return form->Edit1->findChild<QAction*>(QStringLiteral("ChooseOutputFile"));
    }
};

// In the save dialog: the name typed into its name field, then Enter.
Step SaveAs(const QString& name, QFileDialog::AcceptMode* mode, QStringList* filters) {
    return [=](QDialog& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        ASSERT_NE(dialog, nullptr) << window.windowTitle().toStdString();
        *mode = dialog->acceptMode();
        *filters = dialog->nameFilters();
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        nameField->setText(name);
        QTest::keyClick(nameField, Qt::Key_Return);
    };
}

TEST_F(OutputFileChooserTest, TheShortcutOpensTheSaveDialogAndTheChoiceFillsTheField) {
    TypeFileName(QString::fromStdString(PathOf("earlier.avi")));
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QStringList filters;

    ModalScript script({SaveAs(QStringLiteral("movie"), &mode, &filters)});
    QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);

    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Choose the AVI file");
    EXPECT_EQ(script.Seen()[0].owner, form.get());
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_EQ(filters, QStringList{QStringLiteral("AVI files (*.avi)")});
    // In the folder of the name it opened on, with the suffix added.
    EXPECT_EQ(form->Edit1->text().toStdString(), PathOf("movie.avi"));
    EXPECT_TRUE(FolderContents().empty()) << "choosing a name writes nothing";
}

TEST_F(OutputFileChooserTest, TheFieldsIconOpensItAndCancelKeepsTheTypedName) {
    TypeFileName(QStringLiteral("typed.avi"));
    QAction* action = ChooserAction();
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->icon().isNull());
    EXPECT_TRUE(form->Edit1->actions().contains(action));

    ModalScript script({PressKey(Qt::Key_Escape)});
    action->trigger();

    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Choose the AVI file");
    EXPECT_EQ(form->Edit1->text().toStdString(), "typed.avi");
}

}  // namespace
}  // namespace apptest
