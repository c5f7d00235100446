/*
 * Produces local time and file writes for crash reporting. prepareLocalTime stores the zone offset
 * in an atomic while the process is healthy. localTimeNow later turns the real-time clock plus
 * that offset into a date by arithmetic alone. The file helpers loop over write and check every
 * result.
 */
#include "platform/crash_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// Seconds east of UTC from the last successful prepareLocalTime; 0 until one succeeds.
std::atomic<long> g_utcOffsetSeconds{0};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long days, unsigned& year, unsigned& month, unsigned& day) {
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long y = static_cast<long long>(yearOfEra) + era * 400;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so mp 10 and 11 become January and February, and the year steps
    // up by one.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<unsigned>(y + (month <= 2 ? 1 : 0));
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        // Retries a write cut short by a signal; a zero-byte write counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void prepareLocalTime() {
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) g_utcOffsetSeconds.store(local.tm_gmtoff);
}

LocalTime localTimeNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds.load();
    // Floors for times before 1970: seconds -1 gives days -1 and secondOfDay 86399, which is
    // 23:59:59 on 1969-12-31.
    long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    long long secondOfDay = seconds - days * 86400;
    LocalTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<unsigned>(secondOfDay / 3600);
    t.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
    t.second = static_cast<unsigned>(secondOfDay % 60);
    return t;
}

bool ensureDirectory(const char* path) {
    if (::mkdir(path, 0755) == 0 || errno == EEXIST) {
        struct stat st;
        // An existing file that is not a directory still yields false.
        return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

bool appendTwoParts(const char* path, const char* first, std::size_t firstSize, const char* second,
                    std::size_t secondSize) {
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, first, firstSize) && writeAll(fd, second, secondSize);
    // A failed close also reports false, even when every write succeeded.
    return ::close(fd) == 0 && ok;
}

}  // namespace platform
