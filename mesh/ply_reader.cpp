/*
 * Turns the bytes of a PLY file into a triangle mesh or an error that says where reading stopped,
 * and derives bounds, centring and normals from the result. parse_ply runs HeaderParser, which
 * gives each declared property a role, then checks that the declared records can fit in the body,
 * and only then reserves memory and hands the header to AsciiBody or BinaryBody. Both bodies
 * follow the header's elements in order, store the vertices themselves and pass index lists to a
 * shared Builder, which checks them and forms triangles. A successful parse therefore leaves no
 * triangle index outside the vertex list, and vertex_normals relies on that.
 */
#include "mesh/ply_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/text_reader.h"

namespace mesh {

namespace {

using platform::FileError;
using platform::Parsed;

// The value types a property can have. scalar_size, is_integer, integer_range and
// BinaryBody::scalar each choose by this type, so a new entry needs a place in all four as well as
// a name in kTypeNames.
enum class Scalar { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

struct TypeName {
    std::string_view name;
    Scalar type;
};
// Each type has two spellings, such as 'uchar' and 'uint8', and both lead to the same Scalar, so
// the rest of the reader never sees which one the header used.
constexpr std::array<TypeName, 16> kTypeNames = {{{"char", Scalar::Int8},
                                                  {"int8", Scalar::Int8},
                                                  {"uchar", Scalar::UInt8},
                                                  {"uint8", Scalar::UInt8},
                                                  {"short", Scalar::Int16},
                                                  {"int16", Scalar::Int16},
                                                  {"ushort", Scalar::UInt16},
                                                  {"uint16", Scalar::UInt16},
                                                  {"int", Scalar::Int32},
                                                  {"int32", Scalar::Int32},
                                                  {"uint", Scalar::UInt32},
                                                  {"uint32", Scalar::UInt32},
                                                  {"float", Scalar::Float32},
                                                  {"float32", Scalar::Float32},
                                                  {"double", Scalar::Float64},
                                                  {"float64", Scalar::Float64}}};

// The comparison is exact and case-sensitive. An unknown name gives nullopt, which the header
// parser reports together with the offending word.
std::optional<Scalar> scalar_named(std::string_view name) {
    for (const TypeName& t : kTypeNames)
        if (t.name == name)
            return t.type;
    return std::nullopt;
}

// Bytes one value takes in a binary body. The result is used as a divisor when a list length is
// checked, so it must not be 0; the fallback after the switch keeps to that.
std::size_t scalar_size(Scalar t) {
    switch (t) {
    case Scalar::Int8:
    case Scalar::UInt8: return 1;
    case Scalar::Int16:
    case Scalar::UInt16: return 2;
    case Scalar::Int32:
    case Scalar::UInt32:
    case Scalar::Float32: return 4;
    case Scalar::Float64: return 8;
    }
    return 1;
}

// Decides three things: which types may hold a list length, which may hold vertex indices, and
// whether an ASCII word is read as an integer or as a floating-point number.
bool is_integer(Scalar t) { return t != Scalar::Float32 && t != Scalar::Float64; }

// The range of an integer type, for ASCII values.
std::pair<std::int64_t, std::int64_t> integer_range(Scalar t) {
    // Call it only for types that pass is_integer: the default branch stands for UInt32 and would
    // give a floating-point type the same range. With these limits, 256 in an ASCII uchar column
    // is refused instead of wrapping to 0.
    switch (t) {
    case Scalar::Int8: return {-128, 127};
    case Scalar::UInt8: return {0, 255};
    case Scalar::Int16: return {-32768, 32767};
    case Scalar::UInt16: return {0, 65535};
    case Scalar::Int32: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    default: return {0, std::numeric_limits<std::uint32_t>::max()};
    }
}

// What the reader does with a property.
enum class Role { Skip, X, Y, Z, Indices };

// One property line of the header. For a list, count_type is the type of the length and type that
// of the items; for a single value count_type is unused. The role stays Skip until
// HeaderParser::finish assigns another, so unknown properties are read past.
struct Property {
    std::string name;
    bool is_list = false;
    Scalar count_type = Scalar::UInt8;
    Scalar type = Scalar::Float32;
    Role role = Role::Skip;
};

// What an element's records turn into: vertices, polygons, triangle strips, or nothing for Other,
// whose records are still walked through because the next element starts where they end.
enum class Kind { Other, Vertex, Face, Strips };

// One element line with the properties declared below it. The order of properties is the order of
// values in each record and must be kept. The line number serves errors that come up only after
// the whole header has been read.
struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
    Kind kind = Kind::Other;
    int line = 0;
};

// What the body readers need from the header. The elements stand in file order, which is also the
// order of their records in the body; body_offset is the first byte after the end_header line.
struct Header {
    PlyFormat format = PlyFormat::Ascii;
    std::vector<Element> elements;
    std::size_t body_offset = 0;
    int body_line = 0;  // line number of the first body line
};

// Reads the header line by line up to end_header, then assigns roles in finish. It keeps a view of
// the bytes and a reference to the file name, so both must outlive it.
class HeaderParser {
public:
    HeaderParser(std::string_view bytes, const std::string& file) : bytes_(bytes), file_(file) {}

