#include "Forms.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>

#include "AfterFirstPaint.h"
#include "Exceptions.h"
#include "ExtCtrls.h"
#include "Fonts.h"
#include "FormRules.h"
#include "platform/win/WindowHandle.h"

TApplication* Application = nullptr;

namespace {

void StandardErrorBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() = default;

QObject* TForm::FindComponent(const QString& name) const {
    for (QObject* child : children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            return child;
        }
    }
    return nullptr;
}

HWND TForm::Handle() const {
    return HandleOfWidget(const_cast<TForm*>(this));
}

void TForm::Loaded() {
    ApplyFont();
    LoadPictures();
    RunEventHandler(OnCreate, this);
}

void TForm::ApplyFont() {
    const QString name = property("FontName").toString();
    if (name.isEmpty()) {
        return;
    }
    QFont font(AvailableFontFamily(name));
    // The toolkit's negative height is the character height without the
    // internal leading, which is what a pixel size means in Qt.
    const int height = property("FontHeight").toInt();
    if (height != 0) {
        font.setPixelSize(height < 0 ? -height : height);
    }
    setFont(font);
}

void TForm::LoadPictures() {
    for (TImage* image : findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString path = image->property("Picture").toString();
        if (!path.isEmpty()) {
            image->LoadPicture(path);
        }
    }
}

void TForm::showEvent(QShowEvent* event) {
    // Placed once, before the first showing; the user moves it from then on.
    if (!placed_ && !isMinimized() && !isMaximized() &&
        property("Position").toString() == QLatin1String("poDesktopCenter")) {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        move(DesktopCenteredPosition(desktop, frameGeometry().size()));
    }
    placed_ = true;
    QWidget::showEvent(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing the main window ends the application without a question, even
    // when other windows are still open.
    if (Application != nullptr && Application->MainForm() == this) {
        QCoreApplication::quit();
    }
}

TApplication::TApplication(int& argc, char** argv)
    : qt_(argc, argv),
      title_(DefaultApplicationTitle(QCoreApplication::applicationFilePath())),
      errorBox_(StandardErrorBox) {
    Application = this;
}

TApplication::~TApplication() {
    forms_.clear();
    Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
    }
    forms_.push_back(std::move(form));
}

namespace {

// Read as the PNG it is, by Qt's own reader: a picture whose format is
// guessed is offered to every image-format plug-in, and each is loaded for
// it.
void SetApplicationIcon() {
    QImageReader reader(QStringLiteral(":/icon.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage icon = reader.read();
    if (!icon.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
}

}  // namespace

int TApplication::Run() {
    if (mainForm_ == nullptr) {
        return 0;
    }
    // The task list's icon need not hold up the window's first paint.
    AfterFirstPaint(*mainForm_, SetApplicationIcon);
    mainForm_->show();
    return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
    errorBox_(title_, WithClosingPeriod(QString::fromUtf8(error.what())));
}

void TApplication::SetErrorBox(TErrorBox box) {
    errorBox_ = box ? std::move(box) : TErrorBox(StandardErrorBox);
}

void RunEventHandler(const TNotifyEvent& handler, TObject* sender) noexcept {
    if (!handler) {
        return;
    }
    try {
        try {
            handler(sender);
        } catch (const std::exception& error) {
            if (Application == nullptr) {
                throw;
            }
            Application->ShowException(error);
        } catch (...) {
            if (Application == nullptr) {
                throw;
            }
            Application->ShowException(Exception("Unknown error"));
        }
    } catch (const std::exception& error) {
        // Nothing is left to show it with; the event loop must still not see it.
        qWarning("Error not shown: %s", error.what());
    } catch (...) {
        qWarning("Error not shown");
    }
}
