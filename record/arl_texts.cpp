// The ARRL's numbered radiograms as one table, and the reading of them in a text.
#include "record/arl_texts.h"

#include <algorithm>
#include <array>

namespace novex {

namespace {

// The ARRL's list of numbered radiograms (FSD-3), its two groups: one for possible relief
// emergency use, two for routine messages. The words are the number as the text sends it.
constexpr ArlText list[] = {
    // FSD-3, group one: for possible relief emergency use.
    {1, "ONE", "Everyone safe here. Please don't worry."},
    {2, "TWO", "Coming home as soon as possible."},
    {3, "THREE", "Am in ___ hospital. Receiving excellent care and recovering fine."},
    {4, "FOUR", "Only slight property damage here. Do not be concerned about disaster reports."},
    {5, "FIVE",
     "Am moving to new location. Send no further mail or communication. Will inform you of new "
     "address when relocated."},
    {6, "SIX", "Will contact you as soon as possible."},
    {7, "SEVEN",
     "Please reply by Amateur Radio through the amateur delivering this message. This is a free "
     "public service."},
    {8, "EIGHT", "Need additional ___ mobile or portable equipment for immediate emergency use."},
    {9, "NINE", "Additional ___ radio operators needed to assist with emergency at this location."},
    {10, "TEN",
     "Please contact ___. Advise to standby and provide further emergency information, "
     "instructions or assistance."},
    {11, "ELEVEN", "Establish Amateur Radio emergency communications with ___ on ___ MHz."},
    {12, "TWELVE",
     "Anxious to hear from you. No word in some time. Please contact me as soon as possible."},
    {13, "THIRTEEN", "Medical emergency situation exists here."},
    {14, "FOURTEEN", "Situation here becoming critical. Losses and damage from ___ increasing."},
    {15, "FIFTEEN", "Please advise your condition and what help is needed."},
    {16, "SIXTEEN", "Property damage very severe in this area."},
    {17, "SEVENTEEN",
     "REACT communications services also available. Establish REACT communication with ___ on "
     "channel ___."},
    {18, "EIGHTEEN", "Please contact me as soon as possible at ___."},
    {19, "NINETEEN",
     "Request health and welfare report on ___. (State name, address and telephone number.)"},
    {20, "TWENTY", "Temporarily stranded. Will need some assistance. Please contact me at ___."},
    {21, "TWENTY ONE",
     "Search and Rescue assistance is needed by local authorities here. Advise availability."},
    {22, "TWENTY TWO",
     "Need accurate information on the extent and type of conditions now existing at your "
     "location. Please furnish this information and reply without delay."},
    {23, "TWENTY THREE", "Report at once the accessibility and best way to reach your location."},
    {24, "TWENTY FOUR",
     "Evacuation of residents from this area urgently needed. Advise plans for help."},
    {25, "TWENTY FIVE", "Furnish as soon as possible the weather conditions at your location."},
    {26, "TWENTY SIX",
     "Help and care for evacuation of sick and injured from this location needed at once."},
    // FSD-3, group two: routine messages.
    {46, "FORTY SIX", "Greetings on your birthday and best wishes for many more to come."},
    {47, "FORTY SEVEN", "Reference your message number ___ to ___ delivered on ___ at ___ UTC."},
    {50, "FIFTY", "Greetings by Amateur Radio."},
    {51, "FIFTY ONE",
     "Greetings by Amateur Radio. This message is sent as a free public service by ham radio "
     "operators at ___. Am having a wonderful time."},
    {52, "FIFTY TWO", "Really enjoyed being with you. Looking forward to getting together again."},
    {53, "FIFTY THREE", "Received your ___. It's appreciated; many thanks."},
    {54, "FIFTY FOUR", "Many thanks for your good wishes."},
    {55, "FIFTY FIVE", "Good news is always welcome. Very delighted to hear about yours."},
    {56, "FIFTY SIX", "Congratulations on your ___, a most worthy and deserved achievement."},
    {57, "FIFTY SEVEN", "Wish we could be together."},
    {58, "FIFTY EIGHT", "Have a wonderful time. Let us know when you return."},
    {59, "FIFTY NINE", "Congratulations on the new arrival. Hope mother and child are well."},
    {60, "SIXTY", "Wishing you the best of everything on ___."},
    {61, "SIXTY ONE", "Wishing you a very Merry Christmas and a Happy New Year."},
    {62, "SIXTY TWO", "Greetings and best wishes to you for a pleasant ___ holiday season."},
    {63, "SIXTY THREE", "Victory or defeat, our best wishes are with you. Hope you win."},
    {64, "SIXTY FOUR", "Arrived safely at ___."},
    {65, "SIXTY FIVE", "Arriving ___ on ___. Please arrange to meet me there."},
    {66, "SIXTY SIX",
     "DX QSLs are on hand for you at the ___ QSL Bureau. Send ___ self addressed envelopes."},
    {67, "SIXTY SEVEN", "Your message number ___ undeliverable because of ___. Please advise."},
    {68, "SIXTY EIGHT", "Sorry to hear you are ill. Best wishes for a speedy recovery."},
    {69, "SIXTY NINE",
     "Welcome to the ___. We are glad to have you with us and hope you will enjoy the fun and "
     "fellowship of the organization."},
};

constexpr std::string_view blank = "___";

constexpr std::array<std::string_view, 20> units = {
    "",         "ONE",     "TWO",     "THREE",     "FOUR",     "FIVE",    "SIX",
    "SEVEN",    "EIGHT",   "NINE",    "TEN",       "ELEVEN",   "TWELVE",  "THIRTEEN",
    "FOURTEEN", "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
constexpr std::array<std::string_view, 10> tens = {"",      "",      "TWENTY",  "THIRTY", "FORTY",
                                                   "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};

int value_of(std::string_view word, bool tens_only) {
    if (!tens_only) {
        for (size_t n = 1; n < units.size(); ++n)
            if (units[n] == word) return static_cast<int>(n);
    }
    for (size_t n = 2; n < tens.size(); ++n)
        if (tens[n] == word) return static_cast<int>(n * 10);
    return 0;
}

}  // namespace

std::span<const ArlText> arl_texts() {
    return list;
}

const ArlText* arl_text(int number) {
    for (const ArlText& t : list)
        if (t.number == number) return &t;
    return nullptr;
}

const ArlText* arl_text(std::string_view words) {
    for (const ArlText& t : list)
        if (t.words == words) return &t;
    return nullptr;
}

size_t arl_blanks(const ArlText& text) {
    size_t n = 0;
    for (size_t at = text.meaning.find(blank); at != std::string_view::npos;
         at = text.meaning.find(blank, at + blank.size()))
        ++n;
    return n;
}

std::string spelled_out(int number) {
    if (number < 1 || number > 99) return {};
    if (number < 20) return std::string(units[static_cast<size_t>(number)]);
    std::string words(tens[static_cast<size_t>(number / 10)]);
    if (number % 10) words.append(" ").append(units[static_cast<size_t>(number % 10)]);
    return words;
}

SpelledNumber spelled_number_at(std::span<const std::string_view> groups, size_t at) {
    if (at >= groups.size()) return {};
    const int first = value_of(groups[at], false);
    if (first == 0) return {};
    if (first >= 20 && at + 1 < groups.size()) {
        const int unit = value_of(groups[at + 1], false);
        // A tens word and a unit word are one number unless only the tens word is on the list
        // (ARL SIXTY ONE is a text of its own; ARL SIXTY with the fill-in ONE is not read so).
        if (unit >= 1 && unit <= 9 && (arl_text(first + unit) || !arl_text(first)))
            return {first + unit, 2};
    }
    return {first, 1};
}

std::vector<std::string> arl_meanings(std::span<const std::string_view> groups) {
    std::vector<std::string> meanings;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g] != "ARL") continue;
        const SpelledNumber n = spelled_number_at(groups, g + 1);
        if (n.groups == 0) continue;
        std::string words;
        for (size_t k = 0; k < n.groups; ++k) words.append(k ? " " : "").append(groups[g + 1 + k]);
        const ArlText* text = arl_text(n.number);
        if (!text) {
            meanings.push_back("ARL " + words + ": not on the ARRL's list of numbered radiograms");
            continue;
        }
        // The fill-ins: runs of groups after the number, each ended by an X.
        std::vector<std::string> fills;
        size_t k = g + 1 + n.groups;
        const size_t wanted = arl_blanks(*text);
        while (fills.size() < wanted && k < groups.size() && groups[k] != "ARL") {
            std::string fill;
            while (k < groups.size() && groups[k] != "X" && groups[k] != "ARL")
                fill.append(fill.empty() ? "" : " ").append(groups[k++]);
            if (k < groups.size() && groups[k] == "X") ++k;
            if (fill.empty()) break;
            fills.push_back(fill);
        }
        std::string meaning(text->meaning);
        for (const std::string& fill : fills)
            meaning.replace(meaning.find(blank), blank.size(), fill);
        meanings.push_back("ARL " + words + ": " + meaning);
    }
    return meanings;
}

}  // namespace novex