    Parsed<Header> parse() {
        Header header;
        bool have_format = false;
        int line_number = 0;
        std::size_t pos = 0;
        while (true) {
            // Reached when the input ends before end_header. An empty input has no line to blame
            // and gets the same message as a wrong first line.
            if (pos >= bytes_.size()) {
                if (line_number == 0)
                    return fail(0, "Not a valid ply file !");
                return fail(line_number, "the header has no end_header line");
            }
            const std::size_t nl = bytes_.find('\n', pos);
            const std::size_t end = nl == std::string_view::npos ? bytes_.size() : nl;
            std::string_view line = bytes_.substr(pos, end - pos);
            // Files with CRLF line ends leave a carriage return here, which would otherwise make
            // 'ply' on the first line fail its comparison.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            pos = nl == std::string_view::npos ? bytes_.size() : nl + 1;
            ++line_number;

            if (line_number == 1) {
                while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                    line.remove_suffix(1);
                if (line != "ply")
                    return fail(0, "Not a valid ply file !");
                continue;
            }
            const std::vector<std::string_view> words = platform::split_words(line);
            if (words.empty())
                continue;
            const std::string_view key = words[0];
            if (key == "comment" || key == "obj_info")
                continue;
            if (key == "end_header") {
                if (!have_format)
                    return fail(line_number, "the header has no format line");
                // pos already stands past the newline of end_header, so this is the first body
                // byte, which in a binary file may have any value. If the file ends without that
                // newline, the offset equals the file size and the body is empty.
                header.body_offset = pos;
                header.body_line = line_number + 1;
                return finish(std::move(header));
            }
            if (key == "format") {
                if (words.size() != 3)
                    return fail(line_number, "a format line is 'format <ascii|binary_little_endian|"
                                             "binary_big_endian> 1.0'");
                if (words[1] == "ascii")
                    header.format = PlyFormat::Ascii;
                else if (words[1] == "binary_little_endian")
                    header.format = PlyFormat::BinaryLittleEndian;
                else if (words[1] == "binary_big_endian")
                    header.format = PlyFormat::BinaryBigEndian;
                else
                    return fail(line_number, "unknown format " + platform::quoted(words[1]));
                if (words[2] != "1.0" && words[2] != "1")
                    return fail(line_number, "unsupported version " + platform::quoted(words[2]));
                have_format = true;
                continue;
            }
            if (key == "element") {
                if (words.size() != 3)
                    return fail(line_number, "an element line is 'element <name> <count>'");
                Element e;
                e.name = std::string(words[1]);
                e.line = line_number;
                const char* first = words[2].data();
                const char* last = first + words[2].size();
                const auto r = std::from_chars(first, last, e.count);
                if (r.ec == std::errc::result_out_of_range)
                    return fail(line_number, "element count " + platform::quoted(words[2]) + " is too large");
                // from_chars takes no minus sign for an unsigned count, so '-1' fails on ec, while
                // '12x' stops at the x and fails on ptr.
                if (r.ec != std::errc() || r.ptr != last)
                    return fail(line_number, "element count " + platform::quoted(words[2]) + " is not a number");
                header.elements.push_back(std::move(e));
                continue;
            }
            if (key == "property") {
                // A property belongs to the element line last read, so without one there is
                // nothing to attach it to, and back() on the empty vector further down would be
                // undefined.
                if (header.elements.empty())
                    return fail(line_number, "a property comes before any element");
                Property p;
                if (words.size() >= 2 && words[1] == "list") {
                    if (words.size() != 5)
                        return fail(line_number, "a list property is 'property list <count type> <item type> <name>'");
                    const auto count_type = scalar_named(words[2]);
                    const auto item_type = scalar_named(words[3]);
                    if (!count_type)
                        return fail(line_number, "unknown property type " + platform::quoted(words[2]));
                    if (!item_type)
                        return fail(line_number, "unknown property type " + platform::quoted(words[3]));
                    if (!is_integer(*count_type))
                        return fail(line_number, "a list length must have an integer type");
                    p.is_list = true;
                    p.count_type = *count_type;
                    p.type = *item_type;
                    p.name = std::string(words[4]);
                } else {
                    if (words.size() != 3)
                        return fail(line_number, "a property line is 'property <type> <name>'");
                    const auto type = scalar_named(words[1]);
                    if (!type)
                        return fail(line_number, "unknown property type " + platform::quoted(words[1]));
                    p.type = *type;
                    p.name = std::string(words[2]);
                }
                header.elements.back().properties.push_back(std::move(p));
                continue;
            }
            return fail(line_number, "unknown header line " + platform::quoted(key));
        }
    }

private:
    // Gives each element and property its role and checks what the roles need.
    Parsed<Header> finish(Header header) {
        // Roles can be settled only now, since an element's properties follow its own line. Names
        // decide: 'vertex', 'face' and 'tristrips' are used, other elements keep Kind::Other.
        bool have_vertex = false;
        for (Element& e : header.elements) {
            // Records without properties would have a size of 0, and parse_ply divides by the
            // record size. An element with count 0 may pass this test, as parse_ply skips it
            // before dividing.
            if (e.count > 0 && e.properties.empty())
                return fail(e.line, "element " + platform::quoted(e.name) + " has no properties");
            if (e.name == "vertex") {
                // Indices refer to one vertex list, and vertex_count returns the count of the
                // first vertex element, so a second one is refused.
                if (have_vertex)
                    return fail(e.line, "a second vertex element");
                have_vertex = true;
                e.kind = Kind::Vertex;
                // Coordinates may stand anywhere among the vertex properties and have any scalar
                // type; the role, not the position, later tells where a value goes. Normals or
                // colours keep Role::Skip.
                for (const char* axis : {"x", "y", "z"}) {
                    auto it = std::find_if(e.properties.begin(), e.properties.end(),
                                           [&](const Property& p) { return p.name == axis; });
                    if (it == e.properties.end())
                        return fail(e.line, std::string("the vertex element has no property ") + axis);
                    if (it->is_list)
                        return fail(e.line, std::string("the vertex property ") + axis + " is a list");
                    it->role = axis[0] == 'x' ? Role::X : axis[0] == 'y' ? Role::Y : Role::Z;
                }
            } else if (e.name == "face" || e.name == "tristrips") {
                e.kind = e.name == "face" ? Kind::Face : Kind::Strips;
                auto it = std::find_if(e.properties.begin(), e.properties.end(), [](const Property& p) {
                    return p.is_list && (p.name == "vertex_indices" || p.name == "vertex_index");
                });
                // A list under another name is taken only if it is the element's sole list. With
                // two lists and neither name known, nothing tells which one holds the indices, and
                // the element is refused.
                if (it == e.properties.end() && std::count_if(e.properties.begin(), e.properties.end(),
                                                              [](const Property& p) { return p.is_list; }) == 1)
                    it = std::find_if(e.properties.begin(), e.properties.end(),
                                      [](const Property& p) { return p.is_list; });
                if (it == e.properties.end())
                    return fail(e.line, "element " + platform::quoted(e.name) + " has no vertex_indices list");
                if (!is_integer(it->type))
                    return fail(e.line, "vertex indices must have an integer type");
                it->role = Role::Indices;
            }
        }
        if (!have_vertex)
            return fail(0, "the file has no vertex element");
        return Parsed<Header>::ok(std::move(header));
    }

