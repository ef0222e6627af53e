/*
 * Keeps the tally of a test run and turns it into printed text. Add counts a point and, if it
 * brought lines, stores them with the point and raises the count of those lines. Report reads both
 * collections without changing them, so it can also be called between two calls of Add.
 */
#include "findings.h"

#include "root_picture.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

constexpr size_t kLinesPerPoint = 12;
constexpr size_t kSummaryLines = 40;

}  // namespace

void Findings::Add(const std::string& point, const std::vector<std::string>& differences,
                   const std::vector<std::string>& problems)
{
    ++points_;
    if (differences.empty() && problems.empty())
        return;
    // Problems go before differences, so when Report cuts a long list it is the differences that
    // drop out first.
    std::vector<std::string> lines = problems;
    lines.insert(lines.end(), differences.begin(), differences.end());
    failed_.push_back({point, lines});
    for (const std::string& line : lines)
        ++counts_[line];
}

std::string Findings::Report() const
{
    std::ostringstream text;
    text << "[ figures  ] " << scenario_ << ": " << points_ << " points run, " << failed_.size()
         << " not as before (goal 0)\n";
    // A point alone is listed at length; many are summed up below.
    const size_t limit = failed_.size() == 1 ? kSummaryLines : kLinesPerPoint;
    for (const FailedPoint& failed : failed_)
        text << "  " << failed.point << ":\n" << Listed(failed.lines, limit);
    if (failed_.size() < 2)
        return text.str();
    std::vector<std::pair<size_t, std::string>> byCount;
    for (const auto& [line, count] : counts_)
        byCount.emplace_back(count, line);
    // The map yields the lines in sorted order and the stable sort keeps that order among equal
    // counts, so equal findings print equally.
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    text << "[ summary  ] " << scenario_ << ": " << byCount.size()
         << " different findings, by the points that show them\n";
    for (size_t i = 0; i < byCount.size() && i < kSummaryLines; ++i)
        text << "    " << byCount[i].first << "x  " << byCount[i].second << "\n";
    if (byCount.size() > kSummaryLines)
        text << "    ... and " << byCount.size() - kSummaryLines << " more\n";
    return text.str();
}
