#pragma once
// Calendar days in one time zone: day keys, local midnights, weekdays and whole-day steps.
// Everything that groups time by calendar day goes through this one helper, so days always
// begin at local midnight and days of 23 or 25 hours (daylight-saving changes) come out right.
//
// Gregorian calendar over ICU. Thread-safe: every call takes the helper's own lock for the
// duration of the call.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/clock.h"

namespace tocka {

class CalendarHelper {
public:
    // The year, month (1...12) and day of the month of a calendar day.
    struct YearMonthDay {
        int year = 0;
        int month = 0;
        int day = 0;
        bool operator==(const YearMonthDay&) const = default;
    };

    // A calendar in the given IANA zone ("Europe/Berlin"); the empty id takes the system's zone
    // as it is now (TZ, else /etc/localtime). An unknown id gives ICU's "Etc/Unknown", which
    // behaves like UTC. Construction reads zone data from disk: make one and keep it, never on
    // a hot path; a new one picks up a changed system zone.
    explicit CalendarHelper(std::string_view timeZoneId = {});
    CalendarHelper(const CalendarHelper& other);
    CalendarHelper& operator=(const CalendarHelper& other);
    CalendarHelper(CalendarHelper&&) noexcept;
    CalendarHelper& operator=(CalendarHelper&&) noexcept;
    ~CalendarHelper();

    // The zone's id as resolved ("Europe/Berlin", "Etc/Unknown").
    const std::string& timeZoneId() const;

    // A calendar in the process's current default zone (ICU's default, which starts as the
    // system's zone), for whatever must follow the zone the user is in now: a laptop that
    // travels moves its day keys to the new zone from the next call on. The helper is shared and
    // kept until the default zone changes, so a call costs a copy of the default zone and a
    // compare. At most once a minute a call also looks at the system's zone (followSystemZone).
    // Any thread.
    static std::shared_ptr<const CalendarHelper> current();
    // Reads the system's zone now (TZ, else /etc/localtime); when it differs from what the last
    // look found, it becomes the process's default zone. The first look only notes the zone.
    // True when the default changed. Any thread.
    static bool followSystemZone();

    // The calendar day that contains the date; none when the date is out of the calendar's range
    // (or not a number).
    std::optional<YearMonthDay> dayOf(Date date) const;

    // "%04d-%02d-%02d" of the date's day ("2025-03-07"); "0000-00-00" when the calendar cannot
    // place the date. Keys of the same width sort as their days do.
    std::string dayKey(Date date) const;
    static std::string formatDayKey(const YearMonthDay& day);

    // The local midnight of the day given by its key, or none when the text is not exactly
    // "YYYY-MM-DD" naming a real day. Where a day begins after a skipped midnight, its first
    // existing instant.
    std::optional<Date> dateFromDayKey(std::string_view key) const;

    // The first instant of the date's day (local midnight, or the first instant after a skipped
    // midnight), of the next day and of the previous day.
    std::optional<Date> startOfDay(Date date) const;
    std::optional<Date> startOfNextDay(Date date) const;
    std::optional<Date> startOfPreviousDay(Date date) const;

    // The date moved by whole calendar days, keeping the local time of day (so across a
    // daylight-saving change the step is 23 or 25 hours). A time of day that does not exist on
    // the target day moves forward by the gap's length (02:30 becomes 03:30).
    std::optional<Date> addingDays(long long days, Date date) const;

    // 1 = Sunday ... 7 = Saturday.
    std::optional<int> weekday(Date date) const;

    // The instant of a local time. Out-of-range fields carry over (month 13 is January of the
    // next year, day 0 the last day of the month before). A time inside a daylight-saving gap
    // moves forward by the gap's length; a repeated time gives its first occurrence.
    std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) const;

private:
    struct Impl;
    explicit CalendarHelper(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tocka
