/*
 * Reads the text form of a report project into a Project and answers lookups by name on the
 * result. Each line is split into tokens, sorted into a keyword, arguments and options, and handed
 * to a statement handler that fills the block opened last; references to fonts, datasets and
 * fields are only stored at that point. Once the last line is read, a validation pass resolves
 * those references and checks that each page has room, so definitions may follow their uses. The
 * first failure ends the parse and is returned with file, line and column.
 */
#include "owas/report/report_project.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/text_reader.h"

namespace report {

namespace {

// Only Text items can match. A label is a Text item with an empty name and is passed over, so
// looking up an empty name gives null.
template <class Items>
auto* find_named(Items& items, std::string_view name) {
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) {
        return i.kind == ItemKind::Text && !i.name.empty() && i.name == name;
    });
    return it == items.end() ? nullptr : &*it;
}

// Looks through the header, summary and footer and then the band, and the first match wins. The
// parser keeps item names unique across these four places, so on a parsed page the order does not
// decide the result.
template <class P>
auto* find_in_page(P& page, std::string_view name) {
    for (auto* region : {&page.header, &page.summary, &page.footer})
        if (auto* item = find_named(region->items, name))
            return item;
    if (page.band)
        return find_named(page.band->items, name);
    // The return type is deduced, so the empty result needs the same pointer type as the other
    // returns; a bare nullptr would not compile.
    return static_cast<decltype(find_named(page.header.items, name))>(nullptr);
}

}  // namespace

Item* Page::find_item(std::string_view item_name) { return find_in_page(*this, item_name); }
const Item* Page::find_item(std::string_view item_name) const { return find_in_page(*this, item_name); }

// An unknown name leaves the page as it was and returns a failure naming the item and the page.
// Lines, boxes and labels cannot be reached this way, since find_item skips them.
platform::Status Page::set_item_text(std::string_view item_name, std::string text) {
    Item* item = find_item(item_name);
    if (!item)
        return platform::Status::fail("no text item '" + std::string(item_name) + "' on page '" + name + "'");
    item->text = std::move(text);
    // The flag goes down with every replaced text, so a caller who wants it on has to set it again
    // afterwards.
    item->expand = false;
    return platform::Status::ok();
}

// Like the other lookups, this points into one of the project's vectors, so adding an element
// there can leave an earlier pointer dangling.
const Report* Project::find_report(std::string_view name) const {
    auto it = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.name == name; });
    return it == reports.end() ? nullptr : &*it;
}

Report* Project::find_report(std::string_view name) {
    // Reuses the const lookup; the const removed here is only the one that as_const added.
    return const_cast<Report*>(std::as_const(*this).find_report(name));
}

// Searches the pages of every report without asking which report is meant, so it relies on page
// names being unique in the whole project, which the parser enforces.
const Page* Project::find_page(std::string_view name) const {
    for (const Report& r : reports)
        for (const Page& p : r.pages)
            if (p.name == name)
                return &p;
    return nullptr;
}

Page* Project::find_page(std::string_view name) { return const_cast<Page*>(std::as_const(*this).find_page(name)); }

// Null means unknown. The parser uses this both to refuse a second definition and to resolve a
// band's dataset.
const DatasetDef* Project::find_dataset(std::string_view name) const {
    auto it = std::find_if(datasets.begin(), datasets.end(), [&](const DatasetDef& d) { return d.name == name; });
    return it == datasets.end() ? nullptr : &*it;
}

