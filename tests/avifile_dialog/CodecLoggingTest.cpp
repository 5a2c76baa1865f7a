// The codec's messages in the tool's own logging category: silent by
// default, shown once the documented rule switches the category on.
#include "platform/avifile_dialog/CodecLogging.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <mutex>
#include <string>
#include <vector>

#include "avi/CodecLog.h"
#include "avi/Compressors.h"
#include "tests/avifile/AviTestFiles.h"

namespace {

// Capture runs on whichever thread emits a Qt message, so every read or write of seen takes this
// lock first.
std::mutex seenMutex;
std::vector<std::string> seen;  // "category: message"

// Stores each message as "category: text"; a message with no category still gets the separator, so
// it reads ": text" and fails the prefix check in the second test.
void Capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(seenMutex);
    seen.push_back(std::string(context.category ? context.category : "") + ": " +
                   message.toStdString());
}

// Clears seen before installing Capture so earlier lines cannot leak in, and puts the previous
// handler back before reading, so only the writing of three 32 x 32 H264 frames is captured; the
// copy is returned under the lock.
std::vector<std::string> LoggedWhileWritingH264() {
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    avitest::ScratchFolder folder;
    EXPECT_EQ(avitest::WriteAvi(folder.File("logged.avi"), avitest::MakeFrames(32, 32, 3),
                                avitest::Options(avi::MakeFourCc("H264"))),
              AVIERR_OK);
    qInstallMessageHandler(previous);
    std::lock_guard lock(seenMutex);
    return seen;
}

class CodecLoggingTest : public testing::Test {
  protected:
    void SetUp() override {
        if (avi::FindCompressor(avi::MakeFourCc("H264")) == nullptr) {
            GTEST_SKIP() << "this libavcodec has no x264";
        }
        avifile::RouteCodecMessagesToQtLogging();
    }
    // Resetting the filter rules and the sink here keeps one test's logging switch from reaching
    // the next test.
    void TearDown() override {
        QLoggingCategory::setFilterRules(QString());
        avi::SetCodecLogSink(nullptr);
    }
};

TEST_F(CodecLoggingTest, IsSilentByDefault) {
    EXPECT_EQ(LoggedWhileWritingH264(), std::vector<std::string>{});
}

TEST_F(CodecLoggingTest, TheDocumentedRuleShowsX264sLines) {
    QLoggingCategory::setFilterRules(QStringLiteral("aviwriter.codec.debug=true"));
    const std::vector<std::string> logged = LoggedWhileWritingH264();
    ASSERT_FALSE(logged.empty());
    bool statistics = false;
    for (const std::string& line : logged) {
        // rfind at position 0 tests for a prefix: each captured line, not just some, must carry
        // the codec category.
        EXPECT_EQ(line.rfind("aviwriter.codec: ", 0), 0u) << line;
        // At least one line has to be libx264's own info output, which proves the encoder's
        // messages and not only the tool's pass through the category.
        statistics = statistics || line.find("info: [libx264 @") != std::string::npos;
    }
    EXPECT_TRUE(statistics) << logged.front();
}

}  // namespace
