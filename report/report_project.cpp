/*
 * Turns the text of a report project into a Project tree and answers lookups by name on it. Each
 * line is split into a keyword, arguments and options, then sent through a rule table that closes
 * blocks, checks the enclosing block and calls one reader. The readers add to the block opened
 * last, held as raw pointers into the project's vectors, so the order of closing, checking and
 * pushing matters. Fonts and datasets may be defined after their use, so these references and the
 * room on each page are checked once all lines are read. The first failure ends the parse.
 */
#include "report/report_project.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/text_reader.h"

namespace report {

namespace {

// An unnamed item never matches, even when an empty name is asked for, so labels, lines and boxes
// cannot be reached by a lookup. Constness follows Items, which lets one template serve const and
// non-const callers.
template <class Items>
auto* find_named(Items& items, std::string_view name, ItemKind kind) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const auto& i) { return i.kind == kind && !i.name.empty() && i.name == name; });
    return it == items.end() ? nullptr : &*it;
}

// Searches header, summary and footer, then the charts regions, then the bands, and stops at the
// first hit. Validation refuses a name used twice on a page, whatever the kinds, so in a parsed
// project the order decides nothing.
template <class P>
auto* find_in_page(P& page, std::string_view name, ItemKind kind = ItemKind::Text) {
    for (auto* region : {&page.header, &page.summary, &page.footer})
        if (auto* item = find_named(region->items, name, kind))
            return item;
    for (auto& region : page.charts)
        if (auto* item = find_named(region.items, name, kind))
            return item;
    for (auto& band : page.bands)
        if (auto* item = find_named(band.items, name, kind))
            return item;
    // Each return must deduce the same pointer type, which a bare nullptr would not; the cast
    // takes the type, const or not, from find_named.
    return static_cast<decltype(find_named(page.header.items, name, kind))>(nullptr);
}

}  // namespace

// The parser calls this before it adds a band and so keeps to one band per dataset on a page; in a
// parsed project the first match is the only one.
const Band* Page::band_for(std::string_view dataset) const {
    auto it = std::find_if(bands.begin(), bands.end(), [&](const Band& b) { return b.dataset == dataset; });
    return it == bands.end() ? nullptr : &*it;
}

Item* Page::find_item(std::string_view item_name) { return find_in_page(*this, item_name); }
const Item* Page::find_item(std::string_view item_name) const { return find_in_page(*this, item_name); }

// Replaces the caption of a named text item and clears expand with it. The parser does not touch
// that flag, so an item read from the project file has its default until then. An unknown name is
// an error and changes nothing.
platform::Status Page::set_item_text(std::string_view item_name, std::string text) {
    Item* item = find_item(item_name);
    if (!item)
        return platform::Status::fail("no text item " + platform::quoted(item_name) + " on page " +
                                      platform::quoted(name));
    item->text = std::move(text);
    item->expand = false;
    return platform::Status::ok();
}

// Goes through find_in_page because find_item looks for kind Text only and would miss a chart.
// Data set earlier is replaced whole.
platform::Status Page::set_chart(std::string_view item_name, ChartData data) {
    Item* item = find_in_page(*this, item_name, ItemKind::Chart);
    if (!item)
        return platform::Status::fail("no chart '" + std::string(item_name) + "' on page '" + name + "'");
    item->chart = std::move(data);
    return platform::Status::ok();
}

const Report* Project::find_report(std::string_view name) const {
    auto it = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.name == name; });
    return it == reports.end() ? nullptr : &*it;
}

// Reuses the const search so that the two overloads cannot drift apart. Casting const away is
// allowed because this overload runs on a non-const Project. The pointer holds until reports
// grows.
Report* Project::find_report(std::string_view name) {
    return const_cast<Report*>(std::as_const(*this).find_report(name));
}

// Looks through the pages of all reports, so a page name has to be unique in the whole project,
// not just in its report. Parser::page uses this search to refuse a second one.
const Page* Project::find_page(std::string_view name) const {
    for (const Report& r : reports)
        for (const Page& p : r.pages)
            if (p.name == name)
                return &p;
    return nullptr;
}

Page* Project::find_page(std::string_view name) { return const_cast<Page*>(std::as_const(*this).find_page(name)); }

const DatasetDef* Project::find_dataset(std::string_view name) const {
    auto it = std::find_if(datasets.begin(), datasets.end(), [&](const DatasetDef& d) { return d.name == name; });
    return it == datasets.end() ? nullptr : &*it;
}