const FontDef* Project::find_font(std::string_view name) const {
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const FontDef& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

namespace {

// For example align=right gives the key align and the value right, a lone word gives an empty key,
// and a=b=c gives the key a and the value b=c, as only the first '=' splits.
struct Token {
    std::string key;    // before '=', empty for a plain word or string
    std::string value;  // the word, the string's content or the value after '='
    // Also set for key="...", where it describes the value. Handlers use it to tell captions from
    // names and numbers.
    bool quoted = false;
    // Counts from 1 and marks the start of the token, which for an option is the start of its key.
    int column = 0;
    bool is_option() const { return !key.empty(); }
};

// Failure while reading one line; the parser adds file and line.
struct LineError {
    // Counts from 1 like Token::column; 0 is used where no single token is to blame.
    int column = 0;
    std::string message;
};

// Counts '\r' as a blank, so a carriage return left at the end of a line does not become part of
// the last word.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a "..." string starting at s[i] == '"'; \" and \\ are the only escapes.
std::optional<LineError> read_quoted(std::string_view s, std::size_t& i, std::string& out) {
    // Kept for the error, because a missing closing quote is noticed only at the end of the line.
    const int open_column = static_cast<int>(i) + 1;
    ++i;
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"')
            return std::nullopt;
        // A backslash before any other character stays in the text, so \n yields two characters.
        // The bound on i keeps a backslash at the very end from reading past the line.
        if (c == '\\' && i < s.size() && (s[i] == '"' || s[i] == '\\'))
            c = s[i++];
        out += c;
    }
    return LineError{open_column, "unterminated string"};
}

// Appends tokens until the line is used up. On an error the tokens read so far stay in the vector,
// so the caller must not use it then.
std::optional<LineError> tokenize(std::string_view s, std::vector<Token>& tokens) {
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && is_space(s[i]))
            ++i;
        if (i >= s.size())
            return std::nullopt;
        Token t;
        t.column = static_cast<int>(i) + 1;
        if (s[i] == '"') {
            t.quoted = true;
            if (auto e = read_quoted(s, i, t.value))
                return e;
        } else {
            std::string word;
            // A word ends at a blank, a quote or the first '='. The test on word lets a leading
            // '=' through as an ordinary character, so =x is a plain word and an option's key is
            // never empty.
            while (i < s.size() && !is_space(s[i]) && s[i] != '"' && !(s[i] == '=' && !word.empty() && t.key.empty()))
                word += s[i++];
            if (i < s.size() && s[i] == '=') {
                t.key = word;
                ++i;
                if (i < s.size() && s[i] == '"') {
                    t.quoted = true;
                    if (auto e = read_quoted(s, i, t.value))
                        return e;
                } else {
                    // The value runs to the next blank or quote, further '=' included, and may be
                    // empty, as in "width=" followed by a blank.
                    while (i < s.size() && !is_space(s[i]) && s[i] != '"')
                        t.value += s[i++];
                }
            } else {
                t.value = word;
            }
            // Reached by ab"c" or key=ab"c": a string may start only at the beginning of a token
            // or right after the '='.
            if (i < s.size() && s[i] == '"')
                return LineError{static_cast<int>(i) + 1, "unexpected '\"' inside a word"};
        }
        // Only a closing quote can leave a non-blank here, as in "a"b, since unquoted text runs up
        // to a blank or a quote.
        if (i < s.size() && !is_space(s[i]))
            return LineError{static_cast<int>(i) + 1, "expected a space after a string"};
        tokens.push_back(std::move(t));
    }
}

// A statement: its keyword, its positional arguments and its key=value options.
struct Statement {
    Token keyword;
    std::vector<Token> args;
    std::vector<Token> options;
};

// Holds the state of one parse and serves for a single run(), which moves the project out at the
// end. The text is only viewed, so it must outlive run(); tokens copy what they take, so the
// finished project does not refer to it.
class Parser {
public:
    Parser(std::string_view text, std::string file) : text_(text) { project_.file = std::move(file); }

    platform::Parsed<Project> run();

private:
    using Fail = std::optional<LineError>;

    // The handlers return an empty optional on success, so the chains of "if (auto e = ...) return
    // e;" pass the first error straight up to run().
    Fail statement(const Statement& st);
    Fail check_options(const Statement& st, std::initializer_list<std::string_view> allowed);
    Fail check_args(const Statement& st, std::size_t min, std::size_t max, std::string_view usage);
    Fail length(const Token& t, double& out);
    Fail positive_number(const Token& t, double& out);
    Fail name_arg(const Token& t, std::string& out);
    Fail align_option(const Token& t, Align& out);
    const Token* option(const Statement& st, std::string_view key) const;

    Fail item(const Statement& st);
    Fail column(const Statement& st);
    Fail validate();
    Fail validate_page(const Page& page);
    Fail validate_item(const Item& item);

    std::string_view text_;
    Project project_;
    // The line being read. It is stored as source_line in what is built, so that validation can
    // still name the line later.
    int line_ = 0;
    int error_line_ = 0;  // set when a failure belongs to another line than the current one

