// conf.ini: entries, comments, case, spaces and ports.

#include "confini.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

using namespace orv;

namespace {

// One row of the table test: a conf.ini text and every field ParseConfIni should yield for it. The
// "empty file" row shows the defaults: server "", port 0, port valid, server not given, no port
// text and screenshot on.
struct Case {
    const char* name;
    const char* text;
    // Expected results; nullptr ImageDir means "not set".
    const char* imageDir;
    // Expected Server. It is "" both when no TCP_SERVER line is read and when that line's value is
    // empty; serverGiven tells these apart, as the "empty file" and "empty server" rows show.
    const char* server;
    // Expected Port. An invalid last TCP_PORT line gives 0, even after a good line, as in "good
    // port then bad".
    int port;
    // Expected PortValid. A file with no TCP_PORT line counts as valid.
    bool portValid;
    bool serverGiven;
    // Holds the raw text of the last TCP_PORT line even when it fails to parse, for example "80a"
    // or "65536".
    const char* portText; // nullptr: no TCP_PORT line
    // Expected ScreenshotVisible. It stays on with no SCREENSHOT line; otherwise the last such
    // line turns it on only for "yes" in any case, so "NO" or an empty value turns it off.
    bool screenshot;
};

// clang-format off
const Case Cases[] = {
    {"empty file", "", nullptr, "", 0, true, false, nullptr, true},
    {"spaces around equals", "TCP_SERVER  =  127.0.0.1  \r\nTCP_PORT = 8001\r\n",
     nullptr, "127.0.0.1", 8001, true, true, "8001", true},
    {"tab after key matches nothing", "TCP_SERVER\t= host\r\n", nullptr, "", 0, true, false, nullptr, true},
    {"tab in value stays", "TCP_SERVER = host\t\r\n", nullptr, "host\t", 0, true, true, nullptr, true},
    {"lower-case key, value keeps case", "tcp_server = Kiss.Example.ORG\r\n",
     nullptr, "Kiss.Example.ORG", 0, true, true, nullptr, true},
    {"comment line", "#TCP_SERVER = host\r\n", nullptr, "", 0, true, false, nullptr, true},
    {"hash after a space is no comment", " IMAGE_PATH = /pics/\r\n# IMAGE_PATH = /x/\r\n",
     "/pics/", "", 0, true, false, nullptr, true},
    {"hash inside a value", "IMAGE_PATH = /a#b/\r\n", "/a#b/", "", 0, true, false, nullptr, true},
    {"empty key ignored", "=TCP_SERVER\r\n = 5\r\n", nullptr, "", 0, true, false, nullptr, true},
    {"value keeps further equals", "IMAGE_PATH = /data/a=b/\r\n", "/data/a=b/", "", 0, true, false, nullptr, true},
    {"empty image path", "IMAGE_PATH =\r\n", "", "", 0, true, false, nullptr, true},
    {"port before server", "TCP_PORT=8001\r\nTCP_SERVER=h\r\n", nullptr, "h", 8001, true, true, "8001", true},
    {"port only", "TCP_PORT=8001\r\n", nullptr, "", 8001, true, false, "8001", true},
    {"server only", "TCP_SERVER=h\r\n", nullptr, "h", 0, true, true, nullptr, true},
    {"empty server", "TCP_SERVER =\r\n", nullptr, "", 0, true, true, nullptr, true},
    {"later line wins", "TCP_SERVER=a\r\nTCP_SERVER=b\r\nIMAGE_PATH=/1/\r\nIMAGE_PATH=/2/\r\n",
     "/2/", "b", 0, true, true, nullptr, true},
    {"screenshot yes any case", "SCREENSHOT = yEs\r\n", nullptr, "", 0, true, false, nullptr, true},
    {"screenshot no", "SCREENSHOT = NO\r\n", nullptr, "", 0, true, false, nullptr, false},
    {"screenshot empty", "SCREENSHOT =\r\n", nullptr, "", 0, true, false, nullptr, false},
    {"screenshot later line", "SCREENSHOT = no\r\nSCREENSHOT = YES\r\n", nullptr, "", 0, true, false, nullptr, true},
    {"line without equals", "TCP_SERVER host\r\n   \r\n", nullptr, "", 0, true, false, nullptr, true},
    {"unknown key", "COLOUR = blue\r\n", nullptr, "", 0, true, false, nullptr, true},
    {"LF line ends, last line unended", "TCP_SERVER=h\nTCP_PORT=1", nullptr, "h", 1, true, true, "1", true},
    {"port not a number", "TCP_PORT = 80a\r\n", nullptr, "", 0, false, false, "80a", true},
    {"port zero", "TCP_PORT = 0\r\n", nullptr, "", 0, false, false, "0", true},
    {"port too large", "TCP_PORT = 65536\r\n", nullptr, "", 0, false, false, "65536", true},
    {"port negative", "TCP_PORT = -1\r\n", nullptr, "", 0, false, false, "-1", true},
    {"port highest", "TCP_PORT = 65535\r\n", nullptr, "", 65535, true, false, "65535", true},
    {"bad port then good", "TCP_PORT = x\r\nTCP_PORT = 8001\r\n", nullptr, "", 8001, true, false, "8001", true},
    {"good port then bad", "TCP_PORT = 8001\r\nTCP_PORT = x\r\n", nullptr, "", 0, false, false, "x", true},
};
// clang-format on

} // namespace

