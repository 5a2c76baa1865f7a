// An image-format plug-in for tests whose pictures never finish decoding:
// a ".stall" file is a 64 x 48 picture to the check, and its read waits
// for good. When it starts waiting it creates the file that the variable
// AVIWRITER_TEST_STALL_MARKER names, so that a test knows the program is
// inside a decode that only the end of the process ends.
#include <QFile>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QVariant>
#include <chrono>
#include <thread>

namespace {

class StallHandler final : public QImageIOHandler {
  public:
    bool canRead() const override { return true; }

    bool read(QImage*) override {
        const QByteArray marker = qgetenv("AVIWRITER_TEST_STALL_MARKER");
        if (!marker.isEmpty()) {
            QFile(QString::fromLocal8Bit(marker)).open(QIODevice::WriteOnly);
        }
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }

    bool supportsOption(ImageOption option) const override { return option == Size; }
    QVariant option(ImageOption option) const override {
        return option == Size ? QVariant(QSize(64, 48)) : QVariant();
    }
};

}  // namespace

class StallPlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "stall.json")

  public:
    Capabilities capabilities(QIODevice*, const QByteArray& format) const override {
        return format == "stall" ? CanRead : Capabilities();
    }
    // The reader that asked takes the handler and deletes it, as Qt's
    // plug-in interface has it.
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new StallHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "StallPlugin.moc"