    // Open blocks; each opener closes the blocks at its level and below, so a
    // pointer never outlives a push into the vector it points into.
    DatasetDef* dataset_ = nullptr;
    Report* report_ = nullptr;
    Page* page_ = nullptr;
    // The list that text, label, line and box append to: a region's or the band's.
    std::vector<Item>* items_ = nullptr;
    // Set only while the band is the open block, which is how column tells a band from a region.
    Band* band_ = nullptr;
};

// Null when the option is absent. The handlers call check_options first, which rules out
// duplicates, so the first match is the only one.
const Token* Parser::option(const Statement& st, std::string_view key) const {
    for (const Token& t : st.options)
        if (t.key == key)
            return &t;
    return nullptr;
}

// An empty list of allowed keys refuses all options, which is how dataset, report and page use it.
Parser::Fail Parser::check_options(const Statement& st, std::initializer_list<std::string_view> allowed) {
    for (std::size_t i = 0; i < st.options.size(); ++i) {
        const Token& t = st.options[i];
        if (std::find(allowed.begin(), allowed.end(), t.key) == allowed.end())
            return LineError{t.column, "unknown option '" + t.key + "' for '" + st.keyword.value + "'"};
        // Looks only at the options before this one, so the error points at the second use.
        for (std::size_t j = 0; j < i; ++j)
            if (st.options[j].key == t.key)
                return LineError{t.column, "option '" + t.key + "' given twice"};
    }
    return std::nullopt;
}

// Both limits are inclusive. With too many arguments the error points at the first surplus one,
// args[1] when one is allowed; with too few there is no token to point at, so the column is 0.
Parser::Fail Parser::check_args(const Statement& st, std::size_t min, std::size_t max, std::string_view usage) {
    if (st.args.size() < min || st.args.size() > max) {
        const int col = st.args.size() > max ? st.args[max].column : 0;
        return LineError{col, "expected: " + std::string(usage)};
    }
    return std::nullopt;
}

// Converts to inches, the unit the project is kept in. For 10mm the number takes two characters,
// the rest, mm, gives the scale 1/25.4, and out becomes about 0.394. A bare number counts as
// inches, a quoted value is refused, and out stays untouched on failure.
Parser::Fail Parser::length(const Token& t, double& out) {
    std::size_t used = 0;
    const auto v = t.quoted ? std::nullopt : platform::parse_leading_number(t.value, used);
    if (!v)
        return LineError{t.column, "'" + t.value + "' is not a length"};
    const std::string_view unit = std::string_view(t.value).substr(used);
    double scale = 0;
    if (unit.empty() || unit == "in")
        scale = 1.0;
    else if (unit == "mm")
        scale = 1.0 / 25.4;
    else if (unit == "cm")
        scale = 1.0 / 2.54;
    else if (unit == "pt")
        scale = 1.0 / 72.0;
    else if (unit == "ch")
        scale = kCharWidth;
    else if (unit == "ln")
        scale = kLineHeight;
    else
        return LineError{t.column + static_cast<int>(used),
                         "unknown unit '" + std::string(unit) + "' (use in, mm, cm, pt, ch or ln)"};
    // Zero passes, so statements that need a real extent, such as size and a band's row, check for
    // it themselves.
    if (*v < 0)
        return LineError{t.column, "a length cannot be negative"};
    out = *v * scale;
    return std::nullopt;
}

// Takes a number without a unit: 9pt fails because two characters are left over after the 9. Zero
// is accepted.
Parser::Fail Parser::positive_number(const Token& t, double& out) {
    std::size_t used = 0;
    const auto v = t.quoted ? std::nullopt : platform::parse_leading_number(t.value, used);
    if (!v || used != t.value.size() || *v < 0)
        return LineError{t.column, "'" + t.value + "' is not a number of zero or more"};
    out = *v;
    return std::nullopt;
}

// An unquoted word holds no blanks, so a name accepted here can also be written as an option
// value, as in dataset=NAME.
Parser::Fail Parser::name_arg(const Token& t, std::string& out) {
    if (t.quoted || t.value.empty())
        return LineError{t.column, "expected a name, not a string"};
    out = t.value;
    return std::nullopt;
}

Parser::Fail Parser::align_option(const Token& t, Align& out) {
    if (t.value == "left")
        out = Align::Left;
    else if (t.value == "center")
        out = Align::Center;
    else if (t.value == "right")
        out = Align::Right;
    else
        return LineError{t.column, "align must be left, center or right"};
    return std::nullopt;
}

