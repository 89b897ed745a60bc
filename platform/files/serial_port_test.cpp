// Serial settings from the rest of a COM name, and a pseudo-terminal standing in for the port.
#include "platform/files/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace novex {
namespace {

// Good rows also compare the parsed fields; bad rows check only the refusal, because a failed
// parse can leave its result partly filled.
TEST(SerialPort, SettingsFromTheRestOfTheName) {
    struct SettingsCase {
        std::string rest;
        bool good;
        SerialSettings settings;
    };
    // The blank rows expect keep to stay true, and the other good rows expect it false. ",O" shows
    // an empty speed falling back to 9600, "1200,e,7,2" that lower case is accepted, and CSX that
    // a time-out must be digits.
    const SettingsCase cases[] = {
        {"", true, SerialSettings{}},
        {"  ", true, SerialSettings{}},
        {"9600,N,8,1", true, {false, 9600, 'N', 8, 1}},
        {"1200,e,7,2", true, {false, 1200, 'E', 7, 2}},
        {",O", true, {false, 9600, 'O', 8, 1}},
        {"300", true, {false, 300, 'N', 8, 1}},
        {"115200,M,5", true, {false, 115200, 'M', 5, 1}},
        {"19200,N,8,1,RS,CS0,DS1000,CD0,LF,PE,BIN", true, {false, 19200, 'N', 8, 1}},
        {"9601", false, {}},
        {"fast", false, {}},
        {"9600,X", false, {}},
        {"9600,N,9", false, {}},
        {"9600,N,8,3", false, {}},
        {"9600,N,8,1,XX", false, {}},
        {"9600,N,8,1,CSX", false, {}},
    };
    for (const SettingsCase& c : cases) {
        SerialSettings got;
        EXPECT_EQ(parse_serial_settings(c.rest, got), c.good) << c.rest;
        if (c.good) {
            EXPECT_EQ(got, c.settings) << c.rest;
        }
    }
}

// Works on termios structures in memory, so the framing can be checked in full without a device
// that supports it.
TEST(SerialPort, SettingsBecomeTheModesOfTheLine) {
    struct ModesCase {
        SerialSettings settings;
        speed_t speed;
        tcflag_t framing;  // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
    };
    const ModesCase cases[] = {
        {{false, 9600, 'N', 8, 1}, B9600, CS8},
        {{false, 1200, 'E', 7, 2}, B1200, CS7 | PARENB | CSTOPB},
        {{false, 300, 'O', 5, 1}, B300, CS5 | PARENB | PARODD},
        {{false, 115200, 'S', 6, 1}, B115200, CS6 | PARENB | CMSPAR},
        {{false, 2400, 'M', 8, 1}, B2400, CS8 | PARENB | CMSPAR | PARODD},
    };
    const tcflag_t framing_bits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    for (const ModesCase& c : cases) {
        termios t{};
        // Starts from 7 bits, odd parity, two stop bits and hardware flow control, so that an old
        // bit left standing shows up in the comparisons below.
        t.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ICANON | ECHO | ISIG;
        apply_serial_settings(c.settings, t);
        EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.settings.speed;
        EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.settings.speed;
        EXPECT_EQ(t.c_cflag & framing_bits, c.framing) << c.settings.speed;
        // CRTSCTS is in the mask but not in the expected value, so this also checks that flow
        // control was switched off.
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), CLOCAL | CREAD) << c.settings.speed;
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    }
    // Nothing given: the line keeps its speed and framing and only stops translating.
    termios t{};
    t.c_cflag = CS7 | PARENB;
    ::cfsetospeed(&t, B1200);
    t.c_oflag = OPOST | ONLCR;
    apply_serial_settings(SerialSettings{}, t);
    EXPECT_EQ(t.c_cflag & framing_bits, static_cast<tcflag_t>(CS7 | PARENB));
    EXPECT_EQ(::cfgetospeed(&t), B1200);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST(SerialPort, ThePortIsSetUpWhileOpenAndGetsItsModesBackAtTheClose) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // Terminal modes belong to the terminal and not to one descriptor, so this second descriptor
    // sees what the port sets. It also keeps the slave side open after the port closes, so the
    // modes can still be read then.
    const int watcher = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watcher, &before), 0);

    std::unique_ptr<File> port;
    ASSERT_EQ(open_serial_port(slave, "19200,E,7,2", port), ErrorCode::None);
    termios t{};
    ASSERT_EQ(::tcgetattr(watcher, &t), 0);
    // A pseudo-terminal keeps eight bits without parity whatever it is told; speed and stop
    // bits show that the settings arrived.
    EXPECT_EQ(::cfgetospeed(&t), B19200);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(port->write("AT\r"), ErrorCode::None);
    // Zero-filled and longer than the three bytes expected, so the text read is terminated for the
    // string comparison.
    char got[8] = {};
    EXPECT_EQ(::read(master, got, sizeof got), 3);
    EXPECT_STREQ(got, "AT\r");
    EXPECT_EQ(port->close(), ErrorCode::None);

    termios after{};
    ASSERT_EQ(::tcgetattr(watcher, &after), 0);
    // `before` was read ahead of the open, so equality here means that the close undid the new
    // speed, stop bits and output mode.
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    ::close(watcher);
    ::close(master);
}

TEST(SerialPort, APortThatIsNotThereOrNotASerialPortIsUnavailable) {
    std::unique_ptr<File> port;
    EXPECT_EQ(open_serial_port("/nonexistent/ttyS9", "", port), ErrorCode::DeviceUnavailable);
    // /dev/null opens without trouble but has no terminal modes, so the failure comes after the
    // open. With 9601 the settings are refused before the device is opened, hence the different
    // error.
    EXPECT_EQ(open_serial_port("/dev/null", "9600", port), ErrorCode::DeviceUnavailable);
    EXPECT_EQ(open_serial_port("/dev/null", "9601", port), ErrorCode::BadFileName);
    EXPECT_EQ(serial_port_path(2), "/dev/ttyS1");
}

}  // namespace
}  // namespace novex
