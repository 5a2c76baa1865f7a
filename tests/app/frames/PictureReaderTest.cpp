// The pictures decoded ahead: handed over in order whatever order the
// workers finish in, never more of them in flight than the bound, a failure
// raised at its own picture after the ones before it, and a reader that
// goes away, or is left, while its workers wait or decode. The decodes are
// the test's own: each one waits at a gate until the test opens it, so the
// order of events is the test's, not the machine's.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "app/frames/PictureReader.h"
#include "app/pictures/PictureError.h"
#include "platform/gdi/Gdi.h"

namespace {

using namespace std::chrono_literals;

// Long enough for any machine; only a reader that never does it waits this long.
constexpr auto kPatience = 60s;

// A picture i + 1 pixels wide and one high: its width tells which it is.
DecodedPicture PictureNumber(std::size_t index) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(index + 1);
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::vector<std::uint8_t> info(sizeof header);
    std::memcpy(info.data(), &header, sizeof header);
    return DecodedPicture(std::move(info), std::vector<std::uint8_t>((index + 1) * 3 + 3, 0));
}

std::shared_ptr<const PictureList> Pictures(std::size_t count) {
    auto pictures = std::make_shared<PictureList>();
    for (std::size_t i = 0; i < count; ++i) {
        pictures->AddName(QByteArray("p") + QByteArray::number(static_cast<qulonglong>(i)));
    }
    return pictures;
}

// Decodes that wait until the test opens their gate, and tell it when they start.
class Gates {
  public:
    PictureReader::Decoder Decoder() {
        return [this](const PictureFile& picture) {
            const std::size_t index = picture.name.mid(1).toULongLong();
            std::unique_lock lock(mutex_);
            started_.insert(index);
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_.count(index) > 0 || allOpen_; });
            if (failAt_ && index == *failAt_) {
                throw PictureError(PictureError::Kind::Unreadable,
                                   "'" + picture.name.toStdString() + "' is damaged");
            }
            return PictureNumber(index);
        };
    }
    void Open(std::size_t index) {
        const std::lock_guard lock(mutex_);
        open_.insert(index);
        changed_.notify_all();
    }
    void OpenAll() {
        const std::lock_guard lock(mutex_);
        allOpen_ = true;
        changed_.notify_all();
    }
    void FailAt(std::size_t index) { failAt_ = index; }
    // Waits until count decodes have started; false after kPatience.
    bool WaitStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return started_.size() >= count; });
    }
    std::set<std::size_t> Started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::size_t> started_;
    std::set<std::size_t> open_;
    bool allOpen_ = false;
    std::optional<std::size_t> failAt_;
};

struct Shape {
    std::size_t workers;
    std::size_t ahead;
};

class ReaderOrderTest : public ::testing::TestWithParam<Shape> {};

// The gates open from the last picture in flight to the first: the workers
// finish in the reverse order, the pictures come out in theirs.
TEST_P(ReaderOrderTest, PicturesComeOutInOrderWhateverOrderTheyAreDecodedIn) {
    constexpr std::size_t kCount = 12;
    Gates gates;
    PictureReader reader(Pictures(kCount), PictureReader::Fitting{},
                         {GetParam().workers, GetParam().ahead}, gates.Decoder());
    const std::size_t inFlight = std::min(GetParam().workers, GetParam().ahead);
    for (std::size_t next = 0; next < kCount; next += inFlight) {
        ASSERT_TRUE(gates.WaitStarted(std::min(next + inFlight, kCount)));
        for (std::size_t i = std::min(next + inFlight, kCount); i-- > next;) {
            gates.Open(i);
        }
        for (std::size_t i = next; i < std::min(next + inFlight, kCount); ++i) {
            EXPECT_EQ(reader.Next().Width(), static_cast<int>(i + 1));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReaderOrderTest,
                         ::testing::Values(Shape{1, 1}, Shape{2, 3}, Shape{8, 4}, Shape{3, 8}),
                         [](const auto& info) {
                             return std::to_string(info.param.workers) + "Workers" +
                                    std::to_string(info.param.ahead) + "Ahead";
                         });

// Eight workers, three places: three decodes start, and a fourth only once
// a picture is taken, however long the three have been ready.
TEST(PictureReader, NoMorePicturesAreInFlightThanTheBound) {
    Gates gates;
    PictureReader reader(Pictures(10), PictureReader::Fitting{}, {8, 3}, gates.Decoder());
    ASSERT_TRUE(gates.WaitStarted(3));
    gates.OpenAll();
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2}));
    EXPECT_EQ(reader.Next().Width(), 1);
    ASSERT_TRUE(gates.WaitStarted(4));
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2, 3}));
}

// Picture 3 cannot be decoded: 0 to 2 come out first, then its error, by name.
TEST(PictureReader, AFailureIsRaisedAtItsOwnPicture) {
    Gates gates;
    gates.FailAt(3);
    gates.OpenAll();
    PictureReader reader(Pictures(8), PictureReader::Fitting{}, {4, 6}, gates.Decoder());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Next().Width(), i + 1);
    }
    try {
        reader.Next();
        ADD_FAILURE() << "picture 3 came out";
    } catch (const PictureError& error) {
        EXPECT_STREQ(error.what(), "'p3' is damaged");
    }
}

// Gone while its workers wait for a place and one of them decodes: it waits
// for that decode and no more; none of the later pictures is started.
TEST(PictureReader, GoesAfterTheDecodesUnderWay) {
    Gates gates;
    {
        PictureReader reader(Pictures(10), PictureReader::Fitting{}, {4, 2}, gates.Decoder());
        ASSERT_TRUE(gates.WaitStarted(2));
        gates.Open(0);
        EXPECT_EQ(reader.Next().Width(), 1);
        ASSERT_TRUE(gates.WaitStarted(3));
        gates.OpenAll();
    }
    EXPECT_EQ(gates.Started(), (std::set<std::size_t>{0, 1, 2}));
}

// A stop asked for while the next picture is still being decoded: the wait
// ends with it, and an abandoned reader goes without waiting for the decode,
// which ends on its own later.
TEST(PictureReader, AStopEndsTheWaitAndAnAbandonedReaderDoesNotWaitForTheDecode) {
    struct Stopped {};
    Gates gates;
    {
        PictureReader reader(Pictures(4), PictureReader::Fitting{}, {2, 2}, gates.Decoder());
        ASSERT_TRUE(gates.WaitStarted(1));
        int waits = 0;
        EXPECT_THROW(reader.Next([&] {
            if (++waits == 3) {
                throw Stopped{};
            }
        }),
                     Stopped);
        reader.Abandon();
    }
    EXPECT_TRUE(PictureReader::AbandonedWorkersRunning());
    gates.OpenAll();
    for (int i = 0; i < 600 && PictureReader::AbandonedWorkersRunning(); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(PictureReader::AbandonedWorkersRunning());
}

// The first picture gives the frame size that the later ones are fitted to.
TEST(PictureReader, LaterPicturesAreFittedToTheFirstPicturesSize) {
    Gates gates;
    gates.OpenAll();
    PictureReader reader(Pictures(3), {{}, FrameFit::Pad}, {3, 3}, gates.Decoder());
    EXPECT_EQ(reader.Next().Width(), 1);
    EXPECT_EQ(reader.Next().Width(), 1) << "picture 1, 2 pixels wide, is padded to the frame";
    EXPECT_EQ(reader.Next().Width(), 1);
}

}  // namespace