// Builds one item and appends it to the open list after its checks have passed. The index a walks
// through the arguments, so the steps must stay in the order of the usage text.
Parser::Fail Parser::item(const Statement& st) {
    const std::string& kw = st.keyword.value;
    if (!items_)
        return LineError{st.keyword.column, "'" + kw + "' outside a header, summary, footer or band"};
    Item it;
    it.source_line = line_;
    std::size_t a = 0;
    if (kw == "text" || kw == "label") {
        const bool named = kw == "text";
        // text has its arguments at indexes 0 to 5, from NAME to the caption. label has no name,
        // so X moves to index 0 and the caption to index 4.
        const std::size_t n = named ? 6 : 5;
        if (auto e = check_args(st, n, n, named ? "text NAME X Y W H \"caption\"" : "label X Y W H \"caption\""))
            return e;
        if (auto e = check_options(st, {"font", "align"}))
            return e;
        if (named)
            if (auto e = name_arg(st.args[a++], it.name))
                return e;
        // The order of the pointers decides which field gets which argument.
        for (double* v : {&it.x, &it.y, &it.w, &it.h})
            if (auto e = length(st.args[a++], *v))
                return e;
        const Token& caption = st.args[a];
        if (!caption.quoted)
            return LineError{caption.column, "the caption must be a quoted string"};
        it.text = caption.value;
        // Only the name is stored; validate_item looks it up later, because the font may be
        // defined further down.
        if (const Token* f = option(st, "font"))
            it.font = f->value;
        if (const Token* al = option(st, "align"))
            if (auto e = align_option(*al, it.align))
                return e;
    } else if (kw == "line") {
        it.kind = ItemKind::Line;
        it.line_width_pt = 0.5;
        if (auto e = check_args(st, 4, 4, "line X1 Y1 X2 Y2"))
            return e;
        if (auto e = check_options(st, {"width"}))
            return e;
        for (double* v : {&it.x, &it.y, &it.x2, &it.y2})
            if (auto e = length(st.args[a++], *v))
                return e;
        // Compared exactly after conversion to inches, so the shared coordinate is best written
        // the same way at both ends. A line whose ends coincide passes.
        if (it.x != it.x2 && it.y != it.y2)
            return LineError{st.args[0].column, "a line must be horizontal or vertical"};
        if (const Token* w = option(st, "width"))
            if (auto e = positive_number(*w, it.line_width_pt))
                return e;
    } else {  // box
        // statement() passes only four keywords to this method, so what is left here is a box.
        it.kind = ItemKind::Box;
        it.line_width_pt = 0.5;
        if (auto e = check_args(st, 4, 4, "box X Y W H"))
            return e;
        if (auto e = check_options(st, {"width", "fill"}))
            return e;
        for (double* v : {&it.x, &it.y, &it.w, &it.h})
            if (auto e = length(st.args[a++], *v))
                return e;
        if (const Token* w = option(st, "width"))
            if (auto e = positive_number(*w, it.line_width_pt))
                return e;
        if (const Token* f = option(st, "fill")) {
            const std::string& v = f->value;
            unsigned rgb = 0;
            // Parsing starts behind the '#', and the min keeps that start inside an empty value.
            // Length, '#' and end pointer are tested together below, so exactly six hex digits
            // pass.
            auto [ptr, ec] =
                std::from_chars(v.data() + std::min<std::size_t>(1, v.size()), v.data() + v.size(), rgb, 16);
            if (v.size() != 7 || v[0] != '#' || ec != std::errc{} || ptr != v.data() + v.size())
                return LineError{f->column, "fill must be a colour #RRGGBB"};
            // #FF8000 is read as 0xFF8000: the shift by 16 gives 255, the shift by 8 cut to eight
            // bits gives 128, and the lowest byte is 0.
            it.fill = Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                            static_cast<std::uint8_t>(rgb)};
        }
    }
    items_->push_back(std::move(it));
    return std::nullopt;
}