const FontDef* Project::find_font(std::string_view name) const {
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const FontDef& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

namespace {

// One word, string or key=value pair. For example, align=right gives key align and value right,
// while "Total" gives an empty key, value Total and quoted set. quoted is also set for key="...",
// which lets the readers of numbers refuse a string. column counts from 1 and marks the start of
// the token, which for an option is its key.
struct Token {
    std::string key;    // before '=', empty for a plain word or string
    std::string value;  // the word, the string's content or the value after '='
    bool quoted = false;
    int column = 0;
    bool is_option() const { return !key.empty(); }
};

// Failure while reading one line; the parser adds file and line.
struct LineError {
    // Counted from 1; 0 when there is no single token to point to.
    int column = 0;
    std::string message;
};

// A '\r' counts as space, so one left at the end of a line does not become part of the last word.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a "..." string starting at s[i] == '"'; \" and \\ are the only escapes.
std::optional<LineError> read_quoted(std::string_view s, std::size_t& i, std::string& out) {
    // Kept for the error: an unterminated string runs to the end of the line, and only the opening
    // quote shows where it began.
    const int open_column = static_cast<int>(i) + 1;
    ++i;
    while (i < s.size()) {
        char c = s[i++];
        // i already stands behind the closing quote, where tokenize goes on.
        if (c == '"')
            return std::nullopt;
        // A backslash before another character stays as it is: "a\"b" yields a"b, but "C:\dir"
        // keeps its backslash. The bounds test covers a backslash that ends the line.
        if (c == '\\' && i < s.size() && (s[i] == '"' || s[i] == '\\'))
            c = s[i++];
        out += c;
    }
    return LineError{open_column, "unterminated string"};
}

// Appends the tokens of one line in order; a blank line gives none. On failure the tokens read so
// far stay in the vector.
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
            // The word ends at a space, a quote or the first '=' that has something before it. So
            // size=9 stops after size, while a leading '=' goes into the word, and an option's key
            // is never empty.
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
                    // Later '=' signs belong to the value: a=b=c gives key a and value b=c.
                    // Nothing after the '=' gives an empty value, which is left to the option's
                    // reader to judge.
                    while (i < s.size() && !is_space(s[i]) && s[i] != '"')
                        t.value += s[i++];
                }
            } else {
                t.value = word;
            }
            // A quote may only open a token or directly follow the '=' of an option, so ab"c" is
            // refused here, as is a second string right after k="x".
            if (i < s.size() && s[i] == '"')
                return LineError{static_cast<int>(i) + 1, "unexpected '\"' inside a word"};
        }
        // Catches text glued to a closing quote, such as "abc"def. After an unquoted word only a
        // space or the end of the line can be left at this point.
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

// Good for one project: run moves project_ out at the end. text_ is only a view, so the text must
// outlive run. The readers use the block pointers without a null test, because statement checks
// the rule's block before it calls them.
class Parser {
public:
    Parser(std::string_view text, std::string file) : text_(text) { project_.file = std::move(file); }

    platform::Parsed<Project> run();

private:
    using Fail = std::optional<LineError>;

    Fail statement(const Statement& st);
    Fail check_options(const Statement& st, std::initializer_list<std::string_view> allowed);
    Fail check_args(const Statement& st, std::size_t min, std::size_t max, std::string_view usage);
    Fail length(const Token& t, double& out);
    Fail positive_number(const Token& t, double& out);
    Fail name_arg(const Token& t, std::string& out);
    Fail align_option(const Token& t, Align& out);
    const Token* option(const Statement& st, std::string_view key) const;

    // Which open blocks a keyword closes, from the innermost out.
    enum class Closes { Nothing, Band, PageContent, Everything };
    // The block a keyword must stand in.
    enum class Within { Anywhere, Dataset, Report, Page, Region, Band };
    // All readers share one signature so that a table can hold them. Several keywords may share a
    // reader, as text and box share item; it then tells them apart by the keyword.
    struct Rule {
        std::string_view keyword;
        Closes closes;
        Within within;
        Fail (Parser::*read)(const Statement&);
    };
    static const Rule kRules[];

