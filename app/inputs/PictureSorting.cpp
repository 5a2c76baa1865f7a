/*
 * Orders names for the Time and Exif orders. Each name gets a Moment: the EXIF capture time where
 * Exif finds one, or else the file's modification time. A stable sort on those keys then rebuilds
 * the list, and SortCount adds up the names sorted and those that had a capture time.
 */
#include "PictureSorting.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureFile.h"

namespace {

struct Moment {
    std::int64_t seconds = std::numeric_limits<std::int64_t>::max();  // unknown: last
    long nanoseconds = 0;
    bool operator<(const Moment& other) const {
        return seconds != other.seconds ? seconds < other.seconds : nanoseconds < other.nanoseconds;
    }
};

// Seconds and nanoseconds of the modification time; when stat fails, the default Moment sorts the
// file after every real time.
Moment FileTime(const QByteArray& name) {
    struct stat status {};
    if (stat(name.constData(), &status) != 0) {
        return {};
    }
    return {static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
}

// "YYYY:MM:DD HH:MM:SS" as local time.
std::optional<Moment> CaptureTime(const QByteArray& name) {
    const QByteArray text = PictureCaptureTime(UserPicture(NameFromBytes(name)));
    // Shorter text cannot hold the 19-character date form, so the file's time is used instead.
    if (text.size() < 19) {
        return std::nullopt;
    }
    std::tm when{};
    when.tm_year = text.mid(0, 4).toInt() - 1900;
    when.tm_mon = text.mid(5, 2).toInt() - 1;
    when.tm_mday = text.mid(8, 2).toInt();
    when.tm_hour = text.mid(11, 2).toInt();
    when.tm_min = text.mid(14, 2).toInt();
    when.tm_sec = text.mid(17, 2).toInt();
    // -1 lets mktime work out whether summer time held at that moment; a date mktime cannot
    // represent also counts as no capture time.
    when.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&when);
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return Moment{static_cast<std::int64_t>(seconds), 0};
}

}  // namespace

void SortNames(std::vector<QByteArray>& names, PictureOrder order, SortCount& count) {
    if (order == PictureOrder::Name || names.empty()) {
        return;
    }
    struct Keyed {
        Moment moment;
        std::size_t place;  // in the order so far
    };
    std::vector<Keyed> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::optional<Moment> moment;
        if (order == PictureOrder::Exif) {
            moment = CaptureTime(names[i]);
            count.withCaptureTime += moment ? 1 : 0;
        }
        keys.push_back({moment.value_or(FileTime(names[i])), i});
    }
    count.pictures += names.size();
    // The sort is stable, so equal moments keep the place order: two files from the same second
    // stay in natural or given order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyed& a, const Keyed& b) { return a.moment < b.moment; });
    std::vector<QByteArray> sorted;
    sorted.reserve(names.size());
    for (const Keyed& key : keys) {
        sorted.push_back(std::move(names[key.place]));
    }
    names = std::move(sorted);
}