// Accepted from the band statement until another block is opened. The field and both fonts are
// kept by name and resolved in validate_page.
Parser::Fail Parser::column(const Statement& st) {
    if (!band_ || items_ != &band_->items)
        return LineError{st.keyword.column, "'column' outside a band"};
    if (auto e = check_args(st, 4, 4, "column FIELD X W \"heading\""))
        return e;
    if (auto e = check_options(st, {"align", "font", "heading-font"}))
        return e;
    Column c;
    c.source_line = line_;
    if (auto e = name_arg(st.args[0], c.field))
        return e;
    if (auto e = length(st.args[1], c.x))
        return e;
    if (auto e = length(st.args[2], c.w))
        return e;
    if (!st.args[3].quoted)
        return LineError{st.args[3].column, "the heading must be a quoted string"};
    c.heading = st.args[3].value;
    if (const Token* al = option(st, "align"))
        if (auto e = align_option(*al, c.align))
            return e;
    if (const Token* f = option(st, "font"))
        c.font = f->value;
    if (const Token* f = option(st, "heading-font"))
        c.heading_font = f->value;
    band_->columns.push_back(std::move(c));
    return std::nullopt;
}

// Tries the keywords in turn. Openers first clear the pointers to the blocks they end and set
// their own pointer only after the push into the project, because a push may move the vector's
// elements.
Parser::Fail Parser::statement(const Statement& st) {
    const std::string& kw = st.keyword.value;
    const int kc = st.keyword.column;

    if (kw == "font") {
        // A font closes every open block, so it cannot stand in the middle of a report: a page or
        // an item after it would have nothing to go into.
        dataset_ = nullptr;
        report_ = nullptr;
        page_ = nullptr;
        items_ = nullptr;
        band_ = nullptr;
        if (st.args.empty())
            return LineError{0, "expected: font NAME [family=\"...\"] [size=PT] [bold] [italic]"};
        if (auto e = check_options(st, {"family", "size"}))
            return e;
        FontDef f;
        f.source_line = line_;
        if (auto e = name_arg(st.args[0], f.name))
            return e;
        // The words bold and italic may come in either order after the name, but not in quotes.
        for (std::size_t i = 1; i < st.args.size(); ++i) {
            const Token& t = st.args[i];
            if (!t.quoted && t.value == "bold")
                f.bold = true;
            else if (!t.quoted && t.value == "italic")
                f.italic = true;
            else
                return LineError{t.column, "expected bold or italic"};
        }
        if (const Token* fam = option(st, "family"))
            f.family = fam->value;
        if (const Token* sz = option(st, "size")) {
            if (auto e = positive_number(*sz, f.size_pt))
                return e;
            if (f.size_pt <= 0)
                return LineError{sz->column, "a font size must be above 0"};
        }
        // Fonts from the text carry their line number, the two that run() adds carry 0. So "font
        // normal size=10" replaces the predefined one, and a second definition finds a line above
        // 0 and fails. The replacement is whole: properties left out take FontDef's defaults, not
        // the predefined values.
        auto existing = std::find_if(project_.fonts.begin(), project_.fonts.end(),
                                     [&](const FontDef& d) { return d.name == f.name; });
        if (existing != project_.fonts.end()) {
            if (existing->source_line > 0)
                return LineError{st.args[0].column, "font '" + f.name + "' already defined at line " +
                                                        std::to_string(existing->source_line)};
            *existing = f;  // a predefined font, redefined once
        } else {
            project_.fonts.push_back(f);
        }
        return std::nullopt;
    }
    if (kw == "dataset") {
        // dataset_ is not reset here, as it is either replaced below or the parse ends with an
        // error.
        report_ = nullptr;
        page_ = nullptr;
        items_ = nullptr;
        band_ = nullptr;
        if (auto e = check_args(st, 1, 1, "dataset NAME"))
            return e;
        if (auto e = check_options(st, {}))
            return e;
        DatasetDef d;
        d.source_line = line_;
        if (auto e = name_arg(st.args[0], d.name))
            return e;
        if (const DatasetDef* other = project_.find_dataset(d.name))
            return LineError{st.args[0].column,
                             "dataset '" + d.name + "' already defined at line " + std::to_string(other->source_line)};
        project_.datasets.push_back(std::move(d));
        dataset_ = &project_.datasets.back();
        return std::nullopt;
    }
    if (kw == "field") {
        if (!dataset_)
            return LineError{kc, "'field' outside a dataset"};
        if (auto e = check_args(st, 1, 1, "field NAME width=N"))
            return e;
        if (auto e = check_options(st, {"width"}))
            return e;
        FieldDef f;
        if (auto e = name_arg(st.args[0], f.name))
            return e;
        // Field names are unique within their dataset only; two datasets may share one.
        for (const FieldDef& other : dataset_->fields)
            if (other.name == f.name)
                return LineError{st.args[0].column, "field '" + f.name + "' defined twice"};
        const Token* w = option(st, "width");
        if (!w)
            return LineError{0, "field '" + f.name + "' needs width=N"};
        // The whole value must be one number: 12ch leaves the end pointer short, a number too
        // large sets ec, and +5 fails because from_chars takes no plus sign.
        auto [ptr, ec] = std::from_chars(w->value.data(), w->value.data() + w->value.size(), f.width);
        if (ec != std::errc{} || ptr != w->value.data() + w->value.size() || f.width < 1)
            return LineError{w->column, "width must be a whole number of 1 or more"};
        dataset_->fields.push_back(std::move(f));
        return std::nullopt;
    }
    if (kw == "report") {
        dataset_ = nullptr;
        page_ = nullptr;
        items_ = nullptr;
        band_ = nullptr;
        if (auto e = check_args(st, 1, 1, "report NAME"))
            return e;
        if (auto e = check_options(st, {}))
            return e;
        Report r;
        r.source_line = line_;
        if (auto e = name_arg(st.args[0], r.name))
            return e;
        if (const Report* other = project_.find_report(r.name))
            return LineError{st.args[0].column,
                             "report '" + r.name + "' already defined at line " + std::to_string(other->source_line)};
        project_.reports.push_back(std::move(r));
        report_ = &project_.reports.back();
        return std::nullopt;
    }
    if (kw == "title") {
        if (!report_)
            return LineError{kc, "'title' outside a report"};
        if (auto e = check_args(st, 1, 1, "title \"text\""))
            return e;
        if (!st.args[0].quoted)
            return LineError{st.args[0].column, "the title must be a quoted string"};
        // A second title in the same report replaces the first, and a title may also follow the
        // report's pages, since report_ is still set then.
        report_->title = st.args[0].value;
        return std::nullopt;
    }
    if (kw == "page") {
        // report_ stays open, so pages can follow one another without a new report line.
        items_ = nullptr;
        band_ = nullptr;
        if (!report_)
            return LineError{kc, "'page' outside a report"};
        if (auto e = check_args(st, 1, 1, "page NAME"))
            return e;
        if (auto e = check_options(st, {}))
            return e;
        Page p;
        p.source_line = line_;
        if (auto e = name_arg(st.args[0], p.name))
            return e;
        // Covers the pages of all reports, since find_page searches the project as a whole. The
        // report being filled is already in the list, so its own earlier pages are compared too.
        for (const Report& r : project_.reports)
            for (const Page& other : r.pages)
                if (other.name == p.name)
                    return LineError{st.args[0].column, "page '" + p.name + "' already defined at line " +
                                                            std::to_string(other.source_line)};
        report_->pages.push_back(std::move(p));
        page_ = &report_->pages.back();
        return std::nullopt;
    }
    if (kw == "size" || kw == "margins") {
        // Both statements write straight into the page. Whether the margins fit the size is left
        // to validate_page, as the two lines may come in either order.
        if (!page_)
            return LineError{kc, "'" + kw + "' outside a page"};
        if (auto e = check_options(st, {}))
            return e;
        if (kw == "size") {
            if (auto e = check_args(st, 2, 2, "size WIDTH HEIGHT"))
                return e;
            if (auto e = length(st.args[0], page_->width))
                return e;
            if (auto e = length(st.args[1], page_->height))
                return e;
            if (page_->width <= 0 || page_->height <= 0)
                return LineError{st.args[0].column, "a page must have a width and a height"};
        } else {
            if (auto e = check_args(st, 4, 4, "margins LEFT TOP RIGHT BOTTOM"))
                return e;
            Margins& m = page_->margins;
            std::size_t a = 0;
            for (double* v : {&m.left, &m.top, &m.right, &m.bottom})
                if (auto e = length(st.args[a++], *v))
                    return e;
        }
        return std::nullopt;
    }
    if (kw == "header" || kw == "summary" || kw == "footer") {
        // Opening a region ends the band. A page takes one band and it cannot be reopened, so the
        // band's columns and items have to follow it before any region is opened.
        band_ = nullptr;
        if (!page_)
            return LineError{kc, "'" + kw + "' outside a page"};
        if (auto e = check_args(st, 0, 0, kw + " height=LENGTH"))
            return e;
        if (auto e = check_options(st, {"height"}))
            return e;
        // The statement only selects a region that the page already has. Repeating it adds to the
        // same items, and a height given again replaces the earlier one.
        Region& r = kw == "header" ? page_->header : kw == "summary" ? page_->summary : page_->footer;
        if (const Token* h = option(st, "height"))
            if (auto e = length(*h, r.height))
                return e;
        items_ = &r.items;
        return std::nullopt;
    }
    if (kw == "band") {
        if (!page_)
            return LineError{kc, "'band' outside a page"};
        if (page_->band)
            return LineError{kc,
                             "a page has one band; the first is at line " + std::to_string(page_->band->source_line)};
        if (auto e = check_args(st, 1, 1, "band NAME dataset=NAME [heading=LENGTH] [row=LENGTH]"))
            return e;
        if (auto e = check_options(st, {"dataset", "heading", "row"}))
            return e;
        Band b;
        b.source_line = line_;
        if (auto e = name_arg(st.args[0], b.name))
            return e;
        const Token* ds = option(st, "dataset");
        if (!ds)
            return LineError{0, "band '" + b.name + "' needs dataset=NAME"};
        b.dataset = ds->value;
        if (const Token* h = option(st, "heading"))
            if (auto e = length(*h, b.heading_height))
                return e;
        if (const Token* r = option(st, "row")) {
            if (auto e = length(*r, b.row_height))
                return e;
            // A heading may have no height, but a row may not. Without row= the default of Band
            // stays.
            if (b.row_height <= 0)
                return LineError{r->column, "a band row must have a height"};
        }
        page_->band = std::move(b);
        // Points into the optional inside the page, so it is taken after the move. items_ is set
        // along with it, which lets a band accept both items and columns.
        band_ = &*page_->band;
        items_ = &band_->items;
        return std::nullopt;
    }
    if (kw == "text" || kw == "label" || kw == "line" || kw == "box")
        return item(st);
    if (kw == "column")
        return column(st);
    return LineError{kc, "unknown keyword '" + kw + "'"};
}

