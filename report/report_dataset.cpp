/*
 * Stores a report's rows as one flat vector of strings, each row as wide as the definition, and
 * spreads the values of an insert over the columns through the list of working fields. Inserting
 * requires an open dataset.
 */
#include "report/report_dataset.h"

#include <algorithm>
#include <numeric>

namespace report {

// The size comes from def_, since def has been moved from; def_ is declared before working_ and so
// is ready.
Dataset::Dataset(DatasetDef def) : def_(std::move(def)), working_(def_.fields.size()) {
    std::iota(working_.begin(), working_.end(), std::size_t{0});
}

void Dataset::empty() {
    cells_.clear();
    row_count_ = 0;
}

void Dataset::reserve(std::size_t rows) { cells_.reserve(rows * def_.fields.size()); }

int Dataset::field_index(std::string_view field) const {
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if (def_.fields[i].name == field)
            return static_cast<int>(i);
    return -1;
}

platform::Status Dataset::set_working_fields(const std::vector<std::string>& names) {
    // Built aside, so a failed call leaves the previous list in force.
    std::vector<std::size_t> working;
    for (const std::string& n : names) {
        const int i = field_index(n);
        if (i < 0)
            return platform::Status::fail("dataset '" + def_.name + "' has no field '" + n + "'");
        if (std::find(working.begin(), working.end(), static_cast<std::size_t>(i)) != working.end())
            return platform::Status::fail("field '" + n + "' named twice");
        working.push_back(static_cast<std::size_t>(i));
    }
    working_ = std::move(working);
    return platform::Status::ok();
}

platform::Status Dataset::insert(const std::vector<std::string>& values) {
    if (!open_)
        return platform::Status::fail("dataset '" + def_.name + "' is not open");
    if (values.size() != working_.size())
        return platform::Status::fail("dataset '" + def_.name + "': a row needs " + std::to_string(working_.size()) +
                                      " values, got " + std::to_string(values.size()));
    const std::size_t base = cells_.size();
    // Adds a row of empty strings first. With fields A, B, C and working fields C, A, the values
    // "x", "y" give the row "y", "", "x".
    cells_.resize(base + def_.fields.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        cells_[base + working_[i]] = values[i];
    ++row_count_;
    return platform::Status::ok();
}

}  // namespace report
