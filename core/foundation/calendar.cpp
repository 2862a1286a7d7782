#include "core/foundation/calendar.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tocka {

struct CalendarHelper::Impl {
    mutable std::mutex lock;
    std::unique_ptr<icu::Calendar> calendar; // null only when ICU could not build one
    std::string zoneId;

    Impl() = default;
    Impl(const Impl& other) : zoneId(other.zoneId) {
        std::lock_guard guard(other.lock);
        if (other.calendar) calendar.reset(other.calendar->clone());
    }

    // Points the calendar at the date; false when ICU cannot place it.
    bool setDate(Date date) {
        if (!calendar || !std::isfinite(date)) return false;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(date * 1000.0, status);
        return U_SUCCESS(status);
    }

    int get(UCalendarDateFields field, UErrorCode& status) { return calendar->get(field, status); }

    // The date's day as extended year (astronomical numbering), zero-based month and day.
    bool civilDay(Date date, int& extendedYear, int& month0, int& day) {
        if (!setDate(date)) return false;
        UErrorCode status = U_ZERO_ERROR;
        extendedYear = get(UCAL_EXTENDED_YEAR, status);
        month0 = get(UCAL_MONTH, status);
        day = get(UCAL_DATE, status);
        return U_SUCCESS(status);
    }

    // The instant of a local time given by fields (lenient; see makeCalendar for gaps and repeats).
    std::optional<Date> fromFields(int extendedYear, int month0, int day, int hour, int minute,
                                   int second) {
        if (!calendar) return std::nullopt;
        calendar->clear();
        calendar->set(UCAL_EXTENDED_YEAR, extendedYear);
        calendar->set(UCAL_MONTH, month0);
        calendar->set(UCAL_DATE, day);
        calendar->set(UCAL_HOUR_OF_DAY, hour);
        calendar->set(UCAL_MINUTE, minute);
        calendar->set(UCAL_SECOND, second);
        calendar->set(UCAL_MILLISECOND, 0);
        UErrorCode status = U_ZERO_ERROR;
        UDate millis = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return millis / 1000.0;
    }

    // Local midnight of the day `offset` days after the date's day.
    std::optional<Date> startOfDayOffset(Date date, int offset) {
        int year = 0, month0 = 0, day = 0;
        if (!civilDay(date, year, month0, day)) return std::nullopt;
        return fromFields(year, month0, day + offset, 0, 0, 0);
    }
};

namespace {
std::string utf8IdOf(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

// A calendar over `zone`, which it adopts; none when the zone is none or ICU fails.
std::unique_ptr<icu::Calendar> makeCalendar(icu::TimeZone* zone, std::string& resolvedId) {
    if (!zone) return nullptr;
    resolvedId = utf8IdOf(*zone);

    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, status); // adopts the zone
    if (U_FAILURE(status)) return nullptr;
    calendar->setLenient(true);
    // A local time inside a daylight-saving gap is read with the offset from before the change,
    // so it moves forward by the gap's length (02:30 becomes 03:30) and a skipped midnight gives
    // the first instant after the gap. A repeated hour is read as its first occurrence, so a day
    // starts at its earliest instant.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

std::unique_ptr<icu::Calendar> makeCalendar(std::string_view timeZoneId, std::string& resolvedId) {
    return makeCalendar(timeZoneId.empty()
                            ? icu::TimeZone::detectHostTimeZone()
                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                  icu::StringPiece(timeZoneId.data(), int32_t(timeZoneId.size())))),
                        resolvedId);
}

// How often CalendarHelper::current looks at the system's zone: a zone change shows in the day
// keys within a minute, and the look (a few system calls) stays off nearly every call.
constexpr std::chrono::seconds kSystemZoneLookInterval{60};

// The shared state of current() and followSystemZone(). Never destroyed: the tap thread may
// still count clicks while the process exits.
struct CurrentZone {
    std::mutex lock;
    std::shared_ptr<const CalendarHelper> calendar; // in the zone whose id is `zoneId`
    icu::UnicodeString zoneId;
    bool systemZoneSeen = false;
    std::string systemZoneId; // what the last look at the system's zone found
    std::chrono::steady_clock::time_point nextSystemLook{};
};
CurrentZone& currentZone() {
    static CurrentZone* state = new CurrentZone;
    return *state;
}

bool parseFixedDigits(std::string_view text, int& value) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}
} // namespace

CalendarHelper::CalendarHelper(std::string_view timeZoneId) : impl_(std::make_unique<Impl>()) {
    impl_->calendar = makeCalendar(timeZoneId, impl_->zoneId);
}