    Parsed<Header> fail(int line, std::string message) const {
        return Parsed<Header>::fail(FileError{file_, line, 0, std::move(message)});
    }

    std::string_view bytes_;
    const std::string& file_;
};

// Values arrive as double whatever their declared type and are narrowed here. The roles Skip and
// Indices leave v as it is, so the body readers can call this for every single value without
// testing the role first.
void set_coordinate(TVector3f& v, Role role, double value) {
    if (role == Role::X)
        v.x = static_cast<float>(value);
    else if (role == Role::Y)
        v.y = static_cast<float>(value);
    else if (role == Role::Z)
        v.z = static_cast<float>(value);
}

// Whether a decimal number that from_chars read is smaller than 1 in magnitude,
// from where its first significant digit stands and its exponent.
bool below_one(std::string_view word) {
    // value_of calls this only after from_chars has accepted the whole word as a number out of
    // range, so the syntax needs no check here. For '25e400' the first significant digit stands at
    // power 1, and 1 + 400 is not negative: too large. For '0.002e-400' it stands at -3, and -3 -
    // 400 is negative: too small.
    std::size_t i = word.find_first_not_of("+-");
    std::int64_t position = 0;  // the power of ten of the first significant digit
    bool significant = false, point = false;
    for (; i < word.size() && word[i] != 'e' && word[i] != 'E'; ++i) {
        if (word[i] == '.') {
            point = true;
        } else if (significant || word[i] != '0') {
            if (!significant && point)
                --position;
            // Each further digit before the point moves the first significant one up by a power of
            // ten: after '250' position is 2. Digits behind the point change nothing once a
            // significant digit has been seen.
            position += !point && significant;
            significant = true;
        } else if (point) {
            --position;
        }
    }
    if (!significant)
        return true;
    std::int64_t exponent = 0;
    if (i + 1 < word.size()) {
        const bool negative = word[i + 1] == '-';
        // The exponent is capped at a million at each step, so a very long row of exponent digits
        // cannot overflow the 64-bit integer; the sign of the sum is all that is wanted.
        for (std::size_t k = i + 1 + (word[i + 1] == '-' || word[i + 1] == '+'); k < word.size(); ++k)
            exponent = std::min<std::int64_t>(exponent * 10 + (word[k] - '0'), 1'000'000);
        if (negative)
            exponent = -exponent;
    }
    return position + exponent < 0;
}

// Guards the vertices: a binary float can hold NaN or infinity, and value_of gives infinity for a
// decimal beyond double. One such coordinate would spoil the barycentre of the whole mesh.
bool finite(TVector3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The fewest body bytes an element's record can take.
std::uint64_t min_record_size(const Element& e, bool ascii) {
    // A lower bound for the size check in parse_ply. A list counts with its length field alone, as
    // it may be empty; in ASCII each value takes at least one character. A binary vertex of three
    // floats gives 12, a face with a uchar-counted list gives 1.
    std::uint64_t size = 0;
    for (const Property& p : e.properties)
        size += ascii ? 1 : scalar_size(p.is_list ? p.count_type : p.type);
    return size;
}

// Collects the mesh from the values of the body, whichever its encoding.
class Builder {
public:
    // vertex_count is the number the header declares, not the number read so far, so faces may
    // come before the vertices in the file. The mesh is held by reference and must outlive the
    // builder.
    Builder(Mesh& mesh, std::uint64_t vertex_count) : mesh_(mesh), vertex_count_(vertex_count) {}

    // Returns an error message, or empty.
    std::string add_indices(Kind kind, const std::vector<std::int64_t>& indices) {
        // The whole list is checked before anything is added, so a refused list leaves the mesh
        // unchanged. In a strip list -1 is a separator and passes; in a face it is an error like
        // any other negative index.
        for (std::int64_t i : indices)
            if (i != -1 || kind != Kind::Strips)
                if (i < 0 || static_cast<std::uint64_t>(i) >= vertex_count_)
                    return "vertex index " + std::to_string(i) + " is outside the vertex list (" +
                           std::to_string(vertex_count_) + " vertices)";
        if (kind == Kind::Face) {
            ++mesh_.faces;
            // A polygon becomes a fan around its first corner: 0 1 2 3 gives (0,1,2) and (0,2,3).
            // A face with fewer than three indices is counted but yields no triangle.
            for (std::size_t k = 2; k < indices.size(); ++k)
                add(indices[0], indices[k - 1], indices[k]);
            return {};
        }
        std::size_t start = 0;
        // Runs one step past the end so that the last strip is closed even without a final -1. The
        // list 0 1 2 3 -1 4 5 6 gives (0,1,2), (2,1,3) and (4,5,6) and counts two strips; two
        // separators in a row enclose nothing and count none.
        for (std::size_t k = 0; k <= indices.size(); ++k) {
            if (k < indices.size() && indices[k] != -1)
                continue;
            if (k > start)
                ++mesh_.strips;
            // Every other triangle of a strip is turned to keep one winding.
            for (std::size_t t = start + 2; t < k; ++t)
                if ((t - start) % 2 == 0)
                    add(indices[t - 2], indices[t - 1], indices[t]);
                else
                    add(indices[t - 1], indices[t - 2], indices[t]);
            start = k + 1;
        }
        return {};
    }

private:
    void add(std::int64_t a, std::int64_t b, std::int64_t c) {
        // Faces pass through here too, so a polygon that repeats a corner yields fewer triangles
        // than its fan has. Indices are compared, not positions: distinct vertices at the same
        // place still make a triangle.
        if (a == b || b == c || a == c)
            return;  // strips repeat indices to turn corners
        mesh_.triangles.push_back(
            {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
    }

    Mesh& mesh_;
    std::uint64_t vertex_count_;
};

// finish has made sure that exactly one vertex element exists, so the first match is the only one.
std::uint64_t vertex_count(const Header& h) {
    for (const Element& e : h.elements)
        if (e.kind == Kind::Vertex)
            return e.count;
    return 0;
}

// Reads a binary body as one run of bytes without separators: the position of each value depends
// on the sizes of all values before it. pos_ never passes the end, since every advance is checked
// first. Errors name a byte offset instead of a line.
class BinaryBody {
public:
    BinaryBody(std::string_view bytes, std::size_t pos, bool swap, const std::string& file)
        : bytes_(bytes), pos_(pos), swap_(swap), file_(file) {}

    Parsed<Mesh> read(const Header& header, Mesh mesh) {
        Builder builder(mesh, vertex_count(header));
        std::vector<std::int64_t> indices;
        for (const Element& e : header.elements) {
            for (std::uint64_t n = 0; n < e.count; ++n) {
                TVector3f v;
                // Kept so that a bad index or coordinate is reported at the first byte of its
                // record, when pos_ has already moved on.
                const std::size_t record_start = pos_;
                for (const Property& p : e.properties) {
                    if (!p.is_list) {
                        double value = 0;
                        if (!scalar(p.type, value))
                            return truncated(e, n);
                        set_coordinate(v, p.role, value);
                        continue;
                    }
                    double length = 0;
                    const std::size_t length_at = pos_;
                    if (!scalar(p.count_type, length))
                        return truncated(e, n);
                    if (length < 0)
                        return fail(length_at, "negative list length " + std::to_string(std::int64_t(length)) + " in " +
                                                   record_name(e, n));
                    const std::size_t item = scalar_size(p.type);
                    // Dividing the remaining bytes avoids a product that might overflow: with 10
                    // bytes left and items of 4, at most 2 fit, and a length of 3 is refused.
                    // After this test neither the jump over an unused list nor the index loop can
                    // run past the end.
                    if (static_cast<std::uint64_t>(length) > (bytes_.size() - pos_) / item)
                        return fail(length_at, "list length " + std::to_string(std::uint64_t(length)) + " of " +
                                                   record_name(e, n) + " runs past the end of the file");
                    const auto count = static_cast<std::size_t>(length);
                    if (p.role != Role::Indices) {
                        pos_ += count * item;
                        continue;
                    }
                    indices.clear();
                    for (std::size_t k = 0; k < count; ++k) {
                        double index = 0;
                        // The result needs no test, because the length check above has already
                        // made sure that all items are present.
                        scalar(p.type, index);
                        indices.push_back(static_cast<std::int64_t>(index));
                    }
                    const std::string error = builder.add_indices(e.kind, indices);
                    if (!error.empty())
                        return fail(record_start, record_name(e, n) + ": " + error);
                }
                // Only a complete record is stored. Its number n then equals its place in
                // mesh.vertices, which is what the face indices refer to.
                if (e.kind == Kind::Vertex) {
                    if (!finite(v))
                        return fail(record_start, record_name(e, n) + " has a coordinate that is not a finite number");
                    mesh.vertices.push_back(v);
                }
            }
        }
        return Parsed<Mesh>::ok(std::move(mesh));
    }

private:
    template <class T>
    T load() {
        // Copied byte by byte because a value can start at any offset: after a one-byte list
        // length, 4-byte indices are no longer aligned. The caller must have checked that
        // sizeof(T) bytes remain. Swapping works on an unsigned integer of the same size, so the
        // reversed bytes never pass through a float.
        T value;
        std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        if (swap_) {
            if constexpr (sizeof(T) == 2) {
                std::uint16_t u;
                std::memcpy(&u, &value, 2);
                u = __builtin_bswap16(u);
                std::memcpy(&value, &u, 2);
            } else if constexpr (sizeof(T) == 4) {
                std::uint32_t u;
                std::memcpy(&u, &value, 4);
                u = __builtin_bswap32(u);
                std::memcpy(&value, &u, 4);
            } else if constexpr (sizeof(T) == 8) {
                std::uint64_t u;
                std::memcpy(&u, &value, 8);
                u = __builtin_bswap64(u);
                std::memcpy(&value, &u, 8);
            }
        }
        return value;
    }

    // Returns false, with out and pos_ untouched, if the value does not fit in the remaining
    // bytes. Double holds each of these types exactly, including the 32-bit integers, so indices
    // and list lengths lose nothing on the way.
    bool scalar(Scalar t, double& out) {
        if (bytes_.size() - pos_ < scalar_size(t))
            return false;
        switch (t) {
        case Scalar::Int8: out = load<std::int8_t>(); break;
        case Scalar::UInt8: out = load<std::uint8_t>(); break;
        case Scalar::Int16: out = load<std::int16_t>(); break;
        case Scalar::UInt16: out = load<std::uint16_t>(); break;
        case Scalar::Int32: out = load<std::int32_t>(); break;
        case Scalar::UInt32: out = load<std::uint32_t>(); break;
        case Scalar::Float32: out = load<float>(); break;
        case Scalar::Float64: out = load<double>(); break;
        }
        return true;
    }

    static std::string record_name(const Element& e, std::uint64_t n) { return e.name + " " + std::to_string(n); }

    Parsed<Mesh> truncated(const Element& e, std::uint64_t n) {
        return fail(bytes_.size(),
                    "the body is truncated: it ends inside " + record_name(e, n) + " of " + std::to_string(e.count));
    }

    Parsed<Mesh> fail(std::size_t at, std::string message) const {
        return Parsed<Mesh>::fail(FileError{file_, 0, 0, "at byte " + std::to_string(at) + ": " + std::move(message)});
    }

    std::string_view bytes_;
    std::size_t pos_;
    bool swap_;
    const std::string& file_;
};

// Reads a text body with one record per line: a record may neither continue on the next line nor
// share its line with another. Blank lines between records are passed over but still counted, so
// that errors give the line number of the file.
class AsciiBody {
public:
    // One less than the first body line, because next_line counts up before it delivers a line.
    AsciiBody(std::string_view bytes, std::size_t pos, int line, const std::string& file)
        : bytes_(bytes), pos_(pos), line_(line - 1), file_(file) {}

    Parsed<Mesh> read(const Header& header, Mesh mesh) {
        Builder builder(mesh, vertex_count(header));
        std::vector<std::int64_t> indices;
        for (const Element& e : header.elements) {
            for (std::uint64_t n = 0; n < e.count; ++n) {
                if (!next_line())
                    return fail(line_ + 1, "the body is truncated: it ends before " + e.name + " " + std::to_string(n) +
                                               " of " + std::to_string(e.count));
                TVector3f v;
                for (const Property& p : e.properties) {
                    if (!p.is_list) {
                        double value = 0;
                        if (const std::string error = value_of(p.type, value); !error.empty())
                            return fail(line_, error == kMissing ? "the line holds fewer values than the " + e.name +
                                                                       " element declares"
                                                                 : error);
                        set_coordinate(v, p.role, value);
                        continue;
                    }
                    double length = 0;
                    if (const std::string error = value_of(p.count_type, length); !error.empty())
                        return fail(line_, error == kMissing
                                               ? "the line holds fewer values than the " + e.name + " element declares"
                                               : error);
                    if (length < 0)
                        return fail(line_, "negative list length " + std::to_string(std::int64_t(length)));
                    // Each value takes at least one character: a longer list cannot fit the line.
                    if (length > static_cast<double>(rest_.size()))
                        return fail(line_,
                                    "list length " + std::to_string(std::uint64_t(length)) + " runs past the element");
                    if (p.role == Role::Indices)
                        indices.clear();
                    // Values of an unused list must be read as well, since only reading them shows
                    // where the next property begins. A malformed word in such a list is thus an
                    // error here, while the binary reader jumps over the items unseen. For '5 0 1
                    // 2 3' the length passes the test above, 5 against 8 characters, and the fifth
                    // read finds the line empty.
                    for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(length); ++k) {
                        double value = 0;
                        if (const std::string error = value_of(p.type, value); !error.empty())
                            return fail(line_, error == kMissing
                                                   ? "list length " + std::to_string(std::uint64_t(length)) +
                                                         " runs past the element"
                                                   : error);
                        if (p.role == Role::Indices)
                            indices.push_back(static_cast<std::int64_t>(value));
                    }
                    if (p.role == Role::Indices)
                        if (const std::string error = builder.add_indices(e.kind, indices); !error.empty())
                            return fail(line_, error);
                }
                // Trailing blanks and the carriage return of a CRLF line are dropped first, so
                // that only real surplus values are refused.
                skip_blanks();
                if (!rest_.empty())
                    return fail(line_, "more values than the " + e.name + " element declares");
                if (e.kind == Kind::Vertex) {
                    if (!finite(v))
                        return fail(line_, "a vertex coordinate is not a finite number");
                    mesh.vertices.push_back(v);
                }
            }
        }
        return Parsed<Mesh>::ok(std::move(mesh));
    }

private:
    // A marker, not a text for the user: read compares against it and puts in a message that names
    // the element or the list length.
    static constexpr std::string_view kMissing = "missing";

    // Moves to the next line that holds anything.
    bool next_line() {
        while (pos_ < bytes_.size()) {
            const std::size_t nl = bytes_.find('\n', pos_);
            const std::size_t end = nl == std::string_view::npos ? bytes_.size() : nl;
            rest_ = bytes_.substr(pos_, end - pos_);
            pos_ = nl == std::string_view::npos ? bytes_.size() : nl + 1;
            ++line_;
            skip_blanks();
            if (!rest_.empty())
                return true;
        }
        return false;
    }

    // Counts the carriage return as a blank, so that a CRLF line holding nothing else is treated
    // as empty by next_line.
    void skip_blanks() {
        std::size_t i = 0;
        while (i < rest_.size() && (rest_[i] == ' ' || rest_[i] == '\t' || rest_[i] == '\r'))
            ++i;
        rest_.remove_prefix(i);
    }

    // Reads the next value of the line; an error message, or empty.
    std::string value_of(Scalar t, double& out) {
        skip_blanks();
        if (rest_.empty())
            return std::string(kMissing);
        std::size_t len = 0;
        while (len < rest_.size() && rest_[len] != ' ' && rest_[len] != '\t' && rest_[len] != '\r')
            ++len;
        const std::string_view word = rest_.substr(0, len);
        rest_.remove_prefix(len);
        const char* first = word.data();
        const char* last = first + word.size();
        // from_chars accepts a minus sign but no plus sign, so '+5' would be refused without this
        // step. The word itself keeps its sign for the error messages.
        if (*first == '+')
            ++first;
        if (is_integer(t)) {
            std::int64_t v = 0;
            const auto r = std::from_chars(first, last, v);
            const auto [lo, hi] = integer_range(t);
            // Testing ptr as well as ec refuses words that only begin with an integer, such as
            // '1.0' or '3a'.
            if (r.ec != std::errc() || r.ptr != last)
                return platform::quoted(word) + " is not an integer";
            if (v < lo || v > hi)
                return platform::quoted(word) + " is out of the range of its type";
            out = static_cast<double>(v);
            return {};
        }
        const auto r = std::from_chars(first, last, out);
        // from_chars leaves out unchanged in this case, so a value has to be chosen: '1e-400'
        // becomes 0 and is accepted, '1e400' becomes infinity, which the finite test refuses if it
        // is a vertex coordinate and which does no harm in an unused property.
        if (r.ec == std::errc::result_out_of_range && r.ptr == last) {
            // Beyond a double: too large is not finite, too small is zero.
            out = below_one(word) ? 0.0 : std::numeric_limits<double>::infinity();
            return {};
        }
        if (r.ec != std::errc() || r.ptr != last)
            return platform::quoted(word) + " is not a number";
        return {};
    }

    Parsed<Mesh> fail(int line, std::string message) const {
        return Parsed<Mesh>::fail(FileError{file_, line, 0, std::move(message)});
    }

    std::string_view bytes_;
    std::size_t pos_;
    int line_;
    std::string_view rest_;
    const std::string& file_;
};

}  // namespace

// Gives the same words that the header's format line uses.
const char* format_name(PlyFormat format) {
    switch (format) {
    case PlyFormat::Ascii: return "ascii";
    case PlyFormat::BinaryLittleEndian: return "binary_little_endian";
    case PlyFormat::BinaryBigEndian: return "binary_big_endian";
    }
    return "ascii";
}

Box Mesh::bounds() const {
    if (vertices.empty())
        return {};
    // Starts from the first vertex rather than from zero, which would pull the origin into the
    // box: for x values 5 and 7 the range is 5 to 7, not 0 to 7. A mesh without vertices gives a
    // default Box.
    Box b{vertices.front(), vertices.front()};
    for (const TVector3f& v : vertices) {
        b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y), std::min(b.min.z, v.z)};
        b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y), std::max(b.max.z, v.z)};
    }
    return b;
}

