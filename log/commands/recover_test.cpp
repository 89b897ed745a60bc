// recover interrupted at every step, and then at every step of the recover that resumes it:
// each message is at every moment once in the log or once among the rescued messages, and the
// last recover leaves every message once in a whole log and an empty rescue file.
#include "log/commands/recover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "log/commands/testing/log_fixtures.h"
#include "log/reader/log_error.h"
#include "platform/files/file_lock.h"
#include "platform/files/rescue_file.h"
#include "record/message_record.h"

namespace novex {
namespace {

using testing::worked_example_form;

struct Interrupted {};

constexpr RecoverStep steps[] = {RecoverStep::Locked,           RecoverStep::JournalWritten,
                                 RecoverStep::LogPartlyWritten, RecoverStep::LogWritten,
                                 RecoverStep::RescueCut,        RecoverStep::Done};

std::string record(const std::string& number) {
    MessageForm form = worked_example_form();
    form.message_number = number;
    return format_message_record(form);
}

struct Files {
    testing::ScratchDir dir;
    std::string log = (dir / "NOVEX.TXT").string();
    std::string rescue = (dir / "state" / "rescued.txt").string();

    explicit Files(const std::string& log_end = "") {
        testing::write_bytes(log, record("1") + log_end);
        append_rescue(record("A") + record("B"));
    }
    void append_rescue(const std::string& bytes) {
        ASSERT_TRUE(append_to_rescue_file_at(rescue, bytes, 1000).written);
    }
    // Every message number, in the log (whole records) and among the rescued.
    std::map<std::string, int> where() const {
        std::map<std::string, int> seen;
        for (const auto& s : testing::stretches_of_file(log)) {
            if (s.kind == LogStretch::Kind::Record) ++seen["log " + s.record.form().message_number];
        }
        for (const LogRecord& r : read_rescued(rescue).records)
            ++seen["rescued " + r.form().message_number];
        return seen;
    }
    bool log_whole() const {
        for (const auto& s : testing::stretches_of_file(log)) {
            if (s.kind != LogStretch::Kind::Record) return false;
        }
        return true;
    }
    void recover_stopping_at(std::optional<RecoverStep> stop) {
        RecoverHooks hooks;
        hooks.at_step = [stop](RecoverStep s) {
            if (stop && s == *stop) throw Interrupted{};
        };
        try {
            recover_rescued(log, rescue, hooks);
        } catch (const Interrupted&) {
        }
    }
};

// Each message once, wherever it is.
void expect_once_each(const std::map<std::string, int>& seen,
                      const std::vector<std::string>& numbers, const std::string& label) {
    for (const std::string& n : numbers) {
        const int in_log = seen.count("log " + n) ? seen.at("log " + n) : 0;
        const int rescued = seen.count("rescued " + n) ? seen.at("rescued " + n) : 0;
        EXPECT_EQ(in_log + rescued, 1) << label << ": message " << n;
    }
}

const std::map<std::string, int> all_in_log = {{"log 1", 1}, {"log A", 1}, {"log B", 1}};

TEST(Recover, InterruptedAtEveryStepThenAgainAtEveryStepOfTheResumeNothingIsLostOrDoubled) {
    for (const std::string log_end : {"", "\x1A"}) {
        for (RecoverStep first : steps) {
            for (RecoverStep second : steps) {
                const std::string label = "stopped at " + std::to_string(static_cast<int>(first)) +
                                          " then " + std::to_string(static_cast<int>(second)) +
                                          (log_end.empty() ? "" : ", log ending in a mark");
                Files f(log_end);
                f.recover_stopping_at(first);
                expect_once_each(f.where(), {"1", "A", "B"}, label);
                f.recover_stopping_at(second);
                expect_once_each(f.where(), {"1", "A", "B"}, label);
                f.recover_stopping_at(std::nullopt);
                EXPECT_EQ(f.where(), all_in_log) << label;
                EXPECT_TRUE(f.log_whole()) << label;
                EXPECT_EQ(testing::read_bytes(f.rescue), "") << label;
                EXPECT_FALSE(std::filesystem::exists(recover_journal_path(f.rescue))) << label;
                EXPECT_EQ(testing::read_bytes(f.log), record("1") + record("A") + record("B"))
                    << label;
            }
        }
    }
}

TEST(Recover, AnEditorWritingBetweenTheInterruptionAndTheResumeLosesNothing) {
    for (RecoverStep stop : steps) {
        const std::string label = "stopped at " + std::to_string(static_cast<int>(stop));
        Files f;
        f.recover_stopping_at(stop);
        // Another message into the log, at the end as the editor appends; another rescued.
        {
            std::string log = testing::read_bytes(f.log);
            testing::write_bytes(f.log, log + record("2"));
        }
        f.append_rescue(record("C"));
        expect_once_each(f.where(), {"1", "2", "A", "B", "C"}, label);
        f.recover_stopping_at(std::nullopt);
        const auto seen = f.where();
        expect_once_each(seen, {"1", "2", "A", "B", "C"}, label);
        for (const char* n : {"1", "2", "A", "B", "C"})
            EXPECT_EQ(seen.count("log " + std::string(n)), 1u) << label << " " << n;
        EXPECT_EQ(testing::read_bytes(f.rescue), "") << label;
    }
}

TEST(Recover, ARescueFileHoldingMoreThanRecordsIsLeftAsItIs) {
    Files f;
    f.append_rescue(record("C").substr(0, 200));
    const std::string before = testing::read_bytes(f.rescue);
    try {
        recover_rescued(f.log, f.rescue);
        ADD_FAILURE() << "recover went ahead";
    } catch (const LogError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "holds more than whole records; nothing was moved:\n  bytes " +
                      std::to_string(2 * record("A").size())),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(testing::read_bytes(f.rescue), before);
    EXPECT_EQ(testing::read_bytes(f.log), record("1"));
    EXPECT_EQ(read_rescued(f.rescue).records.size(), 2u);
}

// The editor's mark before a rescued record that may stand in `log` from `offset`.
std::string mark_for(const std::string& log, uint64_t offset) {
    struct stat st {};
    if (::stat(log.c_str(), &st) != 0) return "?";
    return rescue_mark_line(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), offset);
}

TEST(Recover, AMarkedRecordWholeInTheLogWhereItsMarkSaysIsNotMovedAgain) {
    struct Case {
        std::string label;
        uint64_t offset;         // the mark's
        bool other_log = false;  // the mark names another file
        std::string log_at_end;
    };
    const std::string one = record("1"), a = record("A");
    const Case cases[] = {
        {"in the log there", 0, false, one + a},
        {"in the log elsewhere", 1, false, one + one + a},
        {"past the log's end", one.size(), false, one + one + a},
        {"another log's mark", 0, true, one + one + a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Files f;
        testing::ScratchDir other;
        testing::write_bytes(other / "x", "");
        testing::write_bytes(f.rescue, "");
        f.append_rescue(mark_for(c.other_log ? (other / "x").string() : f.log, c.offset) + one + a);
        const RescuedMessages listed = read_rescued(f.rescue);
        ASSERT_EQ(listed.records.size(), 2u);
        EXPECT_TRUE(listed.problems.empty());
        EXPECT_EQ(listed.marked_at[0], std::optional<uint64_t>(c.offset));
        EXPECT_EQ(listed.marked_at[1], std::nullopt);
        EXPECT_EQ(recover_rescued(f.log, f.rescue), c.log_at_end.size() / one.size() - 1);
        EXPECT_EQ(testing::read_bytes(f.log), c.log_at_end);
        EXPECT_EQ(testing::read_bytes(f.rescue), "");
    }
}

TEST(Recover, AMarkWithNoRecordAfterItIsNotAWholeRecord) {
    for (const bool at_end : {true, false}) {
        Files f;
        const std::string mark = mark_for(f.log, 0);
        f.append_rescue(at_end ? mark : mark + mark + record("C"));
        const std::string before = testing::read_bytes(f.rescue);
        EXPECT_THROW(recover_rescued(f.log, f.rescue), LogError);
        EXPECT_EQ(testing::read_bytes(f.rescue), before);
        EXPECT_EQ(read_rescued(f.rescue).problems,
                  std::vector<std::string>{
                      "bytes " + std::to_string(2 * record("A").size()) + " to " +
                      std::to_string(2 * record("A").size() + (at_end ? 1 : 2) * mark.size() - 1) +
                      " are not a whole record"});
    }
}

TEST(Recover, MarkedRecordsInterruptedAtEveryStepThenAgainAtEveryStepOfTheResume) {
    // The record found in the log comes first, so that the moved records' places in the rescue
    // file and in the log differ; the last one is marked where it will be appended itself.
    for (RecoverStep first : steps) {
        for (RecoverStep second : steps) {
            const std::string label = "stopped at " + std::to_string(static_cast<int>(first)) +
                                      " then " + std::to_string(static_cast<int>(second));
            Files f;
            testing::write_bytes(f.rescue, "");
            const std::string one = record("1");
            f.append_rescue(mark_for(f.log, 0) + one + record("A") +
                            mark_for(f.log, 2 * one.size()) + record("B"));
            f.recover_stopping_at(first);
            f.recover_stopping_at(second);
            EXPECT_TRUE(f.log_whole()) << label;
            f.recover_stopping_at(std::nullopt);
            EXPECT_EQ(testing::read_bytes(f.log), one + record("A") + record("B")) << label;
            EXPECT_EQ(testing::read_bytes(f.rescue), "") << label;
            EXPECT_FALSE(std::filesystem::exists(recover_journal_path(f.rescue))) << label;
        }
    }
}

// A journal of the earlier form (the rescue file's bytes moved as they stand) is finished.
TEST(Recover, AJournalOfTheFirstFormIsFinished) {
    Files f;
    const std::string one = record("1"), a = record("A"), b = record("B");
    testing::write_bytes(f.log, one + a);  // killed after the first record
    const std::string journal = "NOVEX-RECOVER 1\n" + f.log + "\n0\n" + std::to_string(one.size()) +
                                "\n" + std::to_string(one.size()) + "\n0\n" +
                                std::to_string(a.size() + b.size()) + "\n" + a + b;
    testing::write_bytes(recover_journal_path(f.rescue), journal);
    EXPECT_EQ(read_rescued(f.rescue).records.size(), 1u);
    EXPECT_EQ(recover_rescued(f.log, f.rescue), 1u);
    EXPECT_EQ(testing::read_bytes(f.log), one + a + b);
    EXPECT_EQ(testing::read_bytes(f.rescue), "");
}

TEST(Recover, NoRescueFileIsNothingToDo) {
    testing::ScratchDir dir;
    testing::write_bytes(dir / "NOVEX.TXT", record("1"));
    EXPECT_EQ(recover_rescued((dir / "NOVEX.TXT").string(), (dir / "none.txt").string()), 0u);
    EXPECT_EQ(testing::read_bytes(dir / "NOVEX.TXT"), record("1"));
}

// A log this process holds locked already (through another open) is no lock of recover's own:
// refused, both files as they were.
TEST(Recover, ALogHeldHereAlreadyIsRefused) {
    Files f;
    const int held = ::open(f.log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock_file(held, 0).state, LockState::Locked);
    const std::string log = testing::read_bytes(f.log), rescue = testing::read_bytes(f.rescue);
    EXPECT_THROW(recover_rescued(f.log, f.rescue), LogError);
    EXPECT_EQ(testing::read_bytes(f.log), log);
    EXPECT_EQ(testing::read_bytes(f.rescue), rescue);
    unlock_file(held);
    ::close(held);
    EXPECT_EQ(recover_rescued(f.log, f.rescue), 2u);
}

}  // namespace
}  // namespace novex
