/*
 * Builds whole PLY files as strings, in ASCII and in both binary byte orders, and checks what the
 * reader makes of them: counts, positions, triangles and normals for good files, the wording of
 * the error for bad ones. Small helpers encode values and headers, two tables hold good and bad
 * files, and loops hand these to parse_ply. A result is tested for success before its value is
 * read, because a refused file has no mesh to look at. The last two tests go through load_ply and
 * the file system instead. One test picks its input from the good table by position, so the order
 * of that table matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/ply_reader.h"

using mesh::Mesh;
using mesh::PlyFormat;

namespace {

// Binary values in either byte order.
template <class T>
std::string bytes_of(T value, bool big) {
    // The string needs its full length beforehand, because memcpy fills existing bytes and does
    // not make the string grow.
    std::string s(sizeof(T), '\0');
    std::memcpy(s.data(), &value, sizeof(T));
    // memcpy keeps the byte order of the host, so on a little-endian machine reversing gives
    // big-endian bytes: the 32-bit value 1 is 01 00 00 00 before and 00 00 00 01 after. One-byte
    // types come out the same either way.
    if (big)
        std::reverse(s.begin(), s.end());
    return s;
}

// The parameter type fixes the width, so le_float and le_int append exactly four bytes whatever
// the type of the argument. Calling bytes_of directly with another type would change the record
// size and shift the values after it.
std::string le_float(float v) { return bytes_of(v, false); }
std::string le_int(std::int32_t v) { return bytes_of(v, false); }
// Takes an int so that values above 127 can be written plainly; the cast keeps the low eight bits.
// u8(255) is therefore 255 to a uchar reader and -1 to a char reader, which the negative list
// length case relies on.
std::string u8(int v) { return std::string(1, static_cast<char>(v)); }

// A unit square of four vertices as one quad, binary in the given order.
std::string binary_square(bool big) {
    // The header is text in both orders; the flag changes the format word here and the order of
    // the multi-byte values below.
    std::string s = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                    " 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // The body is 4 x 12 bytes of coordinates, one length byte and 4 x 4 bytes of indices, 65
    // bytes in all. There is no padding between records.
    const float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : v)
        for (float c : p)
            s += bytes_of(c, big);
    // The list length is a uchar, so it has no byte order and is written the same for both
    // formats.
    s += u8(4);
    for (std::int32_t i = 0; i < 4; ++i)
        s += bytes_of(i, big);
    return s;
}

// Six quads of four corners give two triangles apiece, hence the 12 triangles expected wherever
// this cube is loaded.
const char* kAsciiCube = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                         "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n"
                         "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                         "4 0 1 2 3\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 0 3 7 4\n4 1 2 6 5\n";

// One file the reader must accept, with what it must report. The three counts are independent: a
// quad is one face but two triangles, and a strip adds triangles without adding a face. Zero
// triangles also means that the mesh is expected to call itself a point cloud.
struct ValidCase {
    const char* what;
    std::string bytes;
    PlyFormat format;
    std::size_t vertices;
    std::size_t faces;
    std::size_t triangles;
};

// Entry 6, the triangle strips, is fetched by index in a later test, so new cases belong after it.
std::vector<ValidCase> valid_cases() {
    std::vector<ValidCase> cases;
    cases.push_back({"an ASCII cube of quads", kAsciiCube, PlyFormat::Ascii, 8, 6, 12});
    cases.push_back({"binary little-endian", binary_square(false), PlyFormat::BinaryLittleEndian, 4, 1, 2});
    cases.push_back({"binary big-endian", binary_square(true), PlyFormat::BinaryBigEndian, 4, 1, 2});
    // The face record is read before any vertex is known, so its indices can be compared with the
    // vertex count only through the header or after the whole body has been read.
    cases.push_back({"faces before vertices",
                     "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar uint vertex_index\n"
                     "element vertex 3\nproperty double x\nproperty double y\nproperty double z\nend_header\n"
                     "3 0 1 2\n0 0 0\n1 0 0\n0 1 0\n",
                     PlyFormat::Ascii, 3, 1, 1});
    // A leading list moves x along the line. The first vertex line, 2 7 8 0 0 0 0 255, is two
    // tags, nx, x, y, z and red; the second has no tags, so its x is the third word instead of the
    // fifth. The camera and edge elements must be consumed without adding vertices or faces.
    cases.push_back({"extra elements and properties, lists before scalars",
                     "ply\nformat ascii 1.0\ncomment made by hand\nobj_info scanner 2\nelement camera 1\n"
                     "property float view_px\nproperty list uchar float params\nelement vertex 3\n"
                     "property list uchar int tags\nproperty float nx\nproperty float x\nproperty float y\n"
                     "property float z\nproperty uchar red\nelement face 1\nproperty list uchar int vertex_indices\n"
                     "property uchar flags\nelement edge 2\nproperty int vertex1\nproperty int vertex2\nend_header\n"
                     "0.5 2 1 2\n2 7 8 0 0 0 0 255\n0 1 1 0 0 3\n1 1 0 0 1 0 9\n3 0 1 2 1\n0 1\n1 2\n",
                     PlyFormat::Ascii, 3, 1, 1});
    // A fan over n corners has n - 2 triangles, so five corners give three.
    cases.push_back({"a pentagon triangulated as a fan",
                     "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                     "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                     "0 0 0\n1 0 0\n1 1 0\n0.5 2 0\n0 1 0\n5 0 1 2 3 4\n",
                     PlyFormat::Ascii, 5, 1, 3});
    // The length 9 counts the separator too: four indices, -1, four indices. A run of four yields
    // two triangles, which makes four, and the face count stays 0 because a strip is not a face.
    cases.push_back({"triangle strips with -1 separators",
                     "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\n"
                     "property float z\nelement tristrips 1\nproperty list int int vertex_indices\nend_header\n"
                     "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 2 0\n1 2 0\n9 0 1 2 3 -1 2 3 4 5\n",
                     PlyFormat::Ascii, 6, 0, 4});
    cases.push_back({"CRLF header and body lines",
                     "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
                     "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\n"
                     "end_header\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n",
                     PlyFormat::Ascii, 3, 1, 1});
    {
        // The first body byte is a newline (x of vertex 0 is the uchar 10).
        std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty uchar x\n"
                        "property uchar y\nproperty uchar z\nelement face 1\nproperty list uchar int "
                        "vertex_indices\nend_header\n";
        // The vertices are (10, 0, 0), (0, 1, 0) and (13, 10, 0), so the last one starts with the
        // two bytes of a CRLF. A reader that skipped further line ends after end_header, or
        // translated them in the body, would shift the values that follow.
        s += u8(10) + u8(0) + u8(0) + u8(0) + u8(1) + u8(0) + u8(13) + u8(10) + u8(0);
        s += u8(3) + le_int(0) + le_int(1) + le_int(2);
        cases.push_back({"a binary body starting with a newline", s, PlyFormat::BinaryLittleEndian, 3, 1, 1});
    }
    // An element without properties is accepted here because its count is 0; the bad cases hold
    // the same element with a count of 1 and of 5, and there it is refused.
    cases.push_back({"a blank after ply, version 1 and an empty element without properties",
                     "ply \r\nformat ascii 1\nelement vertex 1\nproperty float x\nproperty float y\n"
                     "property float z\nelement junk 0\nend_header\n0 0 0\n",
                     PlyFormat::Ascii, 1, 0, 0});
    // The name is free as long as the face has a single list: 7 is the flags value, then 3 is the
    // length of verts. With two lists and no known name the choice would be ambiguous, which is
    // one of the bad cases.
    cases.push_back({"the only list of a face under another name",
                     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                     "property float z\nelement face 1\nproperty uchar flags\nproperty list uchar int verts\n"
                     "end_header\n0 0 0\n1 0 0\n0 1 0\n7 3 0 1 2\n",
                     PlyFormat::Ascii, 3, 1, 1});
    // The first face line, 1 2 0.5 0.5 3 0 1 2 1 9, is flags, two texcoord values, the three
    // indices and one tag. The second has an empty texcoord and an empty tags list, so the indices
    // start at a different word.
    cases.push_back({"vertex_indices between a scalar and other lists",
                     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                     "property float z\nelement face 2\nproperty uchar flags\nproperty list uchar float texcoord\n"
                     "property list uchar int vertex_indices\nproperty list uchar uchar tags\nend_header\n"
                     "0 0 0\n1 0 0\n0 1 0\n1 2 0.5 0.5 3 0 1 2 1 9\n2 0 3 2 1 0 0\n",
                     PlyFormat::Ascii, 3, 2, 2});
    cases.push_back({"a point cloud without faces",
                     "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                     "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n",
                     PlyFormat::Ascii, 4, 0, 0});
    return cases;
}

TEST(PlyReader, LoadsEveryValidKindWithItsCounts) {
    for (const ValidCase& c : valid_cases()) {
        // The trace adds the case name to a failure message, which would otherwise show the same
        // source line for the whole table.
        SCOPED_TRACE(c.what);
        const auto parsed = mesh::parse_ply(c.bytes, "case.ply");
        // A failed ASSERT leaves the test at once, so the dereferences below run only on a parsed
        // mesh.
        ASSERT_TRUE(parsed) << parsed.error.text();
        EXPECT_EQ(parsed.value->format, c.format);
        EXPECT_EQ(parsed.value->vertices.size(), c.vertices);
        EXPECT_EQ(parsed.value->faces, c.faces);
        EXPECT_EQ(parsed.value->triangles.size(), c.triangles);
        EXPECT_EQ(parsed.value->is_point_cloud(), c.triangles == 0);
    }
}

// The value 7 in each scalar type, in the order of the names below.
const std::array<std::string (*)(bool), 8> kSeven = {[](bool big) { return bytes_of(std::int8_t{7}, big); },
                                                     [](bool big) { return bytes_of(std::uint8_t{7}, big); },
                                                     [](bool big) { return bytes_of(std::int16_t{7}, big); },
                                                     [](bool big) { return bytes_of(std::uint16_t{7}, big); },
                                                     [](bool big) { return bytes_of(std::int32_t{7}, big); },
                                                     [](bool big) { return bytes_of(std::uint32_t{7}, big); },
                                                     [](bool big) { return bytes_of(7.0f, big); },
                                                     [](bool big) { return bytes_of(7.0, big); }};

// Every scalar type under both of its names, in both byte orders and in ASCII,
// carries the value 7 into each coordinate.
TEST(PlyReader, ReadsEveryScalarTypeUnderBothNames) {
    // The index t links this list to kSeven, so both must keep the same order; a swapped pair
    // would write one type's bytes under another type's name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"char", "int8"}, {"uchar", "uint8"}, {"short", "int16"},   {"ushort", "uint16"},
        {"int", "int32"}, {"uint", "uint32"}, {"float", "float32"}, {"double", "float64"}};
    for (std::size_t t = 0; t < names.size(); ++t) {
        for (const std::string& name : {names[t].first, names[t].second}) {
            // Encoding 0 is ASCII, 1 little-endian and 2 big-endian, which makes 8 x 2 x 3 = 48
            // files in the test.
            for (int encoding = 0; encoding < 3; ++encoding) {
                SCOPED_TRACE(name + " encoding " + std::to_string(encoding));
                const bool big = encoding == 2;
                std::string s = std::string("ply\nformat ") +
                                (encoding == 0   ? "ascii"
                                 : encoding == 1 ? "binary_little_endian"
                                                 : "binary_big_endian") +
                                " 1.0\nelement vertex 1\nproperty " + name + " x\nproperty " + name + " y\nproperty " +
                                name + " z\nend_header\n";
                for (int axis = 0; axis < 3; ++axis) {
                    if (encoding == 0) {
                        // The blank goes before the second and third value, and no newline
                        // follows, so the ASCII runs also check that a last line without a line
                        // end is read.
                        s += axis == 0 ? "7" : " 7";
                        continue;
                    }
                    // Seven shows a wrong byte order in the wider types: the 16-bit bytes 07 00
                    // read the other way round give 1792.
                    s += kSeven[t](big);
                }
                const auto parsed = mesh::parse_ply(s, "types.ply");
                ASSERT_TRUE(parsed) << parsed.error.text();
                ASSERT_EQ(parsed.value->vertices.size(), 1u);
                const auto v = parsed.value->vertices[0];
                EXPECT_EQ(v.x, 7.0f);
                EXPECT_EQ(v.y, 7.0f);
                EXPECT_EQ(v.z, 7.0f);
            }
        }
    }
}

TEST(PlyReader, KeepsPositionsAndTriangulatesFansAndStripsInOrder) {
    const auto square = mesh::parse_ply(binary_square(true), "square.ply");
    ASSERT_TRUE(square) << square.error.text();
    // Corner 2 is the one with both x and y equal to 1. Its bytes were big-endian, so a missed
    // swap would show here.
    EXPECT_EQ(square.value->vertices[2].x, 1.0f);
    EXPECT_EQ(square.value->vertices[2].y, 1.0f);
    // A fan keeps the first corner and steps along the rest, so the quad 0 1 2 3 becomes 0 1 2 and
    // 0 2 3, both with the winding of the quad.
    const std::vector<std::array<std::uint32_t, 3>> fan = {{0, 1, 2}, {0, 2, 3}};
    EXPECT_EQ(square.value->triangles, fan);

    const auto strip = mesh::parse_ply(valid_cases()[6].bytes, "strip.ply");
    ASSERT_TRUE(strip) << strip.error.text();
    // Every second triangle of a strip has its first two corners swapped to keep the winding: the
    // window 1 2 3 is stored as 2 1 3. The alternation starts afresh after the separator, so the
    // second run begins with 2 3 4 unswapped.
    const std::vector<std::array<std::uint32_t, 3>> triangles = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}};
    EXPECT_EQ(strip.value->triangles, triangles);
    EXPECT_EQ(strip.value->strips, 2u);
}

// A single vertex of the given coordinate type with x y z as written.
std::string ascii_vertex(const std::string& type, const std::string& xyz) {
    return "ply\nformat ascii 1.0\nelement vertex 1\nproperty " + type + " x\nproperty " + type + " y\nproperty " +
           type + " z\nend_header\n" + xyz + "\n";
}

// Each integer type takes its smallest and largest value and refuses one past either.
TEST(PlyReader, AsciiIntegersAreReadToTheEndsOfTheirTypesAndNoFurther) {
    const struct {
        const char* type;
        // The limits are 64-bit so that one below INT32_MIN and one above UINT32_MAX can still be
        // formed and printed.
        std::int64_t lo, hi;
    } types[] = {{"char", -128, 127},           {"uchar", 0, 255},      {"short", -32768, 32767}, {"ushort", 0, 65535},
                 {"int", INT32_MIN, INT32_MAX}, {"uint", 0, UINT32_MAX}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        const auto ends =
            mesh::parse_ply(ascii_vertex(t.type, std::to_string(t.lo) + " " + std::to_string(t.hi) + " 0"), "ints.ply");
        ASSERT_TRUE(ends) << ends.error.text();
        // The expected value is rounded to float as well: 2147483647 becomes 2147483648.0f, and
        // comparing with the exact integer would fail.
        EXPECT_EQ(ends.value->vertices[0].x, static_cast<float>(t.lo));
        EXPECT_EQ(ends.value->vertices[0].y, static_cast<float>(t.hi));
        // For char these are -129 and 128, for uchar -1 and 256. They go into y with valid zeros
        // on both sides, so y alone can cause the refusal.
        for (std::int64_t past : {t.lo - 1, t.hi + 1}) {
            const auto parsed = mesh::parse_ply(ascii_vertex(t.type, "0 " + std::to_string(past) + " 0"), "ints.ply");
            ASSERT_FALSE(parsed) << past;
            EXPECT_EQ(parsed.error.text(),
                      "ints.ply:8: '" + std::to_string(past) + "' is out of the range of its type");
        }
    }
}

// A decimal beyond a double is refused when too large and read as zero when too small.
TEST(PlyReader, AsciiNumbersBeyondADoubleAreRefusedWhenLargeAndZeroWhenSmall) {
    // Where the first significant digit stands counts with the exponent.
    const std::string zeros(400, '0');
    // Neither the exponent nor the digit count decides alone: a 1 with 400 zeros and e-50 is
    // 1e350, and 0.5e310 is 5e309. The values 123456789e300, about 1.23e308, and 0.00000001e+316,
    // which is 1e308, fit a double but not a float, and are refused with the same message.
    const std::string too_large[] = {
        "1e400", "-1e400", "123456789e300", "+1" + zeros + "e-50", "9" + zeros + ".5", "0.5e310", "0.00000001e+316"};
    for (const std::string& word : too_large) {
        const auto parsed = mesh::parse_ply(ascii_vertex("double", "0 " + word + " 0"), "far.ply");
        ASSERT_FALSE(parsed) << word;
        EXPECT_EQ(parsed.error.text(), "far.ply:8: a vertex coordinate is not a finite number");
    }
    // 0.000001e-320 is 1e-326 and 1000e-330 is 1e-327, both below the smallest double, about
    // 4.9e-324. One exponent has twenty digits and would not fit a 64-bit integer, and 400 zeros
    // after the point shrink a number without any exponent.
    const std::string too_small[] = {"1e-400",           "-2.5e-400",
                                     "0.000001e-320",    "0.001e-99999999999999999999",
                                     "0." + zeros + "1", "00." + zeros + "15e+5",
                                     "1000e-330",        "0"};
    for (const std::string& word : too_small) {
        const auto parsed = mesh::parse_ply(ascii_vertex("double", "1 " + word + " 2"), "tiny.ply");
        ASSERT_TRUE(parsed) << word << ": " << parsed.error.text();
        // Negative zero compares equal to 0.0f, so the word -2.5e-400 passes with either sign of
        // zero.
        EXPECT_EQ(parsed.value->vertices[0].y, 0.0f) << word;
    }
    // The word is malformed as well as too large, and the syntax error has to win: the message
    // quotes the word instead of calling the coordinate not finite.
    const auto bad = mesh::parse_ply(ascii_vertex("double", "0 1e400x 0"), "far.ply");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error.text(), "far.ply:8: '1e400x' is not a number");
}

// Lists that are not indices are stepped over by their length, empty ones too,
// and each face takes its own indices.
TEST(PlyReader, BinaryListsAreSteppedOverAndEachFaceReadsItsOwnIndices) {
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty list uchar int tags\n"
                    "property float x\nproperty float y\nproperty float z\nelement face 2\n"
                    "property list uchar int vertex_indices\nproperty list uchar short extra\nend_header\n";
    const float v[4][3] = {{0, 0, 1}, {2, 0, 1}, {0, 4, 1}, {2, 4, 5}};
    for (int i = 0; i < 4; ++i) {
        // The tag counts are 0, 1, 2, 0, so the vertex records are 13, 17, 21 and 13 bytes long. A
        // reader using one fixed record size would go wrong at the third vertex.
        s += u8(i % 3);  // 0, 1 or 2 tags
        for (int k = 0; k < i % 3; ++k)
            s += le_int(99);
        for (float c : v[i])
            s += le_float(c);
    }
    // The first face ends in an empty extra list, a lone zero byte. Leaving that byte unread would
    // make it the length of the next face's index list.
    s += u8(3) + le_int(0) + le_int(1) + le_int(2) + u8(0);
    // The extra item is two bytes wide, so the skip must use the item type of that list and not
    // the four bytes of the indices.
    s += u8(3) + le_int(1) + le_int(3) + le_int(2) + u8(1) + bytes_of(std::int16_t{5}, false);
    const auto parsed = mesh::parse_ply(s, "lists.ply");
    ASSERT_TRUE(parsed) << parsed.error.text();
    ASSERT_EQ(parsed.value->vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parsed.value->vertices[i].x, v[i][0]) << i;
        EXPECT_EQ(parsed.value->vertices[i].y, v[i][1]) << i;
        EXPECT_EQ(parsed.value->vertices[i].z, v[i][2]) << i;
    }
    const std::vector<std::array<std::uint32_t, 3>> triangles = {{0, 1, 2}, {1, 3, 2}};
    EXPECT_EQ(parsed.value->triangles, triangles);
    EXPECT_EQ(parsed.value->faces, 2u);
}

// Separators at either end start no strip, and triangles with a repeated corner are dropped.
TEST(PlyReader, StripsSkipEmptyRunsAndTrianglesWithARepeatedCorner) {
    // A dropped triangle still counts in the alternation. In 0 0 1 2 the first window, 0 0 1, is
    // dropped and the second, 0 1 2, is stored swapped as 1 0 2. In 0 1 0 2 the second window, 1 0
    // 2, becomes 0 1 2. The strip 0 1 1 2 loses both triangles but is counted as a strip.
    const struct {
        const char* list;
        std::size_t strips;
        std::vector<std::array<std::uint32_t, 3>> triangles;
    } cases[] = {
        {"5 -1 0 1 2 -1", 1, {{0, 1, 2}}},
        {"4 0 0 1 2", 1, {{1, 0, 2}}},
        {"4 0 1 1 2", 1, {}},
        {"4 0 1 0 2", 1, {{0, 1, 2}}},
    };
    for (const auto& c : cases) {
        const std::string s = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nelement tristrips 1\nproperty list int int vertex_indices\n"
                              "end_header\n0 0 0\n1 0 0\n0 1 0\n" +
                              std::string(c.list) + "\n";
        const auto parsed = mesh::parse_ply(s, "strips.ply");
        ASSERT_TRUE(parsed) << c.list << ": " << parsed.error.text();
        EXPECT_EQ(parsed.value->strips, c.strips) << c.list;
        EXPECT_EQ(parsed.value->triangles, c.triangles) << c.list;
    }
}

// One file the reader must refuse. The message is searched for inside the error text, so an entry
// can pin the file name, line or byte offset as well as the wording, or leave the position out.
struct BadCase {
    const char* what;
    std::string bytes;
    std::string message;  // a part of the error text
};

std::vector<BadCase> bad_cases() {
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // These are 18 bytes, the body size quoted by the case that declares 100 vertices.
    const std::string verts = "0 0 0\n1 0 0\n0 1 0\n";
    // This header is 169 bytes long. With 36 bytes of vertices after it, the length byte of face 0
    // is at offset 205, counted from 0, and the errors about a list running past the end report
    // that offset.
    const std::string bin_head = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                                 "property float y\nproperty float z\nelement face 1\n"
                                 "property list uchar int vertex_indices\nend_header\n";
    std::string bin_verts;
    // Nine floats make three vertices, 36 bytes; the cases that count the body size or a byte
    // offset depend on this.
    for (int i = 0; i < 9; ++i)
        bin_verts += le_float(float(i));
    std::vector<BadCase> cases = {
        {"not a PLY file", "solid cube\nfacet normal 0 0 1\n", "bad.ply: Not a valid ply file !"},
        {"an empty file", "", "bad.ply: Not a valid ply file !"},
        {"a header without its end", "ply\nformat ascii 1.0\nelement vertex 1\n", "no end_header"},
        {"more data declared than the file holds",
         "ply\nformat ascii 1.0\nelement vertex 100\nproperty float x\nproperty float y\nproperty float z\n"
         "end_header\n" +
             verts,
         "bad.ply:3: the header declares 100 vertex records, more than the body of 18 bytes can hold"},
        {"2^40 vertices in a small file",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1099511627776\nproperty float x\n"
         "property float y\nproperty float z\nend_header\n" +
             std::string(1000, '\0'),
         "declares 1099511627776 vertex records"},
        {"a count that overflows",
         "ply\nformat ascii 1.0\nelement vertex 99999999999999999999999\nproperty float x\nend_header\n",
         "bad.ply:3: element count '99999999999999999999999' is too large"},
        {"a face index outside the vertex list", head + verts + "3 0 1 3\n",
         "bad.ply:13: vertex index 3 is outside the vertex list (3 vertices)"},
        {"a negative face index", head + verts + "3 0 -1 2\n", "vertex index -1 is outside"},
        {"a list length that runs past the element", head + verts + "4 0 1 2\n",
         "bad.ply:13: list length 4 runs past the element"},
        {"a binary list length past the end of the file", bin_head + bin_verts + u8(200) + le_int(0),
         "bad.ply: at byte 205: list length 200 of face 0 runs past the end of the file"},
        {"a truncated binary body",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nproperty int flags\n"
         "end_header\n" +
             bin_verts + u8(3) + le_int(0) + le_int(1) + le_int(2),
         "bad.ply: at byte 237: the body is truncated: it ends inside face 0 of 1"},
        {"a truncated ASCII body", head + "0 0 0\n1 0 0\n0 1 0\n\n",
         "bad.ply:14: the body is truncated: it ends before face 0 of 1"},
        {"a line with too few values", head + "0 0 0\n1 0\n0 1 0\n3 0 1 2\n",
         "bad.ply:11: the line holds fewer values than the vertex element declares"},
        {"a line with too many values", head + verts + "3 0 1 2 7\n", "bad.ply:13: more values than the face"},
        {"text in a number", head + "0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n", "bad.ply:11: 'x' is not a number"},
        {"a vertex that is not a finite number", head + "0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n", "not a finite number"},
        {"an unknown type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\nend_header\n",
         "bad.ply:4: unknown property type 'real'"},
        {"a property before any element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n",
         "bad.ply:3: a property comes before any element"},
        {"an unknown format", "ply\nformat utf16 1.0\nend_header\n", "unknown format 'utf16'"},
        {"a vertex element without z",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n",
         "the vertex element has no property z"},
        {"no vertex element", "ply\nformat ascii 1.0\nend_header\n", "bad.ply: the file has no vertex element"},
        {"an unsupported version", "ply\nformat ascii 2.0\nend_header\n", "bad.ply:2: unsupported version '2.0'"},
        {"an element count with a letter", "ply\nformat ascii 1.0\nelement vertex 3x\nend_header\n",
         "bad.ply:3: element count '3x' is not a number"},
        {"an unknown header line", "ply\nformat ascii 1.0\nelement vertex 1\nfoo float x\nend_header\n",
         "bad.ply:4: unknown header line 'foo'"},
        {"a list property without its types", "ply\nformat ascii 1.0\nelement vertex 1\nproperty list\nend_header\n",
         "bad.ply:4: a list property is 'property list <count type> <item type> <name>'"},
        {"a list length of an unknown type",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty list size int tags\nend_header\n",
         "bad.ply:4: unknown property type 'size'"},
        {"list items of an unknown type",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar index tags\nend_header\n",
         "bad.ply:4: unknown property type 'index'"},
        {"a face with two lists, neither named vertex_indices",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int a\nproperty list uchar int b\nend_header\n" +
             verts + "3 0 1 2 3 0 1 2\n",
         "bad.ply:7: element 'face' has no vertex_indices list"},
        {"one record of an element with no properties",
         "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
         "element junk 1\nend_header\n",
         "bad.ply:7: element 'junk' has no properties"},
        {"an index with a letter", head + verts + "3 0 1 2x\n", "bad.ply:13: '2x' is not an integer"},
        {"a coordinate with a letter", head + "0 0 0\n1.5x 0 0\n0 1 0\n3 0 1 2\n",
         "bad.ply:11: '1.5x' is not a number"},
        {"binary vertices more than the body holds",
         "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n" +
             bin_verts,
         "bad.ply:3: the header declares 4 vertex records, more than the body of 36 bytes can hold"},
        {"faces that do not fit after the vertices",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n" +
             bin_verts + u8(0),
         "bad.ply:7: the header declares 2 face records, more than the body of 37 bytes can hold"},
        {"a face line without its list length",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty uchar flags\nproperty list uchar int vertex_indices\nend_header\n" +
             verts + "7\n",
         "bad.ply:14: the line holds fewer values than the face element declares"},
        {"a binary double cut short",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty list uchar int tags\n"
         "property double x\nproperty double y\nproperty double z\nend_header\n" +
             u8(1) + le_int(5) + bytes_of(1.0, false) + bytes_of(2.0, false) + std::string(4, '\0'),
         "bad.ply: at byte 172: the body is truncated: it ends inside vertex 0 of 1"},
        {"a binary list cut short", bin_head + bin_verts + u8(3) + le_int(0) + le_int(1),
         "bad.ply: at byte 205: list length 3 of face 0 runs past the end of the file"},
        {"a negative binary list length",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list char int vertex_indices\nend_header\n" +
             bin_verts + u8(255) + le_int(0) + le_int(1) + le_int(2),
         "bad.ply: at byte 204: negative list length -1 in face 0"},
        {"an element with no properties",
         "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
         "element junk 5\nend_header\n",
         "bad.ply:7: element 'junk' has no properties"},
    };
    return cases;
}

TEST(PlyReader, RefusesEveryBadKindWithItsMessage) {
    for (const BadCase& c : bad_cases()) {
        SCOPED_TRACE(c.what);
        const auto parsed = mesh::parse_ply(c.bytes, "bad.ply");
        ASSERT_FALSE(parsed);
        // Failure output shows the complete text, so a changed wording or position can be read off
        // directly.
        EXPECT_NE(parsed.error.text().find(c.message), std::string::npos) << parsed.error.text();
        // The file is kept apart from the text, as the bare name without a line number or offset.
        EXPECT_EQ(parsed.error.file, "bad.ply");
    }
}

TEST(PlyReader, CentresOnTheBarycentreAndTurnsTheNormalsAround) {
    auto parsed = mesh::parse_ply(binary_square(false), "square.ply");
    ASSERT_TRUE(parsed);
    // Bound by reference because centring changes the vertices in place, and the bounds and
    // normals below must be those of the moved mesh.
    Mesh& m = *parsed.value;
    const auto centre = mesh::centre_on_barycentre(m);
    // The returned point is the old barycentre, (0.5, 0.5) in x and y for this square; subtracting
    // it puts the corners at -0.5 and 0.5.
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    EXPECT_FLOAT_EQ(m.bounds().min.x, -0.5f);
    EXPECT_FLOAT_EQ(m.bounds().max.y, 0.5f);
    // Counter-clockwise in x-y faces +z; inverted it faces -z.
    EXPECT_FLOAT_EQ(mesh::vertex_normals(m, false)[0].z, 1.0f);
    // The flag turns the result around for this call; the triangles keep their winding, as the
    // call before it used the same mesh.
    EXPECT_FLOAT_EQ(mesh::vertex_normals(m, true)[0].z, -1.0f);

    // Each axis is centred on its own mean.
    Mesh points;
    // The z values 1, 1, 1 and 5 have the mean 2 but the midpoint 3, so a centre taken from the
    // bounding box would fail here, though x and y would not show it. The last vertex, (2, 4, 5),
    // moves to (1, 2, 3).
    points.vertices = {{0, 0, 1}, {2, 0, 1}, {0, 4, 1}, {2, 4, 5}};
    const auto c = mesh::centre_on_barycentre(points);
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_FLOAT_EQ(c.y, 2.0f);
    EXPECT_FLOAT_EQ(c.z, 2.0f);
    EXPECT_FLOAT_EQ(points.vertices[3].x, 1.0f);
    EXPECT_FLOAT_EQ(points.vertices[3].y, 2.0f);
    EXPECT_FLOAT_EQ(points.vertices[3].z, 3.0f);
}

// Each vertex's normal is that of its triangle, whatever the triangle's place and slant.
TEST(PlyReader, NormalsOfASlantedTriangleAwayFromTheOrigin) {
    Mesh m;
    // The edges from the first corner are (-1, 1, 0) and (-1, 0, 1), whose cross product is (1, 1,
    // 1). Divided by its length, the square root of 3, it gives k, about 0.577, on each axis; the
    // opposite winding would give -k.
    m.vertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.triangles = {{0, 1, 2}};
    const float k = 1.0f / std::sqrt(3.0f);
    for (const auto& n : mesh::vertex_normals(m, false)) {
        EXPECT_FLOAT_EQ(n.x, k);
        EXPECT_FLOAT_EQ(n.y, k);
        EXPECT_FLOAT_EQ(n.z, k);
    }
}

TEST(PlyReader, LoadsAFileFromDisk) {
    const std::string path = ::testing::TempDir() + "ply-reader-test-cube.ply";
    // Binary mode keeps the newlines as they are on platforms that would translate them. The
    // stream is a temporary, closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary) << kAsciiCube;
    const auto parsed = mesh::load_ply(path);
    // The file is removed before the assertions, because a failing ASSERT would return early and
    // leave it behind. The checks need just the result already in memory.
    std::remove(path.c_str());
    ASSERT_TRUE(parsed) << parsed.error.text();
    EXPECT_EQ(parsed.value->vertices.size(), 8u);
    EXPECT_EQ(parsed.value->triangles.size(), 12u);
}

TEST(PlyReader, ReportsAFileThatCannotBeOpened) {
    // The failure comes before any parsing, so the path is followed directly by the reason, with
    // no line number or byte offset between them.
    const auto parsed = mesh::load_ply("/nonexistent/room.ply");
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error.text().find("/nonexistent/room.ply: cannot open the mesh file"), std::string::npos);
}

}  // namespace