Parsed<Mesh> parse_ply(std::string_view bytes, const std::string& file_name) {
    Parsed<Header> parsed = HeaderParser(bytes, file_name).parse();
    if (!parsed)
        return Parsed<Mesh>::fail(parsed.error);
    const Header& header = *parsed.value;
    const bool ascii = header.format == PlyFormat::Ascii;

    // Every declared record must fit in the body before anything is reserved for it.
    const std::uint64_t body = bytes.size() - header.body_offset;
    // needed never exceeds body, as each element is tested against what the earlier ones leave
    // over; neither the subtraction nor the product can therefore wrap. With a body of 100 bytes,
    // 8 vertices of 12 bytes take 96, and at most 4 one-byte face records may follow.
    std::uint64_t needed = 0;
    for (const Element& e : header.elements) {
        const std::uint64_t record = min_record_size(e, ascii);
        // Has to stand before the division: an element with count 0 may have no properties and so
        // a record size of 0.
        if (e.count == 0)
            continue;
        if (e.count > (body - needed) / record)
            return Parsed<Mesh>::fail(FileError{file_name, e.line, 0,
                                                "the header declares " + std::to_string(e.count) + " " + e.name +
                                                    " records, more than the body of " + std::to_string(body) +
                                                    " bytes can hold"});
        needed += e.count * record;
    }

    Mesh mesh;
    mesh.format = header.format;
    // Reserving only saves regrowth and sets no limit: 1000 quads reserve 1000 triangles and push
    // 2000. The cap of a quarter of the body keeps a large face count from claiming memory out of
    // proportion to the file.
    for (const Element& e : header.elements) {
        if (e.kind == Kind::Vertex)
            mesh.vertices.reserve(static_cast<std::size_t>(e.count));
        else if (e.kind == Kind::Face)
            mesh.triangles.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(e.count, body / 4)));
    }
    if (ascii)
        return AsciiBody(bytes, header.body_offset, header.body_line, file_name).read(header, std::move(mesh));
    // Bytes are swapped exactly for big-endian files, which takes little-endian as the byte order
    // of the machine.
    return BinaryBody(bytes, header.body_offset, header.format == PlyFormat::BinaryBigEndian, file_name)
        .read(header, std::move(mesh));
}