// Lines and boxes have no font to check. By now line_ stands at the end of the text, so the item's
// own line goes into error_line_.
Parser::Fail Parser::validate_item(const Item& item) {
    if (item.kind == ItemKind::Text && !project_.find_font(item.font)) {
        error_line_ = item.source_line;
        return LineError{0, "unknown font '" + item.font + "'"};
    }
    return std::nullopt;
}

// Checks what depends on more than one line: names, fonts, the dataset and its fields, and whether
// the parts fit the page. A page without a band is done after the margins.
Parser::Fail Parser::validate_page(const Page& page) {
    // Names seen so far on this page with their lines. The regions and the band share the map
    // because find_item searches them as one; another page may use the same names.
    std::map<std::string, int> names;
    auto check_region = [&](const std::vector<Item>& items) -> Fail {
        for (const Item& it : items) {
            if (auto e = validate_item(it))
                return e;
            if (it.name.empty())
                continue;
            // emplace keeps the first entry, so on a clash pos holds the line of the earlier item
            // for the message.
            auto [pos, fresh] = names.emplace(it.name, it.source_line);
            if (!fresh) {
                error_line_ = it.source_line;
                return LineError{0, "item '" + it.name + "' already defined at line " + std::to_string(pos->second)};
            }
        }
        return std::nullopt;
    };
    for (const Region* r : {&page.header, &page.summary, &page.footer})
        if (auto e = check_region(r->items))
            return e;
    // The height between the top and bottom margins: a page 11 high with margins of 0.5 leaves 10.
    // Side margins that add up to exactly the width are refused as well.
    const double content = page.height - page.margins.top - page.margins.bottom;
    if (page.margins.left + page.margins.right >= page.width || content <= 0) {
        error_line_ = page.source_line;
        return LineError{0, "the margins leave no room on page '" + page.name + "'"};
    }
    if (!page.band)
        return std::nullopt;
    const Band& b = *page.band;
    if (auto e = check_region(b.items))
        return e;
    const DatasetDef* ds = project_.find_dataset(b.dataset);
    if (!ds) {
        error_line_ = b.source_line;
        return LineError{0, "unknown dataset '" + b.dataset + "'"};
    }
    for (const Column& c : b.columns) {
        // Set ahead of the checks, as both failures in this loop belong to the column's line.
        error_line_ = c.source_line;
        const bool known =
            std::any_of(ds->fields.begin(), ds->fields.end(), [&](const FieldDef& f) { return f.name == c.field; });
        if (!known)
            return LineError{0, "dataset '" + ds->name + "' has no field '" + c.field + "'"};
        for (const std::string& f : {c.font, c.heading_font})
            if (!project_.find_font(f))
                return LineError{0, "unknown font '" + f + "'"};
    }
    // Later pages hold the header, the footer, the band's heading and at least one row.
    if (page.header.height + page.footer.height + b.heading_height + b.row_height > content + 1e-9) {
        // The 1e-9 absorbs rounding from the unit conversions, so parts that just fill the page
        // pass: with 10 available, 1 + 0.5 + 0.3 + 8.2 fits. The summary's height is not part of
        // the sum.
        error_line_ = b.source_line;
        return LineError{0, "band '" + b.name + "' has no room for a row below the header"};
    }
    // Undoes the setting made in the loop, so a page that passed leaves no line behind.
    error_line_ = 0;
    return std::nullopt;
}