TEST(ConfIni, Table) {
    for (const Case& c : Cases) {
        // All rows run inside one test, so SCOPED_TRACE attaches the row's name to every failure
        // in this iteration.
        SCOPED_TRACE(c.name);
        // Rows parse the text directly, with no file involved.
        const ConfIni conf = ParseConfIni(QString::fromUtf8(c.text));
        if (c.imageDir) {
            // ASSERT ends the whole test on failure, so the dereference below never touches an
            // empty optional; any later rows then go unchecked.
            ASSERT_TRUE(conf.ImageDir.has_value());
            EXPECT_EQ(conf.ImageDir->toStdString(), c.imageDir);
        } else {
            EXPECT_FALSE(conf.ImageDir.has_value());
        }
        EXPECT_EQ(conf.Server.toStdString(), c.server);
        EXPECT_EQ(conf.Port, c.port);
        EXPECT_EQ(conf.PortValid, c.portValid);
        // PortMessage must be empty exactly when the port is valid, so every invalid row also
        // checks that a message exists.
        EXPECT_EQ(conf.PortMessage.isEmpty(), c.portValid);
        EXPECT_EQ(conf.ServerGiven, c.serverGiven);
        if (c.portText) {
            ASSERT_TRUE(conf.PortText.has_value());
            EXPECT_EQ(conf.PortText->toStdString(), c.portText);
        } else {
            EXPECT_FALSE(conf.PortText.has_value());
        }
        EXPECT_EQ(conf.ScreenshotVisible, c.screenshot);
    }
}

// Beyond being non-empty, the message for a bad port must contain both the key and the rejected
// text.
TEST(ConfIni, BadPortMessageNamesTheValue) {
    const ConfIni conf = ParseConfIni(QStringLiteral("TCP_PORT = 80a\r\n"));
    EXPECT_TRUE(conf.PortMessage.contains(QStringLiteral("TCP_PORT")));
    EXPECT_TRUE(conf.PortMessage.contains(QStringLiteral("80a")));
}

// A missing file is not an error. The fresh temporary directory holds no conf.ini, and reading
// that path must give the same defaults as the "empty file" row.
TEST(ConfIni, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    const ConfIni conf = ReadConfIni(dir.filePath(QStringLiteral("conf.ini")));
    EXPECT_FALSE(conf.ImageDir.has_value());
    EXPECT_TRUE(conf.Server.isEmpty());
    EXPECT_EQ(conf.Port, 0);
    EXPECT_TRUE(conf.PortValid);
    EXPECT_FALSE(conf.ServerGiven);
    EXPECT_FALSE(conf.PortText.has_value());
    EXPECT_TRUE(conf.ScreenshotVisible);
}

TEST(ConfIni, ReadsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conf.ini"));
    QFile f(path);
    // ASSERT stops the test here if the file cannot be opened, so nothing is written through a
    // closed file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# settings\r\nTCP_SERVER = 127.0.0.1\r\nTCP_PORT = 8001\r\nSCREENSHOT = NO\r\n");
    // QFile::close flushes the written bytes before ReadConfIni opens the same path.
    f.close();
    const ConfIni conf = ReadConfIni(path);
    EXPECT_EQ(conf.Server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(conf.Port, 8001);
    // PortText is an optional compared directly with a QString; it keeps the raw value text
    // "8001".
    EXPECT_EQ(conf.PortText, QStringLiteral("8001"));
    EXPECT_FALSE(conf.ScreenshotVisible);
}

// RECONNECT is a switch like SCREENSHOT, but off unless the value is "YES".
TEST(ConfIni, ReconnectIsOnOnlyForYes) {
    // Each pair is a conf.ini text and the expected Reconnect. Spaces around key and value and the
    // key's case are ignored. A trailing tab, extra words, a tab after the key or a leading #
    // leave it off, and the last RECONNECT line decides.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"RECONNECT = YES\r\n", true},
        {"reconnect=yes\r\n", true},
        {"  Reconnect  =  yEs  \r\n", true},
        {"RECONNECT = NO\r\n", false},
        {"RECONNECT =\r\n", false},
        {"RECONNECT = YES please\r\n", false},
        {"RECONNECT = YES\t\r\n", false},
        {"RECONNECT\t= YES\r\n", false},
        {"#RECONNECT = YES\r\n", false},
        {"RECONNECT = YES\r\nRECONNECT = no\r\n", false},
        {"RECONNECT = no\r\nRECONNECT = YES\r\n", true},
    };
    // There is no SCOPED_TRACE in this loop, so the text is streamed with each failure to show
    // which case failed.
    for (const auto& [text, on] : cases)
        EXPECT_EQ(ParseConfIni(QString::fromUtf8(text)).Reconnect, on) << text;
}
