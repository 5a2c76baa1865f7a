// AVISaveOptions around the dialog: argument checks, the chooser seam,
// failures while choosing, and more than one stream.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "DialogDriver.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/win/WindowHandle.h"

namespace {

using avi::MakeFourCc;
using avifile::SetCompressorChooser;
using dialogtest::FailIfDialogAppears;
using dialogtest::RunDialog;

// Zeroing the whole struct first makes every byte known, padding included, which SameBytes needs
// because it compares records with memcmp.
AVICOMPRESSOPTIONS RecordWithHandler(FOURCC handler) {
    AVICOMPRESSOPTIONS record;
    std::memset(&record, 0, sizeof record);
    record.fccHandler = handler;
    // A nonzero quality makes any overwrite of the record by a refused call show up in the byte
    // comparison.
    record.dwQuality = 1234;
    return record;
}

bool SameBytes(const AVICOMPRESSOPTIONS& a, const AVICOMPRESSOPTIONS& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SaveOptionsEntryTest : public testing::Test {
  protected:
    // Clears any installed chooser so that a chooser from one test never replaces the dialog in
    // the next test.
    void TearDown() override { SetCompressorChooser({}); }
};

TEST_F(SaveOptionsEntryTest, RefusesBadArgumentsWithoutShowingAnything) {
    // Any dialog that appears while the guard is alive fails the test, because bad arguments must
    // be refused before anything is shown.
    FailIfDialogAppears guard;
    AVICOMPRESSOPTIONS record = RecordWithHandler(0);
    const AVICOMPRESSOPTIONS before = record;
    // With a stream count of 2, the null second entry of this list is the null record that the
    // test case relies on.
    AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
    AVICOMPRESSOPTIONS* noRecord[] = {nullptr, nullptr};
    PAVISTREAM streams[] = {nullptr, nullptr};
    QWidget parent;
    QWidget child(&parent);
    // A handle that names no live top-level window, as after the window was destroyed.
    const HWND staleWindow = HandleOfWidget(&child);

    struct Case {
        const char* what;
        HWND window;
        int streamCount;
        AVICOMPRESSOPTIONS** options;
    };
    const Case cases[] = {
        {"no options list", nullptr, 1, nullptr},
        {"a null record", nullptr, 1, noRecord},
        {"no streams", nullptr, 0, options},
        {"a negative stream count", nullptr, -1, options},
        {"a second record that is null", nullptr, 2, options},
        {"a window that no longer exists", staleWindow, 1, options},
    };
    for (const Case& c : cases) {
        // Every case must return 0 and leave the record exactly as it was, byte for byte.
        EXPECT_EQ(AVISaveOptions(c.window, ICMF_CHOOSE_KEYFRAME, c.streamCount, streams, c.options),
                  0)
            << c.what;
        EXPECT_TRUE(SameBytes(record, before)) << c.what;
    }
}

TEST_F(SaveOptionsEntryTest, AnInstalledChooserReplacesTheDialog) {
    FailIfDialogAppears guard;
    QWidget owner;
    owner.show();
    std::vector<UINT> flagsSeen;
    // This chooser replaces the dialog: it checks the owner handle, records the flags and writes a
    // handler into the record it is given.
    SetCompressorChooser([&](HWND window, UINT flags, AVICOMPRESSOPTIONS& options) -> INT_PTR {
        EXPECT_EQ(window, HandleOfWidget(&owner));
        flagsSeen.push_back(flags);
        options.fccHandler = MakeFourCc("MJPG");
        return 1;
    });
    AVICOMPRESSOPTIONS record = RecordWithHandler(0);
    AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
    PAVISTREAM streams[] = {nullptr, nullptr};
    // The call returns the chooser's 1, and the flags value 3 reaches the chooser unchanged,
    // exactly once.
    EXPECT_EQ(AVISaveOptions(HandleOfWidget(&owner), 3, 1, streams, options), 1);
    EXPECT_EQ(record.fccHandler, MakeFourCc("MJPG"));
    EXPECT_EQ(flagsSeen, std::vector<UINT>{3});

    // A chooser that returns 0 makes the whole call return 0, just as a cancelled dialog does.
    SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS&) -> INT_PTR { return 0; });
    EXPECT_EQ(AVISaveOptions(nullptr, 3, 1, streams, options), 0);
}

