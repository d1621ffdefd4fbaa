// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/date_texts.h"

#include <array>
#include <cstdio>

namespace salvora {
namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Months outside 1 to 12 (a FAT date word can carry 0 or 13-15) show as "ERR" rather than indexing
// past the table.
const char* monthText(unsigned month) {
    return month >= 1 && month <= 12 ? kMonths[month - 1] : "ERR";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day) {
    // Shifts the count so day 0 is 0000-03-01, putting the leap day at the end of each shifted
    // year; for example days 0 gives 1970-01-01.
    days += 719468;
    // Floor division into 400-year eras of 146097 days, so negative day counts land in the earlier
    // era.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so mp 10 and 11 are January and February of the next calendar
    // year, hence the +1 to the year below.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

std::string CalendarDateText(unsigned day, unsigned month, long long year) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u-%s-%04lld", day, monthText(month), year);
    return text;
}

std::string ClockTimeText(unsigned hours, unsigned minutes, unsigned seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, seconds);
    return text;
}

// Inverse of civilFromDays: January and February count as months 10 and 11 of the previous year,
// and 719468 moves the origin back to 1970-01-01.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

std::string FatDateText(std::uint16_t word) {
    // 0x4265 gives day 5, month 3 and year 1980 + 33, so "05-MAR-2013".
    return CalendarDateText(word & 0x1Fu, (word >> 5) & 0x0Fu, 1980 + (word >> 9));
}

std::string FatTimeText(std::uint16_t word) {
    // Seconds are stored halved: 0x7BCF gives hours 15, minutes 30 and 15 x 2, so "15:30:30".
    return ClockTimeText(word >> 11, (word >> 5) & 0x3Fu, 2 * (word & 0x1Fu));
}

std::pair<std::string, std::string> FileTimeTexts(std::uint64_t filetime) {
    // 100 ns units since 1601-01-01; 1601 to 1970 is 11644473600 seconds.
    const long long seconds = static_cast<long long>(filetime / 10000000ULL) - 11644473600LL;
    long long days = seconds / 86400;
    long long secondOfDay = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder; seconds
    // -1 becomes day -1 at 86399, 1969-12-31 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    return {CalendarDateText(day, month, year), ClockTimeText(static_cast<unsigned>(secondOfDay / 3600),
                                                              static_cast<unsigned>(secondOfDay / 60 % 60),
                                                              static_cast<unsigned>(secondOfDay % 60))};
}

std::uint16_t FatTimeWord(const std::tm& local) {
    // Odd seconds are lost: 15:30:31 and 15:30:30 both give 31695.
    return static_cast<std::uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
}

std::uint16_t CurrentFatTimeWord() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FatTimeWord(local);
}

std::string MiscellaneousDateText(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text does not fit; %b takes the month name from the C library,
    // not from kMonths.
    if (std::strftime(text, sizeof text, "%d-%b-%Y", &local) == 0)
        return {};
    return text;
}

} // namespace salvora
