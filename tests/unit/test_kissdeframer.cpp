// The KISS deframer: frames out of a byte stream cut at random places, with
// the live receiver's cap and without one (a log file).

#include "kissdeframer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace orv;

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

std::vector<std::string> FeedAll(KissDeframer& d, const std::vector<std::string>& reads,
                                 int* oversized = nullptr) {
    std::vector<std::string> frames;
    for (const std::string& read : reads) {
        const int dropped =
            d.Feed(read, [&](std::string_view frame) { frames.emplace_back(frame); });
        if (oversized) *oversized += dropped;
    }
    return frames;
}

} // namespace

TEST(KissDeframer, FramesBetweenFends) {
    const std::string a = Bytes({0x00, 0x01, 0xDB, 0xDC, 0x02});
    const std::string b = Bytes({0x00, 0x41, 0x42});
    const std::string fend = Bytes({0xC0});
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"one per read", {fend + a + fend, fend + b + fend}, {a, b}},
        {"several per read", {fend + a + fend + fend + b + fend}, {a, b}},
        {"shared FEND", {fend + a + fend + b + fend}, {a, b}},
        {"noise before the first FEND", {"xyz" + a + fend + b + fend}, {b}},
        {"bare FENDs", {fend, fend + fend, fend + a + fend + fend + fend}, {a}},
        {"frame in pieces", {fend + a.substr(0, 2), a.substr(2, 1), a.substr(3) + fend}, {a}},
        {"unfinished frame waits", {fend + a + fend + b}, {a}},
        {"escapes are kept",
         {fend + Bytes({0xDB, 0xDD, 0xDB, 0xDC}) + fend},
         {Bytes({0xDB, 0xDD, 0xDB, 0xDC})}},
    };
    for (const Case& c : cases) {
        KissDeframer log;
        EXPECT_EQ(FeedAll(log, c.reads), c.frames) << c.name;
        KissDeframer live(MaxKissFrameBytes);
        EXPECT_EQ(FeedAll(live, c.reads), c.frames) << c.name;
    }
}

TEST(KissDeframer, AnySegmentationGivesTheSameFrames) {
    std::mt19937 rng(7);
    std::vector<std::string> expected;
    std::string stream = "noise";
    for (int f = 0; f < 200; ++f) {
        std::string frame(1 + rng() % 120, '\0');
        for (char& c : frame) {
            c = static_cast<char>(rng() % 256);
            if (static_cast<unsigned char>(c) == 0xC0) c = static_cast<char>(0xDB);
        }
        expected.push_back(frame);
        stream += '\xC0';
        if (rng() % 4 == 0) stream += '\xC0'; // sometimes an extra FEND
        stream += frame;
    }
    stream += '\xC0';

    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> reads;
        for (std::size_t i = 0; i < stream.size();) {
            const std::size_t n = round == 0 ? 1 : 1 + rng() % 400;
            reads.push_back(stream.substr(i, n));
            i += n;
        }
        KissDeframer d(round % 2 == 0 ? KissDeframer::NoCap : MaxKissFrameBytes);
        EXPECT_EQ(FeedAll(d, reads), expected) << "round " << round;
        EXPECT_EQ(d.Pending(), 0u);
    }
}

TEST(KissDeframer, OversizedFrameIsDroppedUpToItsFend) {
    const std::string good = Bytes({0x00, 0x10, 0x20});
    const std::string fend = Bytes({0xC0});
    // Exactly the limit is still a frame.
    {
        KissDeframer d(MaxKissFrameBytes);
        int oversized = 0;
        const std::string limit(MaxKissFrameBytes, 'a');
        EXPECT_EQ(FeedAll(d, {fend + limit, fend}, &oversized), std::vector<std::string>{limit});
        EXPECT_EQ(oversized, 0);
    }
    // One byte more is dropped, in one read or in many, with the rest of the
    // frame up to the next FEND; the next frame arrives.
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, MaxKissFrameBytes + 100}) {
        KissDeframer d(MaxKissFrameBytes);
        int oversized = 0;
        std::vector<std::string> reads{fend};
        for (std::size_t sent = 0; sent < MaxKissFrameBytes + 3000; sent += piece)
            reads.push_back(std::string(piece, 'b'));
        reads.push_back(fend + good + fend);
        EXPECT_EQ(FeedAll(d, reads, &oversized), std::vector<std::string>{good}) << piece;
        EXPECT_EQ(oversized, 1) << piece;
        EXPECT_LE(d.Pending(), MaxKissFrameBytes);
    }
}

TEST(KissDeframer, WithoutACapAFrameMayBeAnyLength) {
    const std::string fend = Bytes({0xC0});
    const std::string big(100000, 'c');
    std::vector<std::string> reads{fend};
    for (std::size_t at = 0; at < big.size(); at += 7000) reads.push_back(big.substr(at, 7000));
    reads.push_back(fend);
    KissDeframer d;
    int oversized = 0;
    EXPECT_EQ(FeedAll(d, reads, &oversized), std::vector<std::string>{big});
    EXPECT_EQ(oversized, 0);
}

TEST(KissDeframer, ResetForgetsTheUnfinishedFrame) {
    KissDeframer d(MaxKissFrameBytes);
    const std::string fend = Bytes({0xC0});
    EXPECT_TRUE(FeedAll(d, {fend + "half"}).empty());
    EXPECT_EQ(d.Pending(), 4u);
    d.Reset();
    EXPECT_EQ(d.Pending(), 0u);
    // After a reset the bytes before the first FEND are noise again.
    EXPECT_EQ(FeedAll(d, {"rest" + fend + "next" + fend}), std::vector<std::string>{"next"});
}

// A frame's handler may reset the deframer (a connection that ends while
// events run): the frames those bytes complete still come, each intact, and
// the unfinished one after them is forgotten.
TEST(KissDeframer, ResetFromAHandlerTakesEffectAfterTheBytes) {
    KissDeframer d(MaxKissFrameBytes);
    const std::string fend = Bytes({0xC0});
    EXPECT_TRUE(FeedAll(d, {fend + "fir"}).empty());
    std::vector<std::string> frames;
    d.Feed("st" + fend + "second" + fend + "unfinished", [&](std::string_view frame) {
        if (frames.empty()) d.Reset();
        frames.emplace_back(frame);
    });
    EXPECT_EQ(frames, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(d.Pending(), 0u);
    EXPECT_EQ(FeedAll(d, {"noise" + fend + "next" + fend}), std::vector<std::string>{"next"});
}