CalendarHelper::CalendarHelper(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<const CalendarHelper> CalendarHelper::current() {
    CurrentZone& state = currentZone();
    bool look = false;
    {
        std::lock_guard guard(state.lock);
        look = std::chrono::steady_clock::now() >= state.nextSystemLook;
    }
    if (look) followSystemZone();

    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    std::lock_guard guard(state.lock);
    if (!state.calendar || id != state.zoneId) {
        auto impl = std::make_unique<Impl>();
        impl->calendar = makeCalendar(zone.release(), impl->zoneId);
        state.calendar = std::shared_ptr<const CalendarHelper>(new CalendarHelper(std::move(impl)));
        state.zoneId = id;
    }
    return state.calendar;
}

bool CalendarHelper::followSystemZone() {
    std::unique_ptr<icu::TimeZone> system(icu::TimeZone::detectHostTimeZone());
    CurrentZone& state = currentZone();
    std::lock_guard guard(state.lock);
    state.nextSystemLook = std::chrono::steady_clock::now() + kSystemZoneLookInterval;
    if (!system) return false;
    std::string id = utf8IdOf(*system);
    const bool first = !std::exchange(state.systemZoneSeen, true);
    if (first || id == state.systemZoneId) {
        state.systemZoneId = std::move(id);
        return false;
    }
    state.systemZoneId = std::move(id);
    icu::TimeZone::adoptDefault(system.release());
    return true;
}

CalendarHelper::CalendarHelper(const CalendarHelper& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}

CalendarHelper& CalendarHelper::operator=(const CalendarHelper& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

CalendarHelper::CalendarHelper(CalendarHelper&&) noexcept = default;
CalendarHelper& CalendarHelper::operator=(CalendarHelper&&) noexcept = default;
CalendarHelper::~CalendarHelper() = default;

const std::string& CalendarHelper::timeZoneId() const { return impl_->zoneId; }

std::optional<CalendarHelper::YearMonthDay> CalendarHelper::dayOf(Date date) const {
    std::lock_guard guard(impl_->lock);
    if (!impl_->setDate(date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    YearMonthDay result;
    result.year = impl_->get(UCAL_YEAR, status);
    result.month = impl_->get(UCAL_MONTH, status) + 1;
    result.day = impl_->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return result;
}

std::string CalendarHelper::formatDayKey(const YearMonthDay& day) {
    char buffer[48];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.year, day.month, day.day);
    return std::string(buffer, std::size_t(length));
}

std::string CalendarHelper::dayKey(Date date) const {
    return formatDayKey(dayOf(date).value_or(YearMonthDay{}));
}

std::optional<Date> CalendarHelper::dateFromDayKey(std::string_view key) const {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
    YearMonthDay wanted;
    if (!parseFixedDigits(key.substr(0, 4), wanted.year) ||
        !parseFixedDigits(key.substr(5, 2), wanted.month) ||
        !parseFixedDigits(key.substr(8, 2), wanted.day))
        return std::nullopt;
    if (wanted.year < 1 || wanted.month < 1 || wanted.month > 12 || wanted.day < 1 || wanted.day > 31)
        return std::nullopt;
    std::optional<Date> midnight;
    {
        std::lock_guard guard(impl_->lock);
        midnight = impl_->fromFields(wanted.year, wanted.month - 1, wanted.day, 0, 0, 0);
    }
    // Leniency carried an impossible day (the 30th of February) into the next month.
    if (!midnight || dayOf(*midnight) != wanted) return std::nullopt;
    return midnight;
}

std::optional<Date> CalendarHelper::startOfDay(Date date) const {
    std::lock_guard guard(impl_->lock);
    return impl_->startOfDayOffset(date, 0);
}

std::optional<Date> CalendarHelper::startOfNextDay(Date date) const {
    std::lock_guard guard(impl_->lock);
    return impl_->startOfDayOffset(date, 1);
}

std::optional<Date> CalendarHelper::startOfPreviousDay(Date date) const {
    std::lock_guard guard(impl_->lock);
    return impl_->startOfDayOffset(date, -1);
}

std::optional<Date> CalendarHelper::addingDays(long long days, Date date) const {
    if (days > INT32_MAX || days < INT32_MIN) return std::nullopt;
    std::lock_guard guard(impl_->lock);
    if (!impl_->setDate(date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    impl_->calendar->add(UCAL_DATE, int32_t(days), status);
    UDate millis = impl_->calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return millis / 1000.0;
}

std::optional<int> CalendarHelper::weekday(Date date) const {
    std::lock_guard guard(impl_->lock);
    if (!impl_->setDate(date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int value = impl_->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) return std::nullopt;
    return value;
}

std::optional<Date> CalendarHelper::date(int year, int month, int day, int hour, int minute,
                                         int second) const {
    std::lock_guard guard(impl_->lock);
    return impl_->fromFields(year, month - 1, day, hour, minute, second);
}

} // namespace tocka
