#include "output/TAtomFeed.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TAtomFeed::TItem item(const std::string& name, time_t time) {
    TAtomFeed::TItem i;
    i.area = "AREA";
    i.name = name;
    i.link = "https://bbs.example.org/" + name;
    i.size = "1K";
    i.bytes = 1000;
    i.time = time;
    return i;
}

std::vector<std::string> titles(const TAtomFeed& feed) {
    std::ostringstream out;
    feed.write(out, 1000000);
    const std::string text = out.str();
    std::vector<std::string> found;
    for (size_t at = text.find("<title>AREA: "); at != std::string::npos;
         at = text.find("<title>AREA: ", at + 1)) {
        found.push_back(text.substr(at + 13, text.find('<', at + 13) - at - 13));
    }
    return found;
}

// Only the newest are kept, the newest first; of equal times the one offered first.
TEST(TAtomFeedTest, KeepsTheNewest) {
    TAtomFeed feed("Board", "", 3, "1.0");
    for (const auto& [name, time] : std::vector<std::pair<std::string, time_t>>{
             {"A", 500}, {"B", 900}, {"C", 100}, {"D", 900}, {"E", 700}, {"F", 900}, {"G", 50}}) {
        if (feed.wants(time)) feed.offer(item(name, time));
    }
    feed.keepArea();
    EXPECT_EQ(titles(feed), (std::vector<std::string>{"B", "D", "F"}));
    EXPECT_FALSE(feed.wants(900));
    EXPECT_TRUE(feed.wants(901));

    TAtomFeed none("Board", "", 0, "1.0");
    EXPECT_FALSE(none.wants(1));
    none.offer(item("A", 1));
    none.keepArea();
    EXPECT_TRUE(titles(none).empty());
}

// A file whose time has no date of the years 1 to 9999 has no entry.
TEST(TAtomFeedTest, EntriesNeedADate) {
    TAtomFeed feed("Board", "", 5, "1.0");
    feed.offer(item("FAR", 253402300800));
    feed.offer(item("NEAR", 1000));
    feed.keepArea();
    EXPECT_EQ(titles(feed), (std::vector<std::string>{"NEAR"}));
}

// The offers of an area count only once the area is kept; a dropped area leaves nothing. The
// areas kept one by one give the feed that one area of all their offers would.
TEST(TAtomFeedTest, AreasAreKeptOrDroppedWhole) {
    TAtomFeed feed("Board", "", 3, "1.0");
    for (const auto& [name, time] :
         std::vector<std::pair<std::string, time_t>>{{"A", 500}, {"B", 900}, {"C", 100}}) {
        if (feed.wants(time)) feed.offer(item(name, time));
    }
    feed.keepArea();
    feed.offer(item("LOST", 2000));
    feed.offer(item("GONE", 1500));
    feed.dropArea();
    for (const auto& [name, time] : std::vector<std::pair<std::string, time_t>>{
             {"D", 900}, {"E", 700}, {"F", 900}, {"G", 50}}) {
        if (feed.wants(time)) feed.offer(item(name, time));
    }
    feed.keepArea();
    EXPECT_EQ(titles(feed), (std::vector<std::string>{"B", "D", "F"}));
}

// The feed changed last with its newest entry: its time is that entry's, not the run's, so an
// unchanged board gives the same feed. Without an entry it is the run's time.
TEST(TAtomFeedTest, UpdatedIsTheNewestEntrysTime) {
    const auto updated = [](const TAtomFeed& feed) {
        std::ostringstream out;
        feed.write(out, 952265220);
        const std::string text = out.str();
        const size_t at = text.find("<updated>");
        return text.substr(at + 9, 20);
    };
    TAtomFeed feed("Board", "", 5, "1.0");
    EXPECT_EQ(updated(feed), "2000-03-05T14:07:00Z");
    feed.offer(item("OLD", 1000));
    feed.offer(item("NEW", 951782400));
    feed.keepArea();
    EXPECT_EQ(updated(feed), "2000-02-29T00:00:00Z");
}

}  // namespace
