// The month of a message from its date field, as typed: "MAR 5", "5 MAR 2026", "2026-03-05",
// "3/5" or "3/5/26" (month first). A date without a year takes it from the log's order: the
// messages are in the order they were written, the last of them no later than the log's last
// change, and each step back in the month (DEC to JAN) is a new year.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace novex {

struct DateMonth {
    int month = 0;            // 1 to 12
    std::optional<int> year;  // when the date gives it
    int day = 0;              // 1 to 31 when the date gives it, else 0
};

std::optional<DateMonth> month_of_date(std::string_view date);

// Years for dates without one, handed out in log order.
class YearRuns {
  public:
    // Returns the run that a message without a year belongs to.
    int run_of(int month);
    // Once the log is read: the year of a run, the last run ending in `last_year`/`last_month`
    // (the log's last change).
    int year_of(int run, int last_year, int last_month) const;

  private:
    int run_ = 0;
    int last_month_ = 0;
};

}  // namespace novex
