// The month of every record's date, in log order, as YYYY-MM: a date without a year takes the
// year the log's order gives it (record/message_month.h), the last record no later than the
// log's last change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/message_month.h"

namespace novex {

class RecordMonths {
  public:
    // The next record's date field, in log order.
    void add(std::string_view date);
    // Once every record is added: each one's month (nullopt for a date that gives none), the
    // log at `log_path` saying when it last changed.
    std::vector<std::optional<std::string>> months(const std::string& log_path) const;

  private:
    struct Dated {
        std::optional<DateMonth> date;
        int run = 0;
    };
    std::vector<Dated> dates_;
    YearRuns runs_;
};

std::string month_key(int year, int month);

}  // namespace novex