// Runs after the last line, when all fonts and datasets are known, and stops at the first page
// that fails.
Parser::Fail Parser::validate() {
    for (const Report& r : project_.reports)
        for (const Page& p : r.pages)
            if (auto e = validate_page(p))
                return e;
    return std::nullopt;
}

platform::Parsed<Project> Parser::run() {
    project_.fonts.push_back(FontDef{"normal", "DejaVu Sans", 9.0, false, false, 0});
    project_.fonts.push_back(FontDef{"bold", "DejaVu Sans", 9.0, true, false, 0});

    // Errors met while reading belong to line_, those from validate() to the line left in
    // error_line_.
    auto fail = [&](const LineError& e) {
        const int line = error_line_ > 0 ? error_line_ : line_;
        return platform::Parsed<Project>::fail(platform::FileError{project_.file, line, e.column, e.message});
    };

    bool seen_magic = false;
    platform::LineReader lines(text_);
    std::string_view line;
    while (lines.next(line)) {
        line_ = lines.number();
        std::vector<Token> tokens;
        if (auto e = tokenize(line, tokens))
            return fail(*e);
        // A '#' starts a comment only at the beginning of a line; further on it is ordinary text,
        // as fill=#RRGGBB needs. Blank lines and comments may also come before the magic line.
        if (tokens.empty() || (!tokens[0].quoted && tokens[0].key.empty() && tokens[0].value.starts_with('#')))
            continue;
        if (!seen_magic) {
            // The two words are joined with one blank, so wider spacing between them is accepted.
            const bool magic = tokens.size() == 2 && !tokens[0].quoted && !tokens[1].quoted &&
                               tokens[0].value + " " + tokens[1].value == kProjectMagic;
            if (!magic)
                return fail(
                    LineError{0, "not a report project: the first line must be '" + std::string(kProjectMagic) + "'"});
            seen_magic = true;
            continue;
        }
        Statement st;
        if (tokens[0].quoted || tokens[0].is_option())
            return fail(LineError{tokens[0].column, "a line must start with a keyword"});
        st.keyword = tokens[0];
        // Arguments and options each keep their own order, but not their order among each other,
        // so options may stand anywhere after the keyword.
        for (std::size_t i = 1; i < tokens.size(); ++i)
            (tokens[i].is_option() ? st.options : st.args).push_back(tokens[i]);
        if (auto e = statement(st))
            return fail(*e);
    }
    if (!seen_magic) {
        ++line_;  // the line after the last one
        return fail(LineError{0, "not a report project: the file is empty"});
    }
    if (auto e = validate())
        return fail(*e);
    return platform::Parsed<Project>::ok(std::move(project_));
}

}  // namespace

// The name goes into the project and its error messages; nothing is opened here.
platform::Parsed<Project> parse_project(std::string_view text, std::string file_name) {
    return Parser(text, std::move(file_name)).run();
}

// Hands parse_project over as the step that turns the text into a project, so a file follows the
// same rules as a text in memory.
platform::Parsed<Project> load_project(const std::filesystem::path& file) {
    return platform::parse_text_file<Project>(
        file.string(), "report project",
        [](std::string_view text, const std::string& name) { return parse_project(text, name); });
}

}  // namespace report