// A choice that fails (here: a chooser that throws) is no answer of the
// user's: the caller gets a failure code and the reason, not a cancel.
TEST_F(SaveOptionsEntryTest, AFailureWhileChoosingIsAnErrorWithItsReason) {
    FailIfDialogAppears guard;
    struct Case {
        const char* what;
        // fail throws the case's exception from inside the chooser.
        void (*fail)();
        INT_PTR result;
        const char* reason;
    };
    // std::bad_alloc is itself a std::exception, yet it must come back as AVIERR_MEMORY with a
    // fixed text instead of its what() string.
    const Case cases[] = {
        {"a std::exception", [] { throw std::runtime_error("the codec list is unreadable"); },
         AVIERR_ERROR, "the codec list is unreadable"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, AVIERR_MEMORY, "Out of memory"},
        {"something else", [] { throw 42; }, AVIERR_ERROR, "An unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // c refers into cases, which outlives every call made through this chooser.
        SetCompressorChooser([&c](HWND, UINT, AVICOMPRESSOPTIONS&) -> INT_PTR {
            c.fail();
            // This line is never reached, since every fail throws.
            return 1;
        });
        // Setting an older message first proves that the failure replaces the last error text
        // instead of leaving the old text in place.
        avifile::SetLastErrorText("an earlier failure");
        AVICOMPRESSOPTIONS record = RecordWithHandler(0);
        AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
        PAVISTREAM streams[] = {nullptr, nullptr};
        EXPECT_EQ(AVISaveOptions(nullptr, 3, 1, streams, options), c.result);
        EXPECT_EQ(avifile::LastErrorText(), c.reason);
    }
}

TEST_F(SaveOptionsEntryTest, RemovingTheChooserBringsTheRealDialogBack) {
    // Installing a chooser and then clearing it must leave no chooser behind, so RunDialog meets
    // the real dialog.
    SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS&) -> INT_PTR { return 1; });
    SetCompressorChooser({});
    AVICOMPRESSOPTIONS record = RecordWithHandler(0);
    bool dialogShown = false;
    // dialogShown records whether the dialog appeared at all, and the reject makes the call return
    // 0.
    EXPECT_EQ(RunDialog(
                  nullptr, 3, record, [](QDialog& dialog) { dialog.reject(); }, &dialogShown),
              0);
    EXPECT_TRUE(dialogShown);
}

// One dialog per stream; the records change only when every one was confirmed.
TEST_F(SaveOptionsEntryTest, SeveralStreamsAreWrittenBackAllOrNothing) {
    // Each dialog picks the last list entry, so both records should end on this handler when they
    // are confirmed.
    const FOURCC last = avi::AvailableCompressors().back().handler;
    for (const bool cancelSecond : {true, false}) {
        SCOPED_TRACE(cancelSecond ? "second cancelled" : "both confirmed");
        AVICOMPRESSOPTIONS first = RecordWithHandler(0);
        AVICOMPRESSOPTIONS second = RecordWithHandler(0);
        const AVICOMPRESSOPTIONS before = first;
        int dialogsSeen = 0;
        // AVISaveOptions blocks inside each modal dialog, so a timer firing every 20 ms drives
        // whichever dialog is active when it fires.
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Ticks that fall between dialogs find no modal widget and do nothing.
            if (dialog == nullptr) {
                return;
            }
            ++dialogsSeen;
            dialog->findChild<QComboBox*>("compressor")
                ->setCurrentIndex(static_cast<int>(avi::AvailableCompressors().size()) - 1);
            // Only the second dialog is cancelled, after the first was already confirmed, which is
            // what puts all or nothing to the test.
            if (dialogsSeen == 2 && cancelSecond) {
                dialog->reject();
            } else {
                dialog->accept();
            }
        });
        driver.start();
        AVICOMPRESSOPTIONS* options[] = {&first, &second, nullptr};
        PAVISTREAM streams[] = {nullptr, nullptr, nullptr};
        const INT_PTR result = AVISaveOptions(nullptr, 3, 2, streams, options);
        driver.stop();
        // Two dialogs are expected even when the second is cancelled, and the first record must
        // still be untouched afterwards.
        EXPECT_EQ(dialogsSeen, 2);
        if (cancelSecond) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(SameBytes(first, before));
            // second is compared with first's copy, which works because both came from
            // RecordWithHandler(0) with identical bytes.
            EXPECT_TRUE(SameBytes(second, before));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(first.fccHandler, last);
            EXPECT_EQ(second.fccHandler, last);
        }
    }
}

}  // namespace
