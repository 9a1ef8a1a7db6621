// The in-memory dataset a report's band walks: text fields by definition,
// rows of text values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"
#include "report/report_project.h"

namespace report {

class Dataset {
public:
    explicit Dataset(DatasetDef def);

    const DatasetDef& definition() const { return def_; }
    const std::string& name() const { return def_.name; }

    void open() { open_ = true; }
    void close() { open_ = false; }
    bool is_open() const { return open_; }
    // Removes every row; the dataset stays open.
    void empty();

    // The fields that insert() fills, in its order; the others stay empty.
    // By default every field, in definition order.
    platform::Status set_working_fields(const std::vector<std::string>& names);
    // One row: one value per working field. A value is kept whole even when it
    // is longer than its field's nominal width.
    platform::Status insert(const std::vector<std::string>& values);
    void reserve(std::size_t rows);

    std::size_t row_count() const { return row_count_; }
    // Index of a field in the definition, or -1.
    int field_index(std::string_view field) const;
    const std::string& value(std::size_t row, std::size_t field) const {
        return cells_[row * def_.fields.size() + field];
    }

private:
    DatasetDef def_;
    std::vector<std::size_t> working_;
    std::vector<std::string> cells_;  // row-major
    std::size_t row_count_ = 0;
    bool open_ = false;
};

}  // namespace report