    void close(Closes closes);
    // Checks the count of arguments and the options, and reads the first argument as a name.
    Fail head(const Statement& st, std::size_t args, std::string_view usage,
              std::initializer_list<std::string_view> options, std::string& name) {
        // The count comes first because the name is read from args[0], and callers such as column
        // index further arguments without a test of their own.
        if (auto e = check_args(st, args, args, usage))
            return e;
        if (auto e = check_options(st, options))
            return e;
        return name_arg(st.args[0], name);
    }
    // The statement's arguments, all lengths, without options.
    Fail lengths(const Statement& st, std::string_view usage, std::initializer_list<double*> out);
    // "KEYWORD NAME" without options: def gets the name and this line.
    template <class Def>
    Fail named_block(const Statement& st, std::string_view usage, Def& def) {
        // Needed later, for the message about a second definition and for errors found by
        // validation, when line_ has moved on.
        def.source_line = line_;
        return head(st, 1, usage, {}, def.name);
    }
    // "KEYWORD NAME" opening a block: a new definition at the end of defs,
    // which current then points to.
    template <class Def>
    Fail open_block(const Statement& st, std::vector<Def>& defs, Def*& current) {
        // Built aside and pushed only when its name is new, so a failing line adds nothing to
        // defs.
        Def def;
        if (auto e = named_block(st, st.keyword.value + " NAME", def))
            return e;
        for (const Def& other : defs)
            if (other.name == def.name)
                return defined_twice(st.args[0], st.keyword.value, other);
        defs.push_back(std::move(def));
        // Holds until defs grows again; the next opener of the same kind first goes through close,
        // which drops it.
        current = &defs.back();
        return std::nullopt;
    }
    template <class Def>
    static LineError defined_twice(const Token& name, std::string_view what, const Def& first) {
        return LineError{name.column, std::string(what) + " " + platform::quoted(first.name) +
                                          " already defined at line " + std::to_string(first.source_line)};
    }
    // "a page" and the like when the block is not open; null when it is.
    const char* missing_block(Within within) const;

    // The readers of the keywords kRules names.
    Fail font(const Statement& st);
    Fail dataset(const Statement& st);
    Fail field(const Statement& st);
    Fail report(const Statement& st);
    Fail title(const Statement& st);
    Fail page(const Statement& st);
    Fail size(const Statement& st);
    Fail margins(const Statement& st);
    Fail region(const Statement& st);
    Fail band(const Statement& st);
    Fail item(const Statement& st);
    Fail column(const Statement& st);
    Fail validate();
    Fail validate_page(const Page& page);
    Fail validate_item(const Item& item);

    std::string_view text_;
    Project project_;
    int line_ = 0;
    int error_line_ = 0;  // set when a failure belongs to another line than the current one

    // Open blocks; each opener closes the blocks at its level and below, so a
    // pointer never outlives a push into the vector it points into.
    DatasetDef* dataset_ = nullptr;
    Report* report_ = nullptr;
    Page* page_ = nullptr;
    // Where text, line, box and the like are added: the items of the open region or band, null
    // when neither is open.
    std::vector<Item>* items_ = nullptr;
    Band* band_ = nullptr;
    // close leaves this pointer set. That is enough because item compares it with items_ and runs
    // only while items_ is open; a band opened after a charts region makes the two differ.
    std::vector<Item>* charts_items_ = nullptr;  // the open charts region's items
};

// Null means that the option was not given, and callers then keep a default or report it as
// required. Each reader runs check_options first, so there is at most one match.
const Token* Parser::option(const Statement& st, std::string_view key) const {
    for (const Token& t : st.options)
        if (t.key == key)
            return &t;
    return nullptr;
}

// Each option is compared with the earlier ones only, so the error for a double points at the
// repeat and not at the first use.
Parser::Fail Parser::check_options(const Statement& st, std::initializer_list<std::string_view> allowed) {
    for (std::size_t i = 0; i < st.options.size(); ++i) {
        const Token& t = st.options[i];
        if (std::find(allowed.begin(), allowed.end(), t.key) == allowed.end())
            return LineError{t.column, "unknown option " + platform::quoted(t.key) + " for " +
                                           platform::quoted(st.keyword.value)};
        for (std::size_t j = 0; j < i; ++j)
            if (st.options[j].key == t.key)
                return LineError{t.column, "option " + platform::quoted(t.key) + " given twice"};
    }
    return std::nullopt;
}

Parser::Fail Parser::check_args(const Statement& st, std::size_t min, std::size_t max, std::string_view usage) {
    if (st.args.size() < min || st.args.size() > max) {
        // With too many arguments the error points at the first surplus one, args[max]; with too
        // few there is nothing to point at.
        const int col = st.args.size() > max ? st.args[max].column : 0;
        return LineError{col, "expected: " + std::string(usage)};
    }
    return std::nullopt;
}

