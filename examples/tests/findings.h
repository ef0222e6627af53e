// What a scenario of the before/after tests found, point by point, and the
// figures it prints: the points run and the points whose root was not as
// it was before (the goal is none), each with a readable list of its
// differences, and the differences counted over all points.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class Findings {
public:
    explicit Findings(std::string scenario) : scenario_(std::move(scenario)) {}

    // One point: what was done there, what differs from the before-picture,
    // and what else went wrong (an unexpected exit status, a damaged store).
    void Add(const std::string& point, const std::vector<std::string>& differences,
             const std::vector<std::string>& problems = {});

    size_t points() const { return points_; }
    size_t pointsWithDifferences() const { return failed_.size(); }
    std::string Report() const;

private:
    std::string scenario_;
    size_t points_ = 0;
    struct FailedPoint {
        std::string point;
        std::vector<std::string> lines;
    };
    std::vector<FailedPoint> failed_;
    std::map<std::string, size_t> counts_;  // each difference and problem: at how many points
};