Parsed<Mesh> load_ply(const std::filesystem::path& path) {
    const std::string name = path.string();
    const auto bytes = platform::read_text_file(name, "mesh file", kMaxPlyBytes);
    if (!bytes)
        return Parsed<Mesh>::fail(bytes.error);
    return parse_ply(*bytes.value, name);
}

// Moves the mesh so that the mean of its vertices lies at the origin, and returns that mean, so a
// caller can add it back to recover the old positions up to rounding. Every vertex weighs the
// same, whether or not a triangle uses it.
TVector3f centre_on_barycentre(Mesh& mesh) {
    if (mesh.vertices.empty())
        return {};
    // Summed in double, because in a long float sum small coordinates would be lost against the
    // growing total.
    double sx = 0, sy = 0, sz = 0;
    for (const TVector3f& v : mesh.vertices) {
        sx += v.x;
        sy += v.y;
        sz += v.z;
    }
    const double n = static_cast<double>(mesh.vertices.size());
    const TVector3f centre{float(sx / n), float(sy / n), float(sz / n)};
    for (TVector3f& v : mesh.vertices)
        v = v - centre;
    return centre;
}

// Returns one normal per vertex, in the order of mesh.vertices. inverted turns all of them round,
// for a mesh whose triangles wind the other way.
std::vector<TVector3f> vertex_normals(const Mesh& mesh, bool inverted) {
    std::vector<TVector3f> normals(mesh.vertices.size());
    for (const auto& t : mesh.triangles) {
        const TVector3f a = mesh.vertices[t[0]];
        // Left unnormalised on purpose of the sum: its length is twice the triangle's area, so
        // large triangles weigh more at a shared vertex. For (0,0,0), (1,0,0), (0,1,0) it is
        // (0,0,1), on the side from which the corners run counterclockwise.
        const TVector3f n = geometry::cross(mesh.vertices[t[1]] - a, mesh.vertices[t[2]] - a);
        for (std::uint32_t i : t)
            normals[i] = normals[i] + n;
    }
    // unit leaves a zero vector at zero, so a vertex that no triangle uses, or whose triangles
    // cancel out, gets a zero normal and not NaN.
    for (TVector3f& n : normals)
        n = geometry::scale(geometry::unit(n), inverted ? -1.0 : 1.0);
    return normals;
}

}  // namespace mesh