// Converts a number with an optional unit to inches. For 2.54cm, four characters are the number,
// cm is left as the unit, and the result is 2.54 / 2.54, one inch; 36pt gives half an inch. Zero
// passes, so callers that need more test for it themselves. out is untouched on failure.
Parser::Fail Parser::length(const Token& t, double& out) {
    std::size_t used = 0;
    const auto v = t.quoted ? std::nullopt : platform::parse_leading_number(t.value, used);
    if (!v)
        return LineError{t.column, platform::quoted(t.value) + " is not a length"};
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
                         "unknown unit " + platform::quoted(unit) + " (use in, mm, cm, pt, ch or ln)"};
    if (*v < 0)
        return LineError{t.column, "a length cannot be negative"};
    // Compared after scaling, so the limit is the same whatever the unit.
    if (*v * scale > kMaxLength)
        return LineError{t.column, platform::quoted(t.value) + " is longer than a printer prints (at most 100in)"};
    out = *v * scale;
    return std::nullopt;
}

// Unlike length this takes no unit: any character left after the number is an error, so 2 is read
// as two points and 2pt is refused. Zero passes despite the name; font rejects it for sizes, while
// a line or a box may have width=0.
Parser::Fail Parser::positive_number(const Token& t, double& out) {
    std::size_t used = 0;
    const auto v = t.quoted ? std::nullopt : platform::parse_leading_number(t.value, used);
    if (!v || used != t.value.size() || *v < 0)
        return LineError{t.column, platform::quoted(t.value) + " is not a number of zero or more"};
    if (*v > kMaxPoints)
        return LineError{t.column, platform::quoted(t.value) + " is more than a printer prints (at most 1000)"};
    out = *v;
    return std::nullopt;
}

// Any unquoted word will do as a name, digits included. Quoted ones are refused so that a caption
// or heading in the place of a name is noticed.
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

// Reads each item keyword into one Item and adds it to the open region or band. a walks through
// the arguments from left to right, so the reading order must follow the usage text. The last
// branch takes box without a test: a new keyword sent here by kRules needs a branch before it.
Parser::Fail Parser::item(const Statement& st) {
    const std::string& kw = st.keyword.value;
    Item it;
    it.source_line = line_;
    std::size_t a = 0;
    if (kw == "text" || kw == "label") {
        // A label is a text without a name, so set_item_text cannot reach it.
        const bool named = kw == "text";
        const std::size_t n = named ? 6 : 5;
        if (auto e = check_args(st, n, n, named ? "text NAME X Y W H \"caption\"" : "label X Y W H \"caption\""))
            return e;
        if (auto e = check_options(st, {"font", "align"}))
            return e;
        if (named)
            if (auto e = name_arg(st.args[a++], it.name))
                return e;
        for (double* v : {&it.x, &it.y, &it.w, &it.h})
            if (auto e = length(st.args[a++], *v))
                return e;
        // a has now passed the name, if there is one, and four lengths. It is 5 for text and 4 for
        // label, the last argument in both cases.
        const Token& caption = st.args[a];
        if (!caption.quoted)
            return LineError{caption.column, "the caption must be a quoted string"};
        it.text = caption.value;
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
        // A line keeps its second end in x2 and y2, where the other items keep a size in w and h.
        for (double* v : {&it.x, &it.y, &it.x2, &it.y2})
            if (auto e = length(st.args[a++], *v))
                return e;
        // The comparison is exact and made in inches, after conversion, so the two coordinates
        // that should agree must come out equal to the last bit. A line whose ends coincide
        // passes.
        if (it.x != it.x2 && it.y != it.y2)
            return LineError{st.args[0].column, "a line must be horizontal or vertical"};
        if (const Token* w = option(st, "width"))
            if (auto e = positive_number(*w, it.line_width_pt))
                return e;
    } else if (kw == "chart") {
        it.kind = ItemKind::Chart;
        if (auto e = check_args(st, 5, 5, "chart NAME X Y W H"))
            return e;
        if (auto e = check_options(st, {"font"}))
            return e;
        // The rule table only knows that some region or band is open. The two pointers are equal
        // only while the charts region opened last still receives the items.
        if (items_ != charts_items_)
            return LineError{st.keyword.column, "a chart stands in a charts region"};
        if (auto e = name_arg(st.args[a++], it.name))
            return e;
        for (double* v : {&it.x, &it.y, &it.w, &it.h})
            if (auto e = length(st.args[a++], *v))
                return e;
        // length has already refused negative values, so this catches zero.
        if (it.w <= 0 || it.h <= 0)
            return LineError{st.args[3].column, "a chart must have a width and a height"};
        if (const Token* f = option(st, "font"))
            it.font = f->value;
    } else {  // box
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
            // Skips the '#' and reads hexadecimal; min keeps the start inside an empty value. The
            // form is judged afterwards: seven characters, a leading '#' and digits up to the end.
            // #FF8000 gives 0xFF8000, which the shifts and casts split into 255, 128 and 0.
            auto [ptr, ec] =
                std::from_chars(v.data() + std::min<std::size_t>(1, v.size()), v.data() + v.size(), rgb, 16);
            if (v.size() != 7 || v[0] != '#' || ec != std::errc{} || ptr != v.data() + v.size())
                return LineError{f->column, "fill must be a colour #RRGGBB"};
            it.fill = platform::Rgb8{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                     static_cast<std::uint8_t>(rgb)};
        }
    }
    items_->push_back(std::move(it));
    return std::nullopt;
}

