// The in-memory dataset a report's band walks: text fields by definition,
// rows of text values.
#pragma once

#include <cstddef>
#include <functional>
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
    // Instead of inserted rows: `rows` rows, each asked of row_at (one value
    // per working field) when it is read, so none is held. row_at must give
    // the same row every time it is asked.
    using RowSource = std::function<std::vector<std::string>(std::size_t row)>;
    void set_source(std::size_t rows, RowSource row_at);

    std::size_t row_count() const { return row_count_; }
    // Index of a field in the definition, or -1.
    int field_index(std::string_view field) const;
    const std::string& value(std::size_t row, std::size_t field) const {
        if (source_)
            return sourced(row)[field];
        return cells_[row * def_.fields.size() + field];
    }

private:
    DatasetDef def_;
    std::vector<std::size_t> working_;
    std::vector<std::string> cells_;  // row-major
    std::size_t row_count_ = 0;
    bool open_ = false;
    // The source's row last read, every field of the definition.
    const std::vector<std::string>& sourced(std::size_t row) const;
    RowSource source_;
    mutable std::vector<std::string> row_;
    mutable std::size_t row_index_ = static_cast<std::size_t>(-1);
};

}  // namespace report