// Adds a column to the open band, after those already there. Whether the field and both fonts
// exist is left to validate_page, since they may be defined further down. The same field may fill
// more than one column.
Parser::Fail Parser::column(const Statement& st) {
    Column c;
    c.source_line = line_;
    if (auto e = head(st, 4, "column FIELD X W \"heading\"", {"align", "font", "heading-font"}, c.field))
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

// What each keyword is: where it may stand, which open blocks it closes and
// what reads it. A new keyword is a row here and a member that reads it.
const Parser::Rule Parser::kRules[] = {
    {"font", Closes::Everything, Within::Anywhere, &Parser::font},
    {"dataset", Closes::Everything, Within::Anywhere, &Parser::dataset},
    {"field", Closes::Nothing, Within::Dataset, &Parser::field},
    {"report", Closes::Everything, Within::Anywhere, &Parser::report},
    {"title", Closes::Nothing, Within::Report, &Parser::title},
    {"page", Closes::PageContent, Within::Report, &Parser::page},
    {"size", Closes::Nothing, Within::Page, &Parser::size},
    {"margins", Closes::Nothing, Within::Page, &Parser::margins},
    {"header", Closes::Band, Within::Page, &Parser::region},
    {"summary", Closes::Band, Within::Page, &Parser::region},
    {"footer", Closes::Band, Within::Page, &Parser::region},
    {"charts", Closes::Band, Within::Page, &Parser::region},
    {"band", Closes::Nothing, Within::Page, &Parser::band},
    {"text", Closes::Nothing, Within::Region, &Parser::item},
    {"label", Closes::Nothing, Within::Region, &Parser::item},
    {"line", Closes::Nothing, Within::Region, &Parser::item},
    {"box", Closes::Nothing, Within::Region, &Parser::item},
    {"chart", Closes::Nothing, Within::Region, &Parser::item},
    {"column", Closes::Nothing, Within::Band, &Parser::column},
};

// close comes before the reader because the reader may push into a vector and so move the blocks
// that the old pointers refer to. missing_block comes after close, so it sees the open blocks just
// as the reader will find them.
Parser::Fail Parser::statement(const Statement& st) {
    const std::string& kw = st.keyword.value;
    const auto rule =
        std::find_if(std::begin(kRules), std::end(kRules), [&](const Rule& r) { return r.keyword == kw; });
    if (rule == std::end(kRules))
        return LineError{st.keyword.column, "unknown keyword " + platform::quoted(kw)};
    close(rule->closes);
    if (const char* block = missing_block(rule->within))
        return LineError{st.keyword.column, platform::quoted(kw) + " outside " + block};
    return (this->*rule->read)(st);
}

// The cases fall through from the outermost level inwards: Everything also drops the items and the
// band, PageContent also the band. A page line uses PageContent, because the report must stay open
// to receive it and its reader overwrites page_ anyway.
void Parser::close(Closes closes) {
    switch (closes) {
    case Closes::Everything:
        dataset_ = nullptr;
        report_ = nullptr;
        page_ = nullptr;
        [[fallthrough]];
    case Closes::PageContent: items_ = nullptr; [[fallthrough]];
    // items_ stays as it is here, because the region keywords that close a band set it themselves.
    case Closes::Band: band_ = nullptr; break;
    case Closes::Nothing: break;
    }
}

const char* Parser::missing_block(Within within) const {
    switch (within) {
    case Within::Anywhere: return nullptr;
    case Within::Dataset: return dataset_ ? nullptr : "a dataset";
    case Within::Report: return report_ ? nullptr : "a report";
    case Within::Page: return page_ ? nullptr : "a page";
    case Within::Region: return items_ ? nullptr : "a header, summary, footer or band";
    // A column needs more than an open band: new items must be going to that band too, not to a
    // region opened since.
    case Within::Band: return band_ && items_ == &band_->items ? nullptr : "a band";
    }
    return nullptr;
}

Parser::Fail Parser::font(const Statement& st) {
    // The number of flags after the name varies, so only a missing name is tested here and the
    // loop below judges the rest.
    if (st.args.empty())
        return LineError{0, "expected: font NAME [family=\"...\"] [size=PT] [bold] [italic]"};
    if (auto e = check_options(st, {"family", "size"}))
        return e;
    FontDef f;
    f.source_line = line_;
    if (auto e = name_arg(st.args[0], f.name))
        return e;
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
    auto existing =
        std::find_if(project_.fonts.begin(), project_.fonts.end(), [&](const FontDef& d) { return d.name == f.name; });
    if (existing != project_.fonts.end()) {
        // Predefined fonts carry source_line 0, fonts from the file their real line. So the first
        // definition of normal or bold in the file takes the predefined one's place, and a second
        // is an error. The whole FontDef is replaced: attributes left out get its defaults, not
        // the predefined values.
        if (existing->source_line > 0)
            return defined_twice(st.args[0], "font", *existing);
        *existing = f;  // a predefined font, redefined once
    } else {
        project_.fonts.push_back(f);
    }
    return std::nullopt;
}

Parser::Fail Parser::dataset(const Statement& st) { return open_block(st, project_.datasets, dataset_); }

Parser::Fail Parser::field(const Statement& st) {
    FieldDef f;
    if (auto e = head(st, 1, "field NAME width=N", {"width"}, f.name))
        return e;
    for (const FieldDef& other : dataset_->fields)
        if (other.name == f.name)
            return LineError{st.args[0].column, "field " + platform::quoted(f.name) + " defined twice"};
    const Token* w = option(st, "width");
    if (!w)
        return LineError{0, "field " + platform::quoted(f.name) + " needs width=N"};
    // from_chars stops at the '.' of 8.5, so ptr falls short of the end and the value is refused.
    // A number too large for the type sets ec and is refused before the range is looked at.
    auto [ptr, ec] = std::from_chars(w->value.data(), w->value.data() + w->value.size(), f.width);
    if (ec != std::errc{} || ptr != w->value.data() + w->value.size() || f.width < 1 || f.width > kMaxFieldWidth)
        return LineError{w->column, "width must be a whole number from 1 to 10000"};
    dataset_->fields.push_back(std::move(f));
    return std::nullopt;
}

Parser::Fail Parser::report(const Statement& st) { return open_block(st, project_.reports, report_); }

Parser::Fail Parser::title(const Statement& st) {
    if (auto e = check_args(st, 1, 1, "title \"text\""))
        return e;
    if (!st.args[0].quoted)
        return LineError{st.args[0].column, "the title must be a quoted string"};
    // A second title line in the same report replaces the first.
    report_->title = st.args[0].value;
    return std::nullopt;
}

// Does not use open_block, which compares names within one vector only: a page's name must be new
// across all reports.
Parser::Fail Parser::page(const Statement& st) {
    Page p;
    if (auto e = named_block(st, "page NAME", p))
        return e;
    if (const Page* other = std::as_const(project_).find_page(p.name))
        return defined_twice(st.args[0], "page", *other);
    report_->pages.push_back(std::move(p));
    // Taken after the push, as growing pages may move the page that page_ pointed to.
    page_ = &report_->pages.back();
    return std::nullopt;
}

// The number of targets sets the number of arguments. Values are written one by one, so a failure
// at the third leaves the first two changed, but run then returns the error and no project.
Parser::Fail Parser::lengths(const Statement& st, std::string_view usage, std::initializer_list<double*> out) {
    if (auto e = check_options(st, {}))
        return e;
    if (auto e = check_args(st, out.size(), out.size(), usage))
        return e;
    std::size_t a = 0;
    for (double* v : out)
        if (auto e = length(st.args[a++], *v))
            return e;
    return std::nullopt;
}

// Writes straight into the open page, so a later size line replaces an earlier one. Whether
// margins, regions and bands fit is left to validate_page, which lets size stand before or after
// them.
Parser::Fail Parser::size(const Statement& st) {
    if (auto e = lengths(st, "size WIDTH HEIGHT", {&page_->width, &page_->height}))
        return e;
    if (page_->width <= 0 || page_->height <= 0)
        return LineError{st.args[0].column, "a page must have a width and a height"};
    return std::nullopt;
}

Parser::Fail Parser::margins(const Statement& st) {
    Margins& m = page_->margins;
    return lengths(st, "margins LEFT TOP RIGHT BOTTOM", {&m.left, &m.top, &m.right, &m.bottom});
}

// Makes one of the page's regions the target for items. A page has a single header, summary and
// footer, so naming one again goes on filling it and, without height=, keeps its height. Each
// charts line adds a region of its own.
Parser::Fail Parser::region(const Statement& st) {
    const std::string& kw = st.keyword.value;
    if (auto e = check_args(st, 0, 0, kw + " height=LENGTH"))
        return e;
    if (auto e = check_options(st, {"height"}))
        return e;
    // r must be a reference, since items_ will point into the region itself. The last branch
    // stands for charts and may move the older charts regions as it adds one, so both pointers are
    // set again below.
    Region& r = kw == "header"    ? page_->header
                : kw == "summary" ? page_->summary
                : kw == "footer"  ? page_->footer
                                  : page_->charts.emplace_back();
    if (const Token* h = option(st, "height"))
        if (auto e = length(*h, r.height))
            return e;
    items_ = &r.items;
    charts_items_ = kw == "charts" ? items_ : nullptr;
    return std::nullopt;
}

// Opens a band, which takes columns as well as items. The dataset's name is compared with the
// page's other bands at once, but the dataset need not be defined yet.
Parser::Fail Parser::band(const Statement& st) {
    Band b;
    b.source_line = line_;
    if (auto e = head(st, 1, "band NAME dataset=NAME [heading=LENGTH] [columns-at=LENGTH] [row=LENGTH]",
                      {"dataset", "heading", "columns-at", "row"}, b.name))
        return e;
    const Token* ds = option(st, "dataset");
    if (!ds)
        return LineError{0, "band " + platform::quoted(b.name) + " needs dataset=NAME"};
    b.dataset = ds->value;
    if (const Band* other = page_->band_for(b.dataset))
        return LineError{ds->column, "a page has one band per dataset; the band of " + platform::quoted(b.dataset) +
                                         " is at line " + std::to_string(other->source_line)};
    if (const Token* h = option(st, "heading"))
        if (auto e = length(*h, b.heading_height))
            return e;
    if (const Token* c = option(st, "columns-at"))
        if (auto e = length(*c, b.columns_at))
            return e;
    if (const Token* r = option(st, "row")) {
        if (auto e = length(*r, b.row_height))
            return e;
        // length lets zero through, so the least height is tested here. Without row= the band
        // keeps its default height.
        if (b.row_height < kMinRowHeight)
            return LineError{r->column, "a band row must be at least 1pt high"};
    }
    // Adding a band may move the earlier ones, so both pointers are taken from the stored band and
    // not from b.
    band_ = &page_->bands.emplace_back(std::move(b));
    items_ = &band_->items;
    return std::nullopt;
}

// Lines and boxes print no text, so their font is not looked up. Setting error_line_ makes the
// message name the item's line; otherwise it would name the last line read.
Parser::Fail Parser::validate_item(const Item& item) {
    if ((item.kind == ItemKind::Text || item.kind == ItemKind::Chart) && !project_.find_font(item.font)) {
        error_line_ = item.source_line;
        return LineError{0, "unknown font " + platform::quoted(item.font)};
    }
    return std::nullopt;
}

Parser::Fail Parser::validate_page(const Page& page) {
    // Shared by the regions and bands of the page, so a text in the header clashes with a chart of
    // the same name. The map keeps the line of the first use for the message.
    std::map<std::string, int> names;
    auto check_region = [&](const std::vector<Item>& items) -> Fail {
        for (const Item& it : items) {
            if (auto e = validate_item(it))
                return e;
            if (it.name.empty())
                continue;
            auto [pos, fresh] = names.emplace(it.name, it.source_line);
            if (!fresh) {
                error_line_ = it.source_line;
                return LineError{0, "item " + platform::quoted(it.name) + " already defined at line " +
                                        std::to_string(pos->second)};
            }
        }
        return std::nullopt;
    };
    for (const Region* r : {&page.header, &page.summary, &page.footer})
        if (auto e = check_region(r->items))
            return e;
    for (const Region& r : page.charts)
        if (auto e = check_region(r.items))
            return e;
    // The height between the margins: a page of 11in with 0.5in at top and bottom leaves 10in for
    // the header, the footer and what stands between them.
    const double content = page.height - page.margins.top - page.margins.bottom;
    if (page.margins.left + page.margins.right >= page.width || content <= 0) {
        error_line_ = page.source_line;
        return LineError{0, "the margins leave no room on page " + platform::quoted(page.name)};
    }
    // Each charts region is measured alone with the header and footer, not added to the others.
    // The 1e-9 absorbs rounding from unit conversion, so a region that fills the page exactly
    // passes.
    for (const Region& r : page.charts)
        if (page.header.height + page.footer.height + r.height > content + 1e-9) {
            error_line_ = page.source_line;
            return LineError{0, "a charts region of page '" + page.name + "' is taller than the page has room"};
        }
    for (const Band& b : page.bands) {
        if (auto e = check_region(b.items))
            return e;
        const DatasetDef* ds = project_.find_dataset(b.dataset);
        if (!ds) {
            error_line_ = b.source_line;
            return LineError{0, "unknown dataset " + platform::quoted(b.dataset)};
        }
        for (const Column& c : b.columns) {
            // Set before the checks so that both messages below carry the column's line. Later
            // failures on the page set a line of their own.
            error_line_ = c.source_line;
            const bool known =
                std::any_of(ds->fields.begin(), ds->fields.end(), [&](const FieldDef& f) { return f.name == c.field; });
            if (!known)
                return LineError{0, "dataset " + platform::quoted(ds->name) + " has no field " +
                                        platform::quoted(c.field)};
            for (const std::string& f : {c.font, c.heading_font})
                if (!project_.find_font(f))
                    return LineError{0, "unknown font " + platform::quoted(f)};
        }
        // Later pages hold the header, the footer, the band's heading and at least one row.
        if (page.header.height + page.footer.height + b.heading_height + b.row_height > content + 1e-9) {
            error_line_ = b.source_line;
            return LineError{0, "band " + platform::quoted(b.name) + " has no room for a row below the header"};
        }
    }
    // A column that passed may have left its line here; 0 makes line_ count again.
    error_line_ = 0;
    return std::nullopt;
}

// Starts from the pages, so a dataset or font that no page uses is accepted without a check.
Parser::Fail Parser::validate() {
    for (const Report& r : project_.reports)
        for (const Page& p : r.pages)
            if (auto e = validate_page(p))
                return e;
    return std::nullopt;
}

platform::Parsed<Project> Parser::run() {
    // The trailing 0 is the source line that lets font tell these two from fonts defined in the
    // file. Being there from the start, they can be used without a definition.
    project_.fonts.push_back(FontDef{"normal", "DejaVu Sans", 9.0, false, false, 0});
    project_.fonts.push_back(FontDef{"bold", "DejaVu Sans", 9.0, true, false, 0});

    auto fail = [&](const LineError& e) {
        // error_line_ stays 0 while lines are read, so the current line counts; validation sets it
        // to the definition at fault.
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
        // Blank lines and lines whose first token is a plain word starting with '#' are skipped,
        // also ahead of the magic line.
        if (tokens.empty() || (!tokens[0].quoted && tokens[0].key.empty() && tokens[0].value.starts_with('#')))
            continue;
        if (!seen_magic) {
            // Compared as two words joined by one space, so the spacing between them in the file
            // is free.
            const bool magic = tokens.size() == 2 && !tokens[0].quoted && !tokens[1].quoted &&
                               tokens[0].value + " " + tokens[1].value == kProjectMagic;
            if (!magic)
                return fail(
                    LineError{0, "not a report project: the first line must be " + platform::quoted(kProjectMagic)});
            seen_magic = true;
            continue;
        }
        Statement st;
        if (tokens[0].quoted || tokens[0].is_option())
            return fail(LineError{tokens[0].column, "a line must start with a keyword"});
        st.keyword = tokens[0];
        // Options may stand anywhere after the keyword. Each list keeps its own order, so
        // font=bold ahead of a text's name still leaves the name in args[0].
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

// Opens no file: file_name only goes into the project and its error messages.
platform::Parsed<Project> parse_project(std::string_view text, std::string file_name) {
    return Parser(text, std::move(file_name)).run();
}

// Leaves the reading to parse_text_file, which is given the size limit, and supplies parse_project
// as the step that turns the text into a Project.
platform::Parsed<Project> load_project(const std::filesystem::path& file) {
    return platform::parse_text_file<Project>(
        file.string(), "report project", kMaxProjectBytes,
        [](std::string_view text, const std::string& name) { return parse_project(text, name); });
}

}  // namespace report
